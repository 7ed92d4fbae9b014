/*
 * Mirrors the ad service's state on screen by polling it in Update. Flags from the previous frame
 * reveal when a banner or full-screen ad starts or ends: a start picks a promotion, and for a
 * full-screen ad with a song also starts its preview; an end restores the preview player. The
 * close button only asks the service to close, and the panel disappears when Update next sees that
 * no ad is showing. Banner and panel share one chosen promotion, which is safe to overwrite
 * because the banner counts as hidden while an ad shows.
 */
#include "shell/house_ad_panel.h"

#include <cmath>
#include <string>
#include <utility>

#include "catalogue/midi_preview_player.h"
#include "platform/engine/engine.h"
#include "platform/services/ads.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv {
namespace {

const Color kAdInk = Color::FromHex("#20243A");
const Color kCard = Color::FromHex("#FFFFFF");
const Color kAdPrimary = Color::FromHex("#FF4F8B");

RectTransform& CenteredBox(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    // Anchors and pivot share the centre, so pos is the offset between the parent's centre and
    // this box's centre.
    rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0.5f);
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Text& Label(RectTransform& rt, float size, Color color, bool bold) {
    Text& t = rt.gameObject().AddComponent<Text>();
    t.fontSize = size;
    t.color = color;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t.alignment = TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

}  // namespace

HouseAdPanel& HouseAdPanel::Create(Engine& engine) {
    Canvas& canvas = CreateCanvas("House Ads", kSortingOrder);
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        // Matching height alone makes the scale follow the window's height: at 1080 pixels against
        // the reference 720, one unit is 1.5 pixels at any width.
        scaler->matchWidthOrHeight = 1;
    }
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    // The component sits on the canvas object, not on the panel or strip it switches off, so
    // Update keeps running while both are hidden.
    auto& self = canvas.gameObject().AddComponent<HouseAdPanel>();

    RectTransform& panel = CreateUiObject("Panel", &root);
    panel.Stretch();
    Image& cover = panel.gameObject().AddComponent<Image>();
    cover.color = kAdInk;
    cover.raycastTarget = true;  // the game behind takes no touches while an ad shows
    self.panel = &panel.gameObject();
    self.title = &Label(CenteredBox("Title", panel, Vec2(0, 60), Vec2(900, 80)), 52, kCard, true);
    self.detail =
        &Label(CenteredBox("Detail", panel, Vec2(0, -10), Vec2(900, 50)), 28, kCard, false);

    RectTransform& close = CenteredBox("Close", panel, Vec2(0, -120), Vec2(240, 72));
    Image& face = close.gameObject().AddComponent<Image>();
    face.color = kAdPrimary;
    face.cornerRadius = 36;
    face.raycastTarget = true;
    Label(CenteredBox("Label", close, Vec2(0), Vec2(240, 72)), 28, kCard, true).text = "CLOSE";
    self.close = &close.gameObject().AddComponent<Button>();
    self.bindings_ +=
        self.close->onClick.Subscribe([] { services::AdMediation::Instance().Close(); });
    BackAction::Presses(panel.gameObject(), *self.close);

    // A standard banner's height at the bottom of the screen.
    RectTransform& strip = CreateUiObject("Banner", &root);
    // Anchored to both bottom corners with a width delta of 0, the strip is as wide as the canvas;
    // the pivot at its lower edge makes its 56 units extend upwards.
    strip.anchorMin = Vec2(0, 0);
    strip.anchorMax = Vec2(1, 0);
    strip.pivot = Vec2(0.5f, 0);
    strip.anchoredPosition = Vec2(0);
    strip.sizeDelta = Vec2(0, 56);
    Image& band = strip.gameObject().AddComponent<Image>();
    band.color = kAdInk;
    band.raycastTarget = false;
    RectTransform& line = CreateUiObject("Line", &strip);
    line.Stretch();
    self.bannerText = &Label(line, 24, kCard, false);
    self.banner = &strip.gameObject();
    strip.gameObject().SetActive(false);

    panel.gameObject().SetActive(false);
    engine.DontDestroyOnLoad(canvas.gameObject());
    return self;
}

void HouseAdPanel::Choose() {
    shown_ = promo ? promo()
                   : HousePromo{"Make your own level",
                                "Import a MIDI file in the level editor and publish it.",
                                "Make your own level in the editor"};
}

// A song promotion plays its preview for the ad's length through the scene's preview
// player; what that player was doing before comes back after.
void HouseAdPanel::StartPreview() {
    MidiPreviewPlayer* player = MidiPreviewPlayer::instance;
    // Without a song or a player nothing is recorded, and previewing_ stays null, so the later
    // EndPreview does nothing.
    if (!shown_.song || !player)
        return;
    // The song and playing state must be read before SetLevelInfo below replaces them.
    before_ = player->GetLevelInfo();
    wasPlaying_ = player->playing();
    previewing_ = player;
    player->SetLevelInfo(shown_.song);
}

void HouseAdPanel::EndPreview() {
    // Taking the pointer and clearing it together makes a second call harmless. It is compared
    // with the current instance before use, because the player may have gone with its scene during
    // the ad.
    MidiPreviewPlayer* player = std::exchange(previewing_, nullptr);
    if (!player || player != MidiPreviewPlayer::instance)
        return;
    if (before_)
        player->SetLevelInfo(before_);
    // A song that was playing is put back and left running; one that was paused is put back and
    // paused again. With no earlier song, the promoted one stays set but is paused.
    if (!before_ || !wasPlaying_)
        player->Pause();
    before_.reset();
}

void HouseAdPanel::Update() {
    services::AdMediation& ads = services::AdMediation::Instance();
    const services::AdPanel& ad = ads.panel();
    const bool bannerVisible = ads.bannerVisible() && !ad.showing;
    // Picks only when the banner appears, so its line stays put while visible. A full-screen ad
    // hides the banner, so its return afterwards counts as a new appearance and picks again.
    if (bannerVisible && !bannerWasVisible_) {
        Choose();
        if (bannerText)
            bannerText->text = shown_.banner;
    }
    bannerWasVisible_ = bannerVisible;
    if (banner && banner->activeSelf() != bannerVisible)
        banner->SetActive(bannerVisible);

    if (panel && panel->activeSelf() != ad.showing)
        panel->SetActive(ad.showing);
    if (!ad.showing) {
        // Runs once, on the first update after the ad ends, while wasShowing_ still holds the
        // previous state.
        if (wasShowing_)
            EndPreview();
        wasShowing_ = false;
        return;
    }
    // Once per ad: later updates keep the same promotion and let shownFor_ build up.
    if (!wasShowing_) {
        Choose();
        StartPreview();
        shownFor_ = 0;
        wasShowing_ = true;
    }
    // Unscaled, so the countdown still runs when the game's time is stopped.
    shownFor_ += engine().time().unscaledDeltaTime;
    const bool video = ad.format == services::AdFormat::Rewarded;
    if (title)
        title->text = shown_.title;
    // A rewarded video takes its remaining time from the service; an interstitial counts here.
    // After 1.3 s of the 5, left is 3.7, rounded up to "Close in 4 s". At 0 or below the countdown
    // text is dropped and the interstitial's close button becomes usable.
    double left = video ? ad.secondsLeft : kInterstitialSeconds - shownFor_;
    std::string status;
    if (video && ad.rewarded)
        status = "Reward earned";
    else if (left > 0)
        status = (video ? "Reward in " : "Close in ") + std::to_string(int(std::ceil(left))) + " s";
    // Rebuilt from shown_.detail on each pass, so the status replaces the previous one and doesn't
    // pile up.
    if (detail)
        detail->text = status.empty() ? shown_.detail : shown_.detail + "   " + status;
    // A video may be closed early (without its reward); an interstitial runs its length.
    if (close)
        close->SetInteractable(video || left <= 0);
}

}  // namespace zv

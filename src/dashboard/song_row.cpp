/*
 * Builds the object tree of one song row and decides what a tap on its card does. BuildSongRow
 * creates the row, its LevelButtonControllerNew and its SongRowView, then lets four helpers add
 * the preview, texts, info line and action buttons. The helpers store pointers to the parts in the
 * controller, which is how the song's data reaches them later. Taps on the card, preview and mode
 * badge are wired here and kept in the controller's loaderBindings; a tap on the card ends in
 * SongRowView::Choose.
 */
#include "dashboard/song_row.h"

#include "catalogue/level_button.h"
#include "catalogue/song_loader.h"
#include "dashboard/widgets.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/hud_look.h"

namespace zv {

using namespace widgets;

void SongRowView::SetFocused(bool on) {
    if (focusFrame)
        focusFrame->SetActive(on);
}

void SongRowView::Choose() {
    // Does nothing on a row without a button or without a song, so it may be called before the row
    // is bound.
    if (!button)
        return;
    // Comes before IsUnlocked is asked, so the answer rests on a refreshed button.
    button->Refresh();
    const LevelInfo* level = button->levelInfo();
    if (!level)
        return;
    // A copy of its own, so the record passed on does not depend on the button still holding the
    // same song while loading goes on.
    const LevelInfo l = *level;
    // The order sets the priority: an unlocked song plays, a locked one with discordUnlock takes
    // that path, and the rest go to diamonds. The video unlock is not reached from here; it has
    // its own button.
    if (button->IsUnlocked())
        SongLoader::PlayLevel(l);
    else if (l.discordUnlock)
        SongLoader::VisitDiscordAndLoadLevel(l);
    else
        SongLoader::SpendDiamondsAndLoadLevel(*button, l);
}

namespace {

// The last two digits are the alpha, about two thirds opaque, so the card's colour shows through.
const Color kDark = Color::FromHex("#1B1F3BAA");

void BuildPreview(RectTransform& card, LevelButtonControllerNew& lbc) {
    RectTransform& box = Box("Preview", card, {0, 0.5f}, {18, 0}, {68, 68});
    // A radius of 34 on a box of 68 makes the button a circle. The price pill, play button and
    // video button round their ends by the same half-height rule.
    Button& toggle = RoundButton(box, kDark, 34);
    auto& prev = box.gameObject().AddComponent<SongPreviewButtonController>();
    RectTransform& glow = Fill("PlayingBg", box, -6);
    Icon(glow, "ring", Color::FromHex("#7CF0FF"));
    // Moved to the front of the sibling order, and so drawn behind the disc and the symbols.
    glow.transform().SetAsFirstSibling();
    RectTransform& disc = Fill("Disc", box, 6);
    Icon(disc, "ring", Color::FromHex("#FFFFFF55"));
    RectTransform& play = Fill("Play", box, 20);
    Icon(play, "play", Color::White());
    RectTransform& pause = Fill("Pause", box, 20);
    Icon(pause, "pause", Color::White());
    prev.play = &play.gameObject();
    prev.pause = &pause.gameObject();
    prev.disc = &disc.transform();
    prev.playingBg = &glow.gameObject();
    // Play and pause lie on the same spot, so a starting state is needed. It is set after the four
    // parts are assigned, when the controller has them to work with.
    prev.SetPlaying(false);
    SongPreviewButtonController* p = &prev;
    lbc.loaderBindings += toggle.onClick.Subscribe([p] { p->Toggle(); });
    lbc.songPrevButtonController = &prev;
}

void BuildTexts(RectTransform& card, LevelButtonControllerNew& lbc) {
    RectTransform& title = CreateUiObject("Title", &card);
    title.anchorMin = {0, 1};
    title.anchorMax = {1, 1};
    title.pivot = {0, 1};
    title.anchoredPosition = {104, -10};
    // The text starts at 104, clear of the preview that ends at 86, and stops 210 short of the
    // right edge, where the action buttons begin. A card 700 wide leaves 386 for the title. The
    // artist line below uses the same column.
    title.sizeDelta = {-104 - 210, 32};
    lbc.songName = &Label(title, "", 24, song_row::kTitle, true, TextAnchor::MiddleLeft);
    RectTransform& artist = CreateUiObject("Artist", &card);
    artist.anchorMin = {0, 1};
    artist.anchorMax = {1, 1};
    artist.pivot = {0, 1};
    artist.anchoredPosition = {104, -42};
    artist.sizeDelta = {-104 - 210, 20};
    lbc.artistName =
        &Label(artist, "", 16, Color::FromHex("#FFFFFFCC"), false, TextAnchor::MiddleLeft);
}

// Difficulty, stars and badges along the bottom of the card.
void BuildInfoLine(RectTransform& card, LevelButtonControllerNew& lbc) {
    RectTransform& diff = Box("Difficulty", card, {0, 0}, {104, 10}, {92, 26});
    Panel(diff, kDark, 13).raycastTarget = false;
    RectTransform& diffText = Fill("Text", diff);
    lbc.difficultyText = &Label(diffText, "", 14, Color::White(), true, TextAnchor::MiddleCenter);
    // Appended from Easy to Insane, so index 0 is Easy and 3 is Insane; keep this order when
    // adding a level.
    for (LevelDifficulty d : {LevelDifficulty::Easy, LevelDifficulty::Medium, LevelDifficulty::Hard,
                              LevelDifficulty::Insane})
        lbc.difficultyColors.push_back(hud_look::DifficultyColor(d));
    for (int i = 0; i < 3; ++i) {
        RectTransform& star =
            Box("Star " + std::to_string(i), card, {0, 0}, {206 + 30 * float(i), 10}, {26, 26});
        lbc.starImages[size_t(i)] = &Icon(star, "star-o", song_row::kStar);
    }
    // The two names the star images switch between; emptySprite is the same one the stars are
    // built with.
    lbc.fillSprite = "star";
    lbc.emptySprite = "star-o";

    RectTransform& fresh = Box("New", card, {0, 0}, {304, 10}, {54, 26});
    Panel(fresh, Color::FromHex("#FF4F8B"), 13).raycastTarget = false;
    Label(Fill("Text", fresh), "NEW", 13, Color::White(), true, TextAnchor::MiddleCenter);
    lbc.isNewObject = &fresh.gameObject();

    RectTransform& mode = Box("Mode", card, {0, 0}, {366, 8}, {30, 30});
    auto& badge = mode.gameObject().AddComponent<LevelModeButton>();
    badge.image = &Icon(mode, "bolt", Color::FromHex("#FFE066"));
    // The badge is a button of its own, so its image has to catch the pointer; otherwise the tap
    // would fall through to the card.
    badge.image->raycastTarget = true;
    Button& tap = mode.gameObject().AddComponent<Button>();
    LevelModeButton* b = &badge;
    lbc.loaderBindings += tap.onClick.Subscribe([b] { b->OnClick(); });
    lbc.levelModeButton = &badge;
}

// The one way forward on the right: play, or the unlocks the record allows.
void BuildActions(RectTransform& card, LevelButtonControllerNew& lbc, SongRowView& view) {
    // Play, video and join are anchored to the same right-hand spot, so showing two together would
    // draw one over the other. No click handlers are attached to the action buttons here;
    // SongListAdapter::CreateRow passes the controller on for its events.
    RectTransform& play = Box("PlayButton", card, {1, 0.5f}, {-18, 0}, {64, 64});
    lbc.playButton = &RoundButton(play, Color::White(), 32);
    Icon(Fill("Icon", play, 18), "play", Color::FromHex("#5B3CC4"));

    // Sits further left, from 80 to 198 units off the right edge, so it fits beside the video
    // button, which ends at 70.
    RectTransform& price = Box("SpendDiamonds", card, {1, 0.5f}, {-80, 0}, {118, 52});
    lbc.spendDiamondsButton = &RoundButton(price, song_row::kPricePill, 26);
    RectTransform& gem = Box("Icon", price, {0, 0.5f}, {12, 0}, {28, 28});
    view.priceIcon = &Icon(gem, "diamond", song_row::kPrice);
    RectTransform& priceText = Box("Price", price, {1, 0.5f}, {-12, 0}, {70, 40});
    lbc.spendDiamondsButtonText =
        &Label(priceText, "", 22, song_row::kPrice, true, TextAnchor::MiddleRight);

    RectTransform& video = Box("WatchVideo", card, {1, 0.5f}, {-18, 0}, {52, 52});
    lbc.playWithAdsButton = &RoundButton(video, Color::FromHex("#FFD166"), 26);
    Icon(Fill("Icon", video, 14), "video", Color::FromHex("#2A1E5C"));
    lbc.rewardedVideo.placement = "song_unlock";

    RectTransform& join = Box("JoinCommunity", card, {1, 0.5f}, {-18, 0}, {132, 52});
    lbc.joinDiscordButton = &RoundButton(join, Color::FromHex("#8EA2FF"), 26);
    Icon(Box("Icon", join, {0, 0.5f}, {14, 0}, {26, 26}), "globe", Color::White());
    Label(Box("Text", join, {1, 0.5f}, {-14, 0}, {80, 40}), "JOIN", 20, Color::White(), true,
          TextAnchor::MiddleRight);

    RectTransform& lock = Box("Lock", card, {1, 1}, {-206, -12}, {30, 30});
    Icon(lock, "lock", song_row::kLock);
    lbc.lockedObject = &lock.gameObject();
}

}  // namespace

RectTransform& BuildSongRow(RectTransform& content) {
    RectTransform& row = CreateUiObject("Song", &content);
    auto& lbc = row.gameObject().AddComponent<LevelButtonControllerNew>();
    auto& view = row.gameObject().AddComponent<SongRowView>();
    view.button = &lbc;

    // Behind the card: the keys' frame and the preview's glow.
    RectTransform& focus = Fill("Focus", row, 2);
    Panel(focus, Color::White(), 24).raycastTarget = false;
    view.focusFrame = &focus.gameObject();
    // Both frames start hidden; SetFocused turns this one on, and the outline is handed to the
    // controller.
    focus.gameObject().SetActive(false);
    RectTransform& outline = Fill("PlayingOutline", row, 4);
    Panel(outline, Color::FromHex("#7CF0FF"), 23).raycastTarget = false;
    lbc.playingOutline = &outline.gameObject();
    outline.gameObject().SetActive(false);

    RectTransform& card = Fill("Card", row, 7);
    lbc.background = &Panel(card, Color::FromHex("#6C4BD8"), 20);
    view.face = &card.gameObject().AddComponent<Button>();
    // The lambda keeps a plain pointer to the view, which lives on the same row as the controller
    // that holds the subscription.
    SongRowView* v = &view;
    lbc.loaderBindings += view.face->onClick.Subscribe([v] { v->Choose(); });

    BuildPreview(card, lbc);
    BuildTexts(card, lbc);
    BuildInfoLine(card, lbc);
    BuildActions(card, lbc, view);
    return row;
}

}  // namespace zv

/*
 * Builds a scrolling column of song buttons, either inside a given parent or as a whole scene with
 * a heading and a settings button. Each row carries a LevelButtonControllerNew that knows whether
 * the song is unlocked. A tap asks it again and passes the song to SongLoader, to be played or
 * unlocked first.
 */
#include "shell/song_picker.h"

#include "catalogue/level_button.h"
#include "catalogue/settings_controller.h"
#include "catalogue/song_loader.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_kit.h"
#include "shell/device_pixel_ratio_setter.h"
#include "shell/multi_image_button.h"
#include "shell/safe_area_setter.h"

namespace zv {
namespace {

constexpr float kRowHeight = 76, kRowGap = 12, kRowWidth = 640;

class PickerBindings : public Component {
  public:
    // Holds the click subscriptions on an object of the interface itself, so they share its
    // lifetime rather than ending with the build function.
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

// The state is read at the tap: an unlock elsewhere may have changed it since the list was built.
void Choose(LevelButtonControllerNew& song) {
    song.Refresh();
    const LevelInfo* level = song.levelInfo();
    if (!level)
        return;
    // A copy, so the record stays valid whatever the calls below do to the button that holds the
    // original.
    const LevelInfo l = *level;
    // The order decides: an unlocked song plays at once, even if it is marked for the Discord
    // unlock. A locked one goes by way of Discord if marked so, and otherwise costs diamonds.
    if (song.IsUnlocked())
        SongLoader::PlayLevel(l);
    else if (l.discordUnlock)
        SongLoader::VisitDiscordAndLoadLevel(l);
    else
        SongLoader::SpendDiamondsAndLoadLevel(song, l);
}

}  // namespace

SongPicker BuildSongPicker(RectTransform& parent, const std::vector<LevelInfo>& songs) {
    SongPicker picker;
    auto& bindings = parent.gameObject().AddComponent<PickerBindings>();

    RectTransform& viewport = CreateUiObject("Songs", &parent);
    viewport.Stretch();
    viewport.gameObject().AddComponent<RectMask>();
    // Drags anywhere in the viewport scroll, not only on the buttons.
    Image& hit = viewport.gameObject().AddComponent<Image>();
    // Fully transparent, yet still an image that can receive the pointer.
    hit.color = Color(0, 0, 0, 0);

    RectTransform& content = CreateUiObject("Content", &viewport);
    // As wide as the viewport, so the scroll view never shifts the column sideways.
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    // One gap above each row and one below the last: 3 songs need 3 * (76 + 12) + 12 = 276.
    content.sizeDelta = {0, float(songs.size()) * (kRowHeight + kRowGap) + kRowGap};

    for (size_t i = 0; i < songs.size(); ++i) {
        const LevelInfo& song = songs[i];
        RectTransform& row = CreateUiObject("Song " + std::to_string(i), &content);
        row.anchorMin = row.anchorMax = {0.5f, 1};
        row.pivot = {0.5f, 1};
        // Measured down from the top edge: row 0 starts at -12, row 1 at -(12 + 88) = -100.
        row.anchoredPosition = {0, -(kRowGap + float(i) * (kRowHeight + kRowGap))};
        row.sizeDelta = {kRowWidth, kRowHeight};
        Image& face = row.gameObject().AddComponent<Image>();
        face.color = Color::FromHex("#FFFFFF");
        face.cornerRadius = 18;

        RectTransform& title = CreateUiObject("Title", &row);
        title.Stretch();
        // Leaves a box of 592 by 46 in the 640 by 76 row, moved up by 10; the artist's box below
        // is 592 by 36 and moved down by 18.
        title.sizeDelta = {-48, -30};
        title.anchoredPosition = {0, 10};
        Label(title, song.name, 24, Color::FromHex("#20243A"), true, TextAnchor::MiddleLeft);
        RectTransform& artist = CreateUiObject("Artist", &row);
        artist.Stretch();
        artist.sizeDelta = {-48, -40};
        artist.anchoredPosition = {0, -18};
        Label(artist, song.artist, 16, Color::FromHex("#6A7090"), false, TextAnchor::MiddleLeft);

        auto& state = row.gameObject().AddComponent<LevelButtonControllerNew>();
        state.profile = SongLoader::profile;
        // Passes the address of the caller's record, so do not resize or drop the list while a
        // button may still read it. Profile and level are both set before IsUnlocked is asked.
        state.SetLevelInfo(&song);
        // Locked songs stay tappable (their unlock starts there) but look dimmer.
        if (!state.IsUnlocked())
            face.color = Color::FromHex("#9FA4BC");

        Button& button = row.gameObject().AddComponent<MultiImageButton>();
        // The handler outlives this loop, so it captures the pointer by value. The component it
        // points to sits on the same row as the button.
        LevelButtonControllerNew* target = &state;
        bindings.bag += button.onClick.Subscribe([target] { Choose(*target); });
        // Both lists grow together, so one index gives the same song in buttons, picker.songs and
        // the list passed in.
        picker.buttons.push_back(&button);
        picker.songs.push_back(&state);
    }

    ScrollRect& scroll = viewport.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;
    picker.scroll = &scroll;
    return picker;
}

SongPicker BuildSongPickerScene(Engine& engine, const std::vector<LevelInfo>& songs) {
    (void)engine;  // objects go to the current engine, which the scene loader set
    EnsureEventSystem();
    Canvas& canvas = CreateCanvas("SongPickerCanvas");
    canvas.gameObject().AddComponent<DevicePixelRatioSetter>();
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    RectTransform& backdrop = CreateUiObject("Backdrop", &root);
    backdrop.Stretch();
    Image& fill = backdrop.gameObject().AddComponent<Image>();
    fill.color = Color::FromHex("#1B1F3B");
    fill.raycastTarget = false;

    RectTransform& safe = CreateUiObject("SafeArea", &root);
    safe.Stretch();
    safe.gameObject().AddComponent<SafeAreaSetter>();
    RectTransform& heading = CreateUiObject("Heading", &safe);
    heading.anchorMin = {0, 1};
    heading.anchorMax = {1, 1};
    heading.pivot = {0.5f, 1};
    heading.sizeDelta = {0, 90};
    Label(heading, "Choose a song", 36, Color::White(), true, TextAnchor::MiddleCenter);
    RectTransform& gear = CreateUiObject("Settings Button", &heading);
    gear.anchorMin = gear.anchorMax = gear.pivot = {1, 0.5f};
    gear.anchoredPosition = {-24, 0};
    gear.sizeDelta = {60, 60};
    Image& gearFace = gear.gameObject().AddComponent<Image>();
    gearFace.color = Color(1, 1, 1, 0.92f);
    gearFace.cornerRadius = 30;
    RectTransform& gearIcon = CreateUiObject("Icon", &gear);
    gearIcon.anchorMin = gearIcon.anchorMax = gearIcon.pivot = {0.5f, 0.5f};
    gearIcon.sizeDelta = {28, 28};
    Image& cog = gearIcon.gameObject().AddComponent<Image>();
    cog.sprite = "cog";
    cog.color = Color::FromHex("#FF4F8B");
    // Lets a tap on the cog reach the round face beneath it, which belongs to the button.
    cog.raycastTarget = false;
    auto& settingsBindings = gear.gameObject().AddComponent<PickerBindings>();
    settingsBindings.bag +=
        gear.gameObject().AddComponent<Button>().onClick.Subscribe([] { OpenSettingsScreen(); });
    RectTransform& list = CreateUiObject("List", &safe);
    list.Stretch();
    // Being 100 shorter and 50 lower moves only the top edge, to 100 below the safe area's top.
    // That clears the 90 high heading by 10.
    list.sizeDelta = {0, -100};
    list.anchoredPosition = {0, -50};
    return BuildSongPicker(list, songs);
}

}  // namespace zv

/*
 * Shows the level's tracks as rows with a select button and a playable switch, and passes the
 * player's choices to the editor. The editor holds the real state: Rebuild throws the rows away
 * and makes new ones from it, and a switch or an added track leads back to Rebuild. A row reports
 * through its own events, which the list subscribes to after filling the row in. The lower half
 * builds the look; BuildTrackList hands its header and row builders to the controller as
 * templates.
 */
#include "editor/track_list.h"

#include <algorithm>

#include "core/user_settings.h"
#include "editor/editor_look.h"
#include "editor/level_editor_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/ui/back_action.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "play/instrument_selection.h"

namespace zv::editor {
using namespace look;

// ---------------------------------------------------------------- controllers

void TrackButtonController::Connect() {
    // Dropping the old subscriptions first means a second call doesn't make one press count twice.
    subs_.Clear();
    if (background)
        subs_ += background->onValueChanged.Subscribe([this](bool on) { SetActive(on); });
    if (selectButton)
        subs_ += selectButton->onClick.Subscribe([this] { HandleSelect(); });
}

// Tracks are counted from 0 inside and from 1 for the player, so track 0 is titled "1. " and its
// instrument.
std::string TrackListController::TrackTitle(int track, int channel, int program) {
    return std::to_string(track + 1) + ". " + ChannelInstrumentName(channel, program);
}

// A panel that is already active gets nothing from being activated again, so its rows are
// refreshed directly.
void TrackListController::Show() {
    if (gameObject().activeSelf())
        Rebuild();
    else
        gameObject().SetActive(true);
}

void TrackListController::Hide() {
    gameObject().SetActive(false);
}

// Also false when a parent is hidden, even though the panel's own flag, which Show tests, is still
// on.
bool TrackListController::shown() const {
    return gameObject().activeInHierarchy();
}

// Subscriptions and row pointers go first, as both refer to the rows about to be destroyed. With
// no container nothing more happens; with no editor or level the list stays empty.
void TrackListController::Rebuild() {
    rowSubs_.Clear();
    rows_.clear();
    if (!container)
        return;
    // Deferred: the row whose toggle or button got here may still be running.
    for (Transform* child : std::vector<Transform*>(container->transform().children())) {
        child->gameObject().SetActive(false);
        engine().Destroy(child->gameObject());
    }
    if (!editor || !editor->HasLevel())
        return;
    // The header has to come before the rows, since BuildHeader also resets the container's
    // height.
    if (trackHeaderTemplate)
        trackHeaderTemplate(*container);
    if (!trackButtonTemplate)
        return;
    const bool cat = UserSettings::Instance().CatMode();
    const std::vector<int>& playable = editor->ActiveLevelInfo()->activeTracks;
    for (int t = 0; t < editor->NumberOfTracks(); ++t) {
        TrackButtonController& row = trackButtonTemplate(*container, t);
        // Set before the row is connected, so its events can carry the right track number.
        row.track = t;
        const int channel = editor->TrackChannel(t), program = editor->TrackProgram(t);
        const bool selected = t == editor->ActiveTrack();
        if (row.title)
            row.title->text = TrackTitle(t, channel, program);
        if (row.instrumentIcon)
            row.instrumentIcon->sprite = ChannelInstrumentIcon(channel, program, cat);
        if (row.selectText)
            row.selectText->text =
                selected ? TrackButtonController::kSelected : TrackButtonController::kSelect;
        if (row.selectedIcon)
            row.selectedIcon->SetActive(selected);
        if (row.colorImage)
            row.colorImage->color = editor->TrackColor(t);
        // Set silently and before Connect, so filling in the box isn't taken for a tap; that would
        // reach HandleSetActive and start another Rebuild from inside this one.
        if (row.background)
            row.background->SetIsOnWithoutNotify(std::find(playable.begin(), playable.end(), t) !=
                                                 playable.end());
        row.Connect();
        rowSubs_ += row.onSelect.Subscribe([this](int track) { HandleSelect(track); });
        rowSubs_ += row.onSetActive.Subscribe(
            [this](int track, bool active) { HandleSetActive(track, active); });
        rows_.push_back(&row);
    }
}

// Choosing a track closes the list, while the playable switch and adding a track leave it open.
void TrackListController::HandleSelect(int track) {
    if (editor)
        editor->SetActiveTrack(track);
    Hide();
}

void TrackListController::HandleSetActive(int track, bool active) {
    if (editor)
        editor->SetTrackPlayable(track, active);
    // The rows are drawn again from the editor's state, so the box shows what the editor now holds
    // and not merely what was tapped.
    Rebuild();
}

void TrackListController::HandleAddTrack() {
    if (editor)
        editor->AddTrack();
    Rebuild();
}

// ---------------------------------------------------------------- look

namespace {

constexpr float kTrackRowHeight = 56, kRowGap = 6, kHeaderHeight = 30;

// Places a strip at a distance from the container's top, 16 units narrower than it, and grows the
// container to fit so that scrolling reaches the last row. It never shrinks the container: a 56
// high row at 154 needs 154 + 56 + 6 = 216.
RectTransform& RowAt(RectTransform& container, const std::string& name, float top, float height) {
    RectTransform& r = CreateUiObject(name, &container);
    r.anchorMin = {0, 1};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 1};
    r.anchoredPosition = {0, -top};
    r.sizeDelta = {-16, height};
    container.sizeDelta.y = std::max(container.sizeDelta.y, top + height + kRowGap);
    return r;
}

void BuildHeader(RectTransform& container) {
    // RowAt can only enlarge the container, so without this reset a rebuild with fewer tracks
    // would keep the old scroll height.
    container.sizeDelta = {0, 0};
    RectTransform& r = RowAt(container, "Header", 0, kHeaderHeight);
    Label(At(r, "Track", {0, 0.5f}, {211, 0}, {260, 24}), "TRACK", 13, TextAnchor::MiddleLeft)
        .color = kMuted;
    Label(At(r, "Playable", {1, 0.5f}, {-200, 0}, {90, 24}), "PLAYABLE", 13,
          TextAnchor::MiddleCenter)
        .color = kMuted;
}

// Makes the row's parts with blank title and icon; Rebuild fills them from the editor. Colours and
// texts that depend on the track are left to it too.
TrackButtonController& BuildRow(RectTransform& container, int t) {
    // Each row takes 56 plus a gap of 6, below the 30 high header: track 0 starts at 30, track 2
    // at 30 + 2 x 62 = 154.
    const float top = kHeaderHeight + float(t) * (kTrackRowHeight + kRowGap);
    RectTransform& r = RowAt(container, "Track " + std::to_string(t), top, kTrackRowHeight);
    Image& face = r.gameObject().AddComponent<Image>();
    face.color = kFace;
    face.cornerRadius = 10;
    face.raycastTarget = false;
    auto& row = r.gameObject().AddComponent<TrackButtonController>();

    RectTransform& swatch = At(r, "Color", {0, 0.5f}, {14, 0}, {10, kTrackRowHeight - 16});
    row.colorImage = &swatch.gameObject().AddComponent<Image>();
    row.colorImage->cornerRadius = 4;
    row.colorImage->raycastTarget = false;
    row.instrumentIcon = &Icon(r, "", {0, 0.5f}, {44, 0}, 28);
    row.title = &Label(At(r, "Title", {0, 0.5f}, {226, 0}, {290, kTrackRowHeight}), "", 17,
                       TextAnchor::MiddleLeft);

    // The playable switch: a box that shows its mark when on.
    RectTransform& box = At(r, "Playable", {1, 0.5f}, {-200, 0}, {36, 36});
    Image& boxFace = box.gameObject().AddComponent<Image>();
    boxFace.color = kBar;
    boxFace.cornerRadius = 8;
    Image& mark = Icon(box, "check", {0.5f, 0.5f}, {0, 0}, 24);
    mark.color = Color::FromHex("#69F0AE");
    row.background = &box.gameObject().AddComponent<Toggle>();
    // The toggle takes the check mark as its graphic, so the mark follows the on state while the
    // box behind it stays visible.
    row.background->graphic = &mark;

    row.selectButton = &TextButton(r, "Select", TrackButtonController::kSelect, {1, 0.5f}, {-78, 0},
                                   {124, 38}, kAccent);
    // Relies on TextButton naming its text child "Label"; neither lookup is checked, so a renamed
    // child would crash here. Rebuild uses this text to switch between the two captions.
    row.selectText =
        row.selectButton->gameObject().transform().Find("Label")->gameObject().GetComponent<Text>();
    RectTransform& check = At(RectTransform::Of(row.selectButton->gameObject()), "Selected",
                              {0, 0.5f}, {14, 0}, {18, 18});
    Image& checkIcon = check.gameObject().AddComponent<Image>();
    checkIcon.sprite = "check";
    checkIcon.raycastTarget = false;
    // The whole object is kept, not the image, because Rebuild shows and hides it with SetActive.
    row.selectedIcon = &check.gameObject();
    return row;
}

}  // namespace

// PanelCard returns the card and gives the surrounding panel through its last argument. The
// controller is put on that panel, so Hide takes away the card, rows and buttons together.
TrackListController& BuildTrackList(RectTransform& root, LevelEditorController& editor) {
    RectTransform* panel = nullptr;
    RectTransform& card = PanelCard(root, "Track List", "TRACKS", {640, 460}, panel);
    RectTransform& viewport = At(card, "Rows", {0.5f, 0.5f}, {0, 0}, {600, 330});
    viewport.gameObject().AddComponent<RectMask>();
    // Fully transparent, so nothing is drawn, but it gives the viewport a surface for touches
    // between the controls; the row faces don't take them.
    viewport.gameObject().AddComponent<Image>().color = Color(0, 0, 0, 0);
    RectTransform& content = CreateUiObject("Content", &viewport);
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    // Starts with no height and hangs from the viewport's top edge; RowAt extends it downwards as
    // rows are added.
    content.sizeDelta = {0, 0};
    ScrollRect& scroll = viewport.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;

    auto& list = panel->gameObject().AddComponent<TrackListController>();
    list.editor = &editor;
    list.container = &content;
    list.trackHeaderTemplate = BuildHeader;
    list.trackButtonTemplate = BuildRow;
    Button& add = TextButton(card, "AddTrack", "+ Track", {0.5f, 0}, {-90, 36}, {150, 42}, kAccent);
    Button& close = TextButton(card, "CloseTracks", "Close", {0.5f, 0}, {90, 36}, {150, 42});
    list.closeButton = &close.gameObject();
    TrackListController* l = &list;
    // The subscriptions live on the same panel as the list they point to, so the captured pointer
    // and the handlers belong to one object.
    auto& bag = panel->gameObject().AddComponent<Bindings>().bag;
    bag += add.onClick.Subscribe([l] { l->HandleAddTrack(); });
    bag += close.onClick.Subscribe([l] { l->Hide(); });
    BackAction::Presses(panel->gameObject(), close);
    return list;
}

}  // namespace zv::editor

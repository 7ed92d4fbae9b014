// Sections: the free-diamonds offer; the controller (tabs, preview, editor button, offer);
// the keys; the scene's look (sections, backgrounds); the scene's builders, one per piece.
#include "dashboard/dashboard.h"

#include <algorithm>
#include <cmath>

#include "catalogue/level_button.h"
#include "catalogue/midi_preview_player.h"
#include "catalogue/settings_controller.h"
#include "catalogue/song_loader.h"
#include "core/level_group.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "dashboard/goals.h"
#include "dashboard/song_list.h"
#include "dashboard/song_row.h"
#include "dashboard/themes.h"
#include "dashboard/widgets.h"
#include "editor/level_editor_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "play/reward_button.h"
#include "play/score_controller.h"
#include "services/analytics_controller.h"
#include "services/services_install.h"
#include "shell/animated_panel.h"
#include "shell/device_pixel_ratio_setter.h"
#include "shell/global_refs.h"
#include "shell/safe_area_setter.h"
#include "shell/scene_controller.h"
#include "shell/shell_hooks.h"

namespace zv {

using namespace widgets;

namespace {

// Plays nothing when there is no GlobalRefs instance, so callers need no check of their own.
void Sound(AudioNames name) {
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->PlayAudio(name);
}

}  // namespace

// ---------------------------------------------------------------- free diamonds

// The scene sets the buttons after adding the component, so they are wired at Start.
void FreeDiamondsScreenController::Start() {
    // The press handler looks up the video service when it runs, not here, so a service installed
    // after Start is still used. With none, a press just logs a warning.
    if (watchButton) {
        RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(*watchButton);
        reward.mode = AdRewardMode::Free200Diamonds;
        reward.location = kPlacement;
        reward.onPress = [] {
            if (RewardedVideos* v = SongLoader::services.videos)
                v->Show(AdRewardMode::Free200Diamonds, kPlacement);
            else
                log::Warning("no rewarded videos for the free diamonds");
        };
    }
    // Scales the amount in place and drops the fraction: 25 with a multiplier of 1.5 becomes 37.
    // The label below and the later payout both read this field, so the player gets the number
    // shown. It must run once, as a second pass would multiply again.
    diamonds = int(std::trunc(RemoteConfig::DIAMOND_MULTIPLIER() * double(diamonds)));
    if (diamondsText)
// GCC 12 wrongly sees an overlapping or oversized copy in a one-letter literal + std::string
// once this is inlined (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
        diamondsText->text = "+" + std::to_string(diamonds);
#pragma GCC diagnostic pop
}

// The subscription lasts while the component is enabled. If no video service exists at this moment
// nothing is subscribed, and the next enable tries again.
void FreeDiamondsScreenController::OnEnable() {
    if (RewardedVideos* v = SongLoader::services.videos)
        success_ = v->onSuccess.Subscribe(
            [this](AdRewardMode m) { HandleRewardedAdControllerSuccess(m); });
}

void FreeDiamondsScreenController::OnDisable() {
    success_.Reset();
}

void FreeDiamondsScreenController::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    // The success event carries the mode of the video that ended, so a reward for another offer is
    // ignored here and does not pay these diamonds.
    if (mode != AdRewardMode::Free200Diamonds)
        return;
    UserSettings& p = UserSettings::Instance();
    // Diamonds() is read at payout time, so changes to the balance while the video played are
    // kept. SetDiamonds also notifies the subscribers of onDiamondCountChange.
    p.SetDiamonds(p.Diamonds() + diamonds);
    if (panel)
        panel->Hide();
    Sound(AudioNames::MultiplyDiamond);
}

// ---------------------------------------------------------------- controller

void DashboardController::ResetStatics() {
    // These statics outlive the scene and let a rebuilt dashboard reopen where the player left it.
    // Resetting them brings back the first-run state: All songs, Trending, the Levels tab and no
    // preview song.
    LastPlayedSong.reset();
    LastSelectedSongSection = MusicSection::All;
    LastSelectedUserListType = UserListType::Trending;
    LastSelectedTabMode = DashboardTabMode::Levels;
}

void DashboardController::Awake() {
    // Restores the tab of the last visit. SetTabMode skips widgets that are null, so they must be
    // wired before Awake or the tabs would keep their built look.
    SetTabMode(LastSelectedTabMode);
    // A level started since the last visit is the one to preview.
    if (SceneController::lastPlayedSong)
        LastPlayedSong = SceneController::lastPlayedSong;
    // Reached when no level was started and no earlier visit left a song. The profile decides
    // then: its last played song, or for a player without one, the first catalogue song that has
    // no score yet.
    if (!LastPlayedSong) {
        const UserSettings& p = UserSettings::Instance();
        const auto& songs = LevelGroupController::levelGroup.levelInfos;
        const std::string id = p.lastPlayedSongId.value_or("");
        // With an empty id the test looks for a missing score: if the first song has a score and
        // the second has none, the second is taken. With an id, just that localId matches.
        auto it = std::find_if(songs.begin(), songs.end(), [&](const LevelInfo& l) {
            return id.empty() ? !p.levelScorePairs.contains(l.localId) : l.localId == id;
        });
        // Nothing is found when the stored id is not in the catalogue, or when there is no id and
        // all songs have scores. LastPlayedSong then stays empty and no preview is set below.
        if (it != songs.end())
            LastPlayedSong = *it;
    }
    // BuildDashboardScene makes sure a preview player exists before it wakes this controller, so
    // the song has somewhere to go.
    if (LastPlayedSong && SongPreview::instance)
        SongPreview::instance->SetSong(*LastPlayedSong);

    UserSettings& p = UserSettings::Instance();
    if (goalsButton)
        goalsButton->SetActive(RemoteConfig::GOALS());
    // A claim shows what it opens at once.
    claims_ = p.onGoalClaimChange.Subscribe([this](GoalType) { ShowEditorButton(); });
}

// The presence of the LevelEditor key in claimedGoals decides, not the bool stored under it. Runs
// at Start and again after a goal claim.
void DashboardController::ShowEditorButton() {
    if (levelEditorButton)
        levelEditorButton->SetActive(
            UserSettings::Instance().claimedGoals.contains(GoalType::LevelEditor));
}

void DashboardController::Start() {
    ShowEditorButton();
    // The offer opens when the drawn number is below the configured probability: with 0.3, a draw
    // of 0.2 opens it and a draw of 0.5 does not.
    const double r = engine().random().Value();
    if (freeCoinsPanel && RemoteConfig::FREE_COIN_PROBABILITY() > r && freeCoinsPanel->panel)
        freeCoinsPanel->panel->Show();
}

void DashboardController::SetTabMode(DashboardTabMode mode) {
    // Checked before anything changes, so a bad value cast to the enum cannot end up in
    // LastSelectedTabMode, which the next Awake feeds back into this method.
    if (mode != DashboardTabMode::Levels && mode != DashboardTabMode::UserLevels)
        throw std::invalid_argument("no dashboard tab " + std::to_string(int(mode)));
    LastSelectedTabMode = mode;
    const bool online = mode == DashboardTabMode::UserLevels;
    // These images are the outer shapes made by TabButton, so the colour shows as a ring around
    // the tab's face.
    if (levelsButton)
        levelsButton->color = online ? offColor : onColor;
    if (userLevelsButton)
        userLevelsButton->color = online ? onColor : offColor;
    // The two tabs are switched as opposites, so one shows at a time. DashboardKeys relies on
    // this: it ignores keys while the songs tab is inactive.
    if (levels)
        levels->SetActive(!online);
    if (userLevels)
        userLevels->SetActive(online);
    // Sent on each call that gets past the check, including the one Awake makes to restore the
    // tab.
    AnalyticsController::DashboardTabClick(online);
}

void DashboardController::DashboardSearchClick() {
    AnalyticsController::DashboardSearchClick();
}

void DashboardController::DashboardSearch(const std::string& text) {
    AnalyticsController::DashboardSearch(text);
}

void DashboardController::OpenEditor() {
    // The editor opens on the file list, not on a level a preview left behind.
    editor::LevelEditorController::externalLevelInfo.reset();
    if (SceneController* s = SceneController::instance())
        s->LoadLevelEditor();
    else
        log::Error("no scene navigator to open the level editor");
}

// ---------------------------------------------------------------- keys

int DashboardKeys::pageRows() const {
    // A page is one row less than fits, so a row of the old page stays in sight. A view 700 high
    // with rows of 100 gives 7 - 1 = 6. The minimum of 1 keeps the page keys moving in a very low
    // window.
    ListView& l = adapter->list();
    return std::max(1, int(l.viewportExtent() / adapter->params.itemHeight) - 1);
}

// Without a focus, moving down starts at the first song and moving up at the last, whatever the
// step. On an empty list the upward case passes -1, which MoveTo handles.
void DashboardKeys::Move(int by) {
    MoveTo(focused < 0 ? (by > 0 ? 0 : int(adapter->songs().size()) - 1) : focused + by);
}

void DashboardKeys::MoveTo(int index) {
    const int n = int(adapter->songs().size());
    // An empty list has no valid row, and the clamp below needs an upper bound that is not under
    // 0.
    if (n == 0) {
        focused = -1;
        return;
    }
    // Moves past an end stop there: with 10 songs and the focus on 8, a page of 6 asks for 14 and
    // lands on 9.
    focused = std::clamp(index, 0, n - 1);
    KeepInView();
    ShowFocus();
}

// The focused row stays below the pinned section bar and above the bottom edge.
void DashboardKeys::KeepInView() {
    ListView& l = adapter->list();
    // The list counts its header rows as items, while focused counts songs alone. With two header
    // rows, song 3 is list item 5.
    const int i = adapter->headerCount() + focused;
    const float top = l.ItemOffset(i), bottom = top + adapter->params.itemHeight;
    const int s = adapter->params.stickyItemIndex;
    const float covered = s >= 0 ? adapter->params.stickyOffset + adapter->ItemSize(s) : 0.f;
    const float o = l.scrollOffset();
    // With a pinned bar 112 high and the list scrolled to 500, rows are visible from 612. A row
    // whose top is at 550 is hidden, so the offset becomes 550 - 112 = 438. In the other
    // direction, a row ending at 1200 in a view 600 high gives the offset 600.
    if (top < o + covered)
        l.SetScrollOffset(top - covered);
    else if (bottom > o + l.viewportExtent())
        l.SetScrollOffset(bottom - l.viewportExtent());
    // Refreshes the rows for the new offset now, because MoveTo calls ShowFocus next and that
    // reaches just the rows in VisibleRows.
    l.UpdateRows();
}

void DashboardKeys::ShowFocus() {
    ListView& l = adapter->list();
    // Visible song rows are told either true or false, so the row that had the mark loses it.
    // Header rows have no SongRowView and are skipped. A focus of -1 equals no song's index, so it
    // clears the mark everywhere.
    for (const ListView::Row& r : l.VisibleRows())
        if (auto* v = r.rect->gameObject().GetComponent<SongRowView>())
            v->SetFocused(r.index - adapter->headerCount() == focused);
}

void DashboardKeys::Open() {
    if (focused < 0)
        return;
    // ButtonAt may give null, and then Enter does nothing. Otherwise the choice goes through the
    // row's own view.
    if (LevelButtonControllerNew* b = adapter->ButtonAt(adapter->headerCount() + focused))
        if (auto* v = b->gameObject().GetComponent<SongRowView>())
            v->Choose();
}

void DashboardKeys::Update() {
    if (!adapter || (songsTab && !songsTab->activeInHierarchy()))
        return;
    const Input& in = engine().input();
    const bool typing = search && search->isFocused();
    // A search or another section can shorten the list under the focus. A focus on 7 is dropped
    // when 5 songs remain, and the next Down starts again at the first. This must come before the
    // keys, which move relative to focused.
    if (focused >= int(adapter->songs().size()))
        focused = -1;
    // While the search field has focus, the arrows and page keys still move through the results,
    // but Home, End and Enter are left to the field. The chain handles one key per frame, the
    // earliest in this order.
    if (in.GetKeyDown(Key::Down))
        Move(1);
    else if (in.GetKeyDown(Key::Up))
        Move(-1);
    else if (in.GetKeyDown(Key::PageDown))
        Move(pageRows());
    else if (in.GetKeyDown(Key::PageUp))
        Move(-pageRows());
    else if (in.GetKeyDown(Key::Home) && !typing)
        MoveTo(0);
    else if (in.GetKeyDown(Key::End) && !typing)
        MoveTo(int(adapter->songs().size()) - 1);
    else if (in.GetKeyDown(Key::Enter) && !typing)
        Open();
    ShowFocus();  // rows bound since the last key show it too
}

// ---------------------------------------------------------------- look

namespace {

const Color kBackdrop = Color::FromHex("#17193A");
const Color kBar = Color::FromHex("#232757");
const Color kInk = Color::FromHex("#FFFFFF");
const Color kMuted = Color::FromHex("#B9BCE6");

// An entry holds the section, its icon name, its colour and its caption. The caption is free text
// and need not follow the enum name: Modded is shown as "Modes".
std::vector<MusicSectionData> Sections() {
    auto c = [](const char* hex) { return Color::FromHex(hex); };
    return {
        {MusicSection::All, "list", c("#6C4BD8"), "All"},
        {MusicSection::New, "gift", c("#FF4F8B"), "New"},
        {MusicSection::Classical, "music", c("#4F7CFF"), "Classical"},
        {MusicSection::Pop, "headphones", c("#FF8A3D"), "Pop"},
        {MusicSection::Game, "rocket", c("#2BB673"), "Game"},
        {MusicSection::Edm, "volume", c("#00A8C0"), "EDM"},
        {MusicSection::MovieAndSeries, "film", c("#E84A5F"), "Movies"},
        {MusicSection::Retro, "trophy", c("#B45CFF"), "Retro"},
        {MusicSection::Insane, "fire", c("#C81D3C"), "Insane"},
        {MusicSection::Modded, "bolt", c("#E39B1B"), "Modes"},
        {MusicSection::Unfinished, "play", c("#4C5BB5"), "To finish"},
        {MusicSection::Finished, "check", c("#2F9448"), "Finished"},
        {MusicSection::Favorites, "heart", c("#FF5C8A"), "Favorites"},
    };
}

std::vector<Color> SongBackgrounds() {
    std::vector<Color> out;
    for (const char* hex :
         {"#6C4BD8", "#2F6FE4", "#D8437A", "#169C84", "#E0792A", "#8A3FC7", "#1F8FCF", "#C94848"})
        out.push_back(Color::FromHex(hex));
    return out;
}

// Caps a stretched column's width so rows stay readable in a wide window.
class ColumnWidth : public Component {
  public:
    float maxWidth = 820;

  protected:
    // Runs each frame so the column follows a resized window. The anchors span the parent, so
    // sizeDelta.x is the difference from its width: a parent of 1000 gives -180 and a column of
    // 820, while a parent of 600 gives 0 and the full width.
    void Update() override {
        RectTransform& me = RectTransform::Of(gameObject());
        RectTransform* p = me.parentRect();
        if (!p)
            return;
        me.anchorMin.x = 0;
        me.anchorMax.x = 1;
        me.sizeDelta.x = -std::max(0.f, p->rect().width - maxWidth);
    }
};

// ---------------------------------------------------------------- builders

Button& TabButton(RectTransform& bar, const std::string& name, const std::string& icon,
                  const std::string& text, float x, Image*& tint) {
    // The caller receives the outer image through tint, for SetTabMode to recolour. The face lies
    // 3 inside it, and its corner radius is 25 = 28 - 3 so the ring keeps an even thickness.
    RectTransform& box = Box(name, bar, {0, 0.5f}, {x, 0}, {150, 56});
    Button& b = RoundButton(box, Color::White(), 28);
    tint = box.gameObject().GetComponent<Image>();
    Image* face = &Panel(Fill("Face", box, 3), kBar, 25);
    // The face covers the button, so it must not catch the pointer itself.
    face->raycastTarget = false;
    Icon(Box("Icon", box, {0, 0.5f}, {18, 0}, {24, 24}), icon, kInk);
    Label(Box("Text", box, {1, 0.5f}, {-16, 0}, {96, 40}), text, 19, kInk, true,
          TextAnchor::MiddleRight);
    return b;
}

// The box is anchored to the bar's right edge, so x is negative. Offsets of -16 and -84 are 68
// apart, which leaves 12 between two buttons 56 wide.
Button& IconButton(RectTransform& bar, const std::string& name, const std::string& icon, float x) {
    RectTransform& box = Box(name, bar, {1, 0.5f}, {x, 0}, {56, 56});
    Button& b = RoundButton(box, Color::FromHex("#343A7A"), 28);
    Icon(Fill("Icon", box, 14), icon, kInk);
    return b;
}

void BuildTopBar(RectTransform& safe, DashboardScene& s, DashboardController& c) {
    RectTransform& bar = CreateUiObject("TopBar", &safe);
    bar.anchorMin = {0, 1};
    bar.anchorMax = {1, 1};
    bar.pivot = {0.5f, 1};
    // The same 84 is taken off the body in BuildDashboardScene. Change both together, or the tabs
    // overlap the bar or leave a gap.
    bar.sizeDelta = {0, 84};
    Panel(bar, kBar, 0).raycastTarget = false;
    s.levelsTab = &TabButton(bar, "SongsTab", "music", "Songs", 16, c.levelsButton);
    s.userLevelsTab = &TabButton(bar, "OnlineTab", "globe", "Online", 178, c.userLevelsButton);
    // The handlers hold a plain pointer to the controller, and their subscriptions are stored in
    // its own bindings.
    DashboardController* ctl = &c;
    c.bindings += s.levelsTab->onClick.Subscribe([ctl] { ctl->ShowLevels(); });
    c.bindings += s.userLevelsTab->onClick.Subscribe([ctl] { ctl->ShowUserLevels(); });

    s.settings = &IconButton(bar, "Settings Button", "cog", -16);
    c.bindings += s.settings->onClick.Subscribe([] { OpenSettingsScreen(); });
    s.editor = &IconButton(bar, "LevelEditor", "pencil", -84);
    c.levelEditorButton = &s.editor->gameObject();
    c.bindings += s.editor->onClick.Subscribe([ctl] { ctl->OpenEditor(); });

    // No click handler is bound here: BuildDashboardScene hands this button to BuildGoalList.
    s.goals = &IconButton(bar, "Goals", "trophy", -310);
    c.goalsButton = &s.goals->gameObject();

    RectTransform& gems = Box("Diamonds", bar, {1, 0.5f}, {-152, 0}, {150, 52});
    Panel(gems, Color::FromHex("#0F1130"), 26).raycastTarget = false;
    Icon(Box("Icon", gems, {0, 0.5f}, {14, 0}, {28, 28}), "diamond", song_row::kPricePill);
    c.diamondsText = &Label(Box("Count", gems, {1, 0.5f}, {-16, 0}, {96, 40}), "0", 22, kInk, true,
                            TextAnchor::MiddleRight);
    // BuildDashboardScene sets totals before this call. Without it the label has no source and
    // keeps the "0" it was built with.
    if (c.totals)
        c.totals->diamondsText = c.diamondsText;
}

// Header row 0: the greeting and the search field.
RectTransform& BuildBanner(DashboardScene& s, DashboardController& c) {
    // Created without a parent, since BuildSongsTab moves it into the list's content.
    RectTransform& row = CreateUiObject("Banner", nullptr);
    row.sizeDelta = {0, 150};
    RectTransform& title = Box("Title", row, {0, 1}, {20, -14}, {600, 48});
    Label(title, "Zorvane", 36, kInk, true, TextAnchor::MiddleLeft);
    RectTransform& sub = Box("Subtitle", row, {0, 1}, {20, -60}, {600, 22});
    Label(sub, "Pick a song and run to its beat", 16, kMuted, false, TextAnchor::MiddleLeft);
    RectTransform& stars = Box("Stars", row, {1, 1}, {-20, -18}, {120, 44});
    Panel(stars, Color::FromHex("#0F1130"), 22).raycastTarget = false;
    Icon(Box("Icon", stars, {0, 0.5f}, {14, 0}, {26, 26}), "star", song_row::kStar);
    Text& starCount = Label(Box("Count", stars, {1, 0.5f}, {-16, 0}, {64, 40}), "0", 22, kInk, true,
                            TextAnchor::MiddleRight);
    if (c.totals)
        c.totals->starsText = &starCount;

    RectTransform& field = CreateUiObject("Search", &row);
    field.anchorMin = {0, 0};
    field.anchorMax = {1, 0};
    field.pivot = {0.5f, 0};
    field.anchoredPosition = {0, 10};
    field.sizeDelta = {-40, 52};
    Panel(field, Color::FromHex("#2E3370"), 26);
    Icon(Box("Icon", field, {0, 0.5f}, {18, 0}, {24, 24}), "search", kMuted);
    RectTransform& textBox = Fill("Text", field);
    // The text is 80 narrower than the field and shifted right by 16, so its margins are 40 + 16 =
    // 56 on the left, clear of the icon, and 40 - 16 = 24 on the right. The placeholder uses the
    // same numbers so that both start at the same place.
    textBox.sizeDelta = {-80, -8};
    textBox.anchoredPosition = {16, 0};
    InputField& input = field.gameObject().AddComponent<InputField>();
    input.textComponent = &Label(textBox, "", 20, kInk, false, TextAnchor::MiddleLeft);
    RectTransform& hint = Fill("Placeholder", field);
    hint.sizeDelta = {-80, -8};
    hint.anchoredPosition = {16, 0};
    input.placeholder =
        &Label(hint, "Search songs or artists", 20, kMuted, false, TextAnchor::MiddleLeft);
    input.characterLimit = 40;
    s.search = &input;
    DashboardController* ctl = &c;
    InputField* in = &input;
    // The list is filtered at each change of the text, while the end of editing just reports the
    // text to analytics. songList is looked up when the event arrives.
    c.bindings += input.onValueChanged.Subscribe([ctl](const std::string& t) {
        if (ctl->songList)
            ctl->songList->Search(t);
    });
    c.bindings +=
        input.onEndEdit.Subscribe([ctl](const std::string& t) { ctl->DashboardSearch(t); });
    // The search opens when the field takes focus.
    struct Focus : Component {
        InputField* field = nullptr;
        DashboardController* controller = nullptr;
        bool was = false;
        // Compares with the previous frame, so one report is sent when focus arrives and none
        // while it stays. Leaving the field rearms it.
        void Update() override {
            const bool now = field->isFocused();
            if (now && !was)
                controller->DashboardSearchClick();
            was = now;
        }
    };
    auto& f = field.gameObject().AddComponent<Focus>();
    f.field = in;
    f.controller = ctl;
    return row;
}

// Header row 1: the section bar, whose first child sticks to the top.
RectTransform& BuildSectionRow(DashboardScene& s, SongListRenderer& renderer) {
    RectTransform& row = CreateUiObject("SectionRow", nullptr);
    row.sizeDelta = {0, 112};
    RectTransform& bar = Fill("SectionBar", row);
    // Painted in the backdrop's colour so that song rows scrolling beneath the pinned bar do not
    // show through.
    Panel(bar, kBackdrop, 0);
    RectTransform& view = Fill("Cells", bar, 6);
    view.gameObject().AddComponent<ListView>().spacing = 4;
    auto& sections = view.gameObject().AddComponent<SongSectionAdapter>();
    sections.sectionsData = Sections();
    sections.slr = &renderer;
    // Points at the controller's static, so the chosen section survives a rebuild of the scene.
    sections.lastSelected = &DashboardController::LastSelectedSongSection;
    sections.genreClick = AnalyticsController::MusicGenreClick;
    s.sections = &sections;
    return row;
}

void BuildSongsTab(RectTransform& body, DashboardScene& s, DashboardController& c) {
    RectTransform& tab = Fill("Songs", body);
    c.levels = &tab.gameObject();
    RectTransform& column = Fill("Column", tab);
    column.gameObject().AddComponent<ColumnWidth>();
    // Drags anywhere in the list scroll it, not only on the rows.
    Panel(column, Color(0, 0, 0, 0), 0);
    auto& view = column.gameObject().AddComponent<ListView>();
    // Leaves space after the last row for the footer, which is 40 high and lives in the same
    // content.
    view.paddingEnd = 72;

    auto& renderer = tab.gameObject().AddComponent<SongListRenderer>();
    auto& adapter = column.gameObject().AddComponent<SongListAdapter>();
    renderer.sla = &adapter;
    c.songList = &renderer;
    adapter.backgroundList = SongBackgrounds();
    // Gives a song's place in the whole catalogue, matched by localId, so it does not change when
    // a search or section filters the list. A song that is not in the catalogue gets 0, the same
    // as the first one.
    adapter.catalogueIndex = [](const LevelInfo& l) {
        const auto& all = LevelGroupController::levelGroup.levelInfos;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].localId == l.localId)
                return int(i);
        return 0;
    };
    adapter.params.itemTemplate = [](RectTransform& content) -> RectTransform& {
        return BuildSongRow(content);
    };
    // The braces evaluate from left to right, so the banner is item 0 and the section row item 1.
    // BuildBanner also sets s.search, which the keys need further down.
    adapter.params.staticRows = {&BuildBanner(s, c), &BuildSectionRow(s, renderer)};
    // The section row's place in staticRows. Adding or moving a header row means changing this
    // too, as KeepInView uses it to work out how much of the list is covered.
    adapter.params.stickyItemIndex = 1;
    adapter.params.stickyOffset = 0;
    // Hidden until the list places them.
    for (RectTransform* r : adapter.params.staticRows) {
        // Passing false keeps the row's local layout values instead of recomputing them to hold
        // its world position.
        r->transform().SetParent(&view.scrollRect().content->transform(), false);
        r->gameObject().SetActive(false);
    }

    // Under the last row: how many songs the list holds.
    RectTransform& footer = CreateUiObject("Footer", view.scrollRect().content);
    footer.anchorMin = {0, 1};
    footer.anchorMax = {1, 1};
    footer.pivot = {0.5f, 1};
    footer.sizeDelta = {0, 40};
    Text& count = Label(footer, "", 16, kMuted, false, TextAnchor::MiddleCenter);
    auto& sticky = footer.gameObject().AddComponent<StickyFooterController>();
    sticky.content = view.scrollRect().content;
    sticky.scrollView = &view.scrollRect();
    struct Count : Component {
        Text* text = nullptr;
        SongListAdapter* list = nullptr;
        // Read from the adapter each frame, so the number follows the search and the chosen
        // section without any event.
        void Update() override {
            const size_t n = list->songs().size();
            text->text =
                n == 0 ? "No songs here yet" : std::to_string(n) + (n == 1 ? " song" : " songs");
        }
    };
    auto& counter = footer.gameObject().AddComponent<Count>();
    counter.text = &count;
    counter.list = &adapter;

    // A hint at the bottom that fades once the player has found the scrolling.
    RectTransform& hint = Box("ScrollHint", tab, {0.5f, 0}, {0, 12}, {56, 56});
    Panel(hint, Color::FromHex("#343A7ACC"), 28).raycastTarget = false;
    Icon(Box("Icon", hint, {0.5f, 0.5f}, {0, 0}, {24, 24}), "chevron-down", kInk);
    auto& listener = tab.gameObject().AddComponent<SongListListener>();
    listener.scroll = &view.scrollRect();
    // The CanvasGroup sits on the hint's root, so the panel and its icon fade as one.
    listener.objectsToHide = {&hint.gameObject().AddComponent<CanvasGroup>()};

    s.renderer = &renderer;
    s.adapter = &adapter;
    // Runs after the adapter has its template, header rows, colours and index function, since
    // filling the list depends on them.
    renderer.RenderSongList();
    auto& keys = tab.gameObject().AddComponent<DashboardKeys>();
    keys.adapter = &adapter;
    keys.search = s.search;
    keys.songsTab = &tab.gameObject();
    s.keys = &keys;
}

void BuildUserLevelsTab(RectTransform& body, DashboardScene& s, DashboardController& c) {
    RectTransform& tab = Fill("Online", body);
    c.userLevels = &tab.gameObject();
    s.userLevelsPanel = &tab;
    DashboardController* ctl = &c;
    // Going back from the online tab returns to the songs.
    BackAction::Runs(tab.gameObject(), [ctl] { ctl->ShowLevels(); });
    // An installed builder fills the tab completely and the message below is skipped.
    // RegisterGameScenes installs one when none is set, so the message is for a scene built
    // without that step.
    if (DashboardController::userLevelsBuilder) {
        DashboardController::userLevelsBuilder(tab);
        return;
    }
    RectTransform& box = Box("Unavailable", tab, {0.5f, 0.5f}, {0, 0}, {560, 220});
    Panel(box, kBar, 24).raycastTarget = false;
    Icon(Box("Icon", box, {0.5f, 1}, {0, -24}, {56, 56}), "globe", kMuted);
    Label(Box("Text", box, {0.5f, 0}, {0, 30}, {500, 100}),
          "The online levels need the level service.", 22, kInk, true, TextAnchor::MiddleCenter);
}

void BuildFreeDiamonds(RectTransform& root, DashboardScene& s, DashboardController& c) {
    PopUpParts pop = PopUp(root, "FreeDiamonds", "FREE DIAMONDS", {520, 360});
    RectTransform& box = *pop.box;
    Icon(Box("Icon", box, {0, 1}, {24, -18}, {48, 48}), "gift", Color::FromHex("#FF4F8B"));
    auto& offer = pop.panel->gameObject().AddComponent<FreeDiamondsScreenController>();
    offer.panel = pop.panel;
    offer.diamondsText = &Label(Box("Amount", box, {0.5f, 1}, {0, -140}, {460, 60}), "", 44,
                                Color::FromHex("#5B3CC4"), true, TextAnchor::MiddleCenter);
    Label(Box("Detail", box, {0.5f, 1}, {0, -204}, {460, 28}), "Watch a short video to get them.",
          18, Color::FromHex("#6A7090"), false, TextAnchor::MiddleCenter);
    RectTransform& watch = Box("Watch", box, {0.5f, 0}, {0, 28}, {280, 64});
    offer.watchButton = &RoundButton(watch, Color::FromHex("#5B3CC4"), 32);
    Icon(Box("Icon", watch, {0, 0.5f}, {22, 0}, {28, 28}), "video", Color::White());
    Label(Box("Text", watch, {1, 0.5f}, {-24, 0}, {200, 40}), "WATCH VIDEO", 22, Color::White(),
          true, TextAnchor::MiddleRight);
    // The controller's Start opens this panel by chance. The amount label is left empty here
    // because the offer's own Start writes it.
    c.freeCoinsPanel = &offer;
    s.freeDiamonds = &offer;
}

// A level's stars raise the total after the result screen counted them: the progress
// screen shows the rise before the total is written.
void WatchStarRise(ProgressScreenController& screen) {
    // Exists to own the subscription: the handler points at the screen, so both must go together
    // when the screen's object is destroyed. It has no work per frame.
    struct Rise : Component {
        Subscription sub;
        bool wantsUpdate() const override { return false; }
    };
    auto& rise = screen.gameObject().AddComponent<Rise>();
    ProgressScreenController* s = &screen;
    rise.sub = UserSettings::Instance().onStarCountChange.Subscribe([s](int total) {
        // Depends on SetStars notifying before it stores: going from 10 to 13, Stars() still gives
        // 10 and the screen presents 10 to 13. If the value were stored first, the two would be
        // equal and nothing would show. A falling total is ignored.
        const int before = UserSettings::Instance().Stars();
        if (total > before)
            s->Present(before, total);
    });
}

}  // namespace

DashboardScene BuildDashboardScene(Engine& engine) {
    EnsureEventSystem();
    // Collects pointers to the built pieces for the caller. The builders below also pass pieces to
    // one another through it, so their order matters.
    DashboardScene s;
    // The song rows' previews play through the scene's own preview player (unless one was
    // put in place already).
    if (!SongPreview::instance)
        engine.CreateObject("Preview Player").AddComponent<MidiPreviewPlayer>();
    Canvas& canvas = CreateCanvas("DashboardCanvas");
    canvas.gameObject().AddComponent<DevicePixelRatioSetter>();
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    Panel(Fill("Backdrop", root), kBackdrop, 0).raycastTarget = false;
    RectTransform& safe = Fill("SafeArea", root);
    safe.gameObject().AddComponent<SafeAreaSetter>();

    // The controller's Awake reads its widgets: it is added inactive and woken last.
    GameObject& holder = CreateUiObject("Dashboard", &root).gameObject();
    holder.SetActive(false);
    auto& c = holder.AddComponent<DashboardController>();
    s.controller = &c;
    // The profile's totals: the diamonds on the top bar, the stars on the song list's banner.
    c.totals = &holder.AddComponent<CollectibleUiController>();
    BuildTopBar(safe, s, c);
    RectTransform& body = Fill("Body", safe);
    // Makes the body 84 shorter and moves its centre down by half of that. In a safe area 800 high
    // it is 716 high, with its top 84 below the edge and its bottom still on the edge.
    body.sizeDelta = {0, -84};
    body.anchoredPosition = {0, -42};
    BuildSongsTab(body, s, c);
    BuildUserLevelsTab(body, s, c);
    BuildFreeDiamonds(root, s, c);
    DashboardController* ctl = &c;
    // s.goals is set by BuildTopBar, which therefore has to run first.
    s.goalList = &BuildGoalList(root, *s.goals);
    s.goalList->openEditor = [ctl] { ctl->OpenEditor(); };
    // Awake runs here, and its SetTabMode hides one of the two tabs, so both must be built by now.
    holder.SetActive(true);
    return s;
}

void RegisterGameScenes(Engine& engine, ShellScenes builders) {
    // Defaults go in just where nothing was set, so a caller can supply its own builder for a
    // scene or for the online tab.
    if (!DashboardController::userLevelsBuilder)
        DashboardController::userLevelsBuilder = [](RectTransform& tab) { BuildOnlineTab(tab); };
    if (!builders.dashboard)
        builders.dashboard = [](Engine& e) { BuildDashboardScene(e); };
    // The play request is read when the scene is built, not now, so each run gets the level chosen
    // at that time.
    if (!builders.home)
        builders.home = [](Engine& e) { BuildPlayScene(e, SceneController::CurrentPlayRequest()); };
    // The play scene's themes button opens the theme list.
    builders.home = [home = std::move(builders.home)](Engine& e) {
        // The wrapped builder, whether the caller's or the default, runs first because the HUD
        // looked up next is part of what it builds. Without a HUD or its canvas there is nothing
        // to attach the lists to.
        home(e);
        PlayHud* hud = e.FindComponent<PlayHud>();
        if (!hud || !hud->canvas)
            return;
        RectTransform& root = RectTransform::Of(hud->canvas->gameObject());
        if (hud->themes)
            BuildThemeList(root, *hud->themes).gameObject().AddComponent<BannerHider>();
        // Checked at each build of the play scene. With goals off there is no progress screen, so
        // nothing listens for star rises either.
        if (RemoteConfig::GOALS()) {
            ProgressScreenController& progress = BuildProgressScreen(root);
            if (progress.panel)
                progress.panel->gameObject().AddComponent<BannerHider>();
            WatchStarRise(progress);
        }
    };
    // The builders are moved away here, so the defaults and the wrapper above have to be in place
    // before this call.
    RegisterShellScenes(engine, std::move(builders));
    InstallServices(engine);
}

}  // namespace zv

/*
 * Builds and runs the section for online levels: a search row, three tab buttons and one list for
 * each tab. BuildOnlineTab creates the objects, wires their events and ends with ShowSection,
 * which leaves one list active. A list asks LevelService for its levels when it starts, keeps them
 * in Data and serves as the list view's adapter, creating rows and binding them to levels by
 * index. A row's button and the search field meet in LevelService::SearchLevelId, which reads the
 * level again by code and opens it. Subscriptions are kept on the objects they belong to.
 */
#include "online/user_levels.h"

#include "core/user_settings.h"
#include "online/level_service.h"
#include "online/online_widgets.h"
#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"

namespace zv {
namespace {

using online_ui::kAccent;
using online_ui::kInk;
using online_ui::kMuted;
const Color kTabOn = Color::FromHex("#FFD35C");

// A box under `parent` anchored at its top-left corner.
RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 at, Vec2 size) {
    return online_ui::Anchored(name, parent, {0, 1}, at, size);
}

Button& TextButton(RectTransform& rt, const std::string& caption, Color face, Color ink) {
    return online_ui::CaptionButton(rt, caption, face, ink, 20, 14);
}

const std::vector<Color>& RowColors() {
    static const std::vector<Color> colors = {Color::FromHex("#FFFFFF"), Color::FromHex("#EEF1FF")};
    return colors;
}

}  // namespace

// --- rows

void UserLevelButtonController::Show(const LevelInfo& level, Color backgroundColor) {
    // Play needs the code later, so the row keeps its own copy. Show can run again on the same
    // row, which is why each panel below is set on or off outright and nothing stays from the
    // level before.
    level_ = level;
    if (background)
        background->color = backgroundColor;
    if (idText)
        idText->text = level.id;
    if (songName)
        songName->text = level.name;
    if (artistName)
        artistName->text = level.artist;
    if (playCountPanel)
        playCountPanel->SetActive(level.playCount > 0);
    if (playCount)
        playCount->text = FormatMessage(kPlaysFormat, std::to_string(level.playCount));
    if (creatorPanel)
        creatorPanel->SetActive(!level.creator.empty());
    if (creatorName)
        creatorName->text = level.creator;
    // A profile set on the row takes precedence over the process-wide settings.
    const UserSettingsData& p = profile ? *profile : UserSettings::Instance();
    // Levels already opened are drawn at kOpenedAlpha. The lookup is by exact id, against the
    // codes that SearchLevelId stores.
    if (rootCanvasGroup)
        rootCanvasGroup->alpha = p.lastPlayedUserSongIds.count(level.id) ? kOpenedAlpha : 1.f;
    std::string mode;
    // The badge needs a mode other than the default, an installed shell and a title from it. If
    // one is lacking, mode stays empty and the badge is hidden below.
    if (level.mode != LevelMode::Default && LevelService::Instance().shell)
        mode = LevelService::Instance().shell->ModeTitle(level.mode);
    if (levelModeButton)
        levelModeButton->SetActive(!mode.empty());
    if (levelModeText)
        levelModeText->text = mode;
}

void UserLevelButtonController::Play() {
    if (OnlineShell* shell = LevelService::Instance().shell)
        shell->PlaySongSelect();
    // The list's copy has no song: the level is read again by code, which counts the play.
    (void)LevelService::Instance().SearchLevelId(level_.id);
}

// --- one tab's list

void UserLevelsListAdapter::Start() {
    // OnEnable tests this flag, so an enable that comes before Start does not begin a second fetch
    // beside this one.
    started_ = true;
    StartRoutine(RetrieveDataAndUpdate());
}

// Fetches again only when the last attempt failed or never finished. A list that arrived, even an
// empty one, is left as it is when its tab is shown again.
void UserLevelsListAdapter::OnEnable() {
    // Hiding the tab stopped a fetch in flight; a list that never arrived is asked again.
    if (started_ && (!loaded_ || failed_))
        StartRoutine(RetrieveDataAndUpdate());
}

Routine UserLevelsListAdapter::RetrieveDataAndUpdate() {
    if (loading)
        loading->SetActive(true);
    if (note)
        note->gameObject().SetActive(false);
    Task<std::vector<LevelInfo>> request = LevelService::Instance().RequestUserLevels(type);
    std::vector<LevelInfo> levels = co_await request;
    if (loading)
        loading->SetActive(false);
    Data = std::move(levels);
    // Set after a failed request as well; it only says that an answer came back. failed_ below
    // holds whether that answer was usable.
    loaded_ = true;
    // Only a fetched list is cached, an empty one too.
    failed_ = !LevelService::Instance().userListCache->count(type);
    if (note) {
        // The text is chosen between failure and a list that is really empty, but the note appears
        // only when there are no rows to show.
        note->text = failed_ ? kFailedNote : kEmptyNote;
        note->gameObject().SetActive(Data.empty());
    }
    if (list) {
        list->SetAdapter(this);
        // Comes after Data has been replaced, so the rows are rebuilt from the new levels and not
        // from the old ones.
        list->ResetItems();
    }
}

// Null when there is no list view, when the view has no row for this index, or when the row lacks
// the controller.
UserLevelButtonController* UserLevelsListAdapter::RowAt(int index) const {
    RectTransform* row = list ? list->GetRow(index) : nullptr;
    return row ? row->gameObject().GetComponent<UserLevelButtonController>() : nullptr;
}

// Builds a row without level data and ignores the index, so any row can show any level; BindRow
// fills it in.
RectTransform& UserLevelsListAdapter::CreateRow(int, RectTransform& content) {
    RectTransform& row = CreateUiObject("Level Row", &content);
    row.anchorMin = {0.5f, 1};
    row.anchorMax = {0.5f, 1};
    row.pivot = {0.5f, 1};
    row.sizeDelta = {kRowWidth, kRowHeight - 10};
    auto& c = row.gameObject().AddComponent<UserLevelButtonController>();
    c.rootCanvasGroup = &row.gameObject().AddComponent<CanvasGroup>();
    c.background = &row.gameObject().AddComponent<Image>();
    c.background->cornerRadius = 18;

    const float w = kRowWidth;
    // The columns are measured from the row width w. Song and artist start at 24 and are w - 220
    // wide, so they end at w - 196, just before the play count at w - 190.
    c.songName = &Label(Box("Song", row, {24, -12}, {w - 220, 34}), "", 24, kInk, true,
                        TextAnchor::MiddleLeft);
    c.artistName = &Label(Box("Artist", row, {24, -46}, {w - 220, 24}), "", 17, kMuted, false,
                          TextAnchor::MiddleLeft);
    c.idText = &Label(Box("Code", row, {24, -76}, {150, 24}), "", 16, kAccent, true,
                      TextAnchor::MiddleLeft);
    // Starts after the code, which ends at 174, and runs to 180 + (w - 380) = w - 200, short of
    // the mode badge at w - 190.
    RectTransform& creator = Box("Creator Panel", row, {180, -76}, {w - 380, 24});
    c.creatorPanel = &creator.gameObject();
    c.creatorName = &Label(creator, "", 16, kMuted, false, TextAnchor::MiddleLeft);
    RectTransform& plays = Box("Play Count Panel", row, {w - 190, -14}, {90, 28});
    c.playCountPanel = &plays.gameObject();
    c.playCount = &Label(plays, "", 15, kMuted, true, TextAnchor::MiddleRight);
    RectTransform& mode = Box("Mode Badge", row, {w - 190, -70}, {90, 28});
    Image& badge = mode.gameObject().AddComponent<Image>();
    badge.color = Color::FromHex("#DDE3FF");
    badge.cornerRadius = 10;
    badge.raycastTarget = false;
    c.levelModeButton = &mode.gameObject();
    RectTransform& modeText = CreateUiObject("Mode", &mode);
    modeText.Stretch();
    c.levelModeText = &Label(modeText, "", 13, kInk, true, TextAnchor::MiddleCenter);

    // Begins at w - 88, clear of the count and badge that end at w - 100, and ends at w - 24,
    // which matches the left margin.
    RectTransform& play = Box("Play", row, {w - 88, -24}, {64, 60});
    c.playButton = &TextButton(play, "PLAY", kAccent, Color::White());
    UserLevelButtonController* target = &c;
    // The subscription sits on the row itself, so the raw pointer in the handler belongs to the
    // same object as the bag that keeps the handler alive.
    auto& bindings = row.gameObject().AddComponent<online_ui::Bindings>();
    bindings.bag += c.playButton->onClick.Subscribe([target] { target->Play(); });
    return row;
}

void UserLevelsListAdapter::BindRow(RectTransform& row, int index) {
    auto* c = row.gameObject().GetComponent<UserLevelButtonController>();
    // An index outside Data leaves the row unchanged instead of reading past the end.
    if (!c || index < 0 || size_t(index) >= Data.size())
        return;
    // The colours repeat down the list: with the two default ones, rows 0, 2 and 4 are white and
    // rows 1 and 3 tinted. Falling back when backgrounds is empty also keeps the modulo below from
    // dividing by zero.
    const std::vector<Color>& colors = backgrounds.empty() ? RowColors() : backgrounds;
    c->Show(Data[size_t(index)], colors[size_t(index) % colors.size()]);
}

// --- tabs

void UserSongListController::Awake() {
    Instance = this;
}

void UserSongListController::OnDestroy() {
    // Only the current instance clears the pointer, so destroying an older controller does not
    // erase a newer one that has replaced it.
    if (Instance == this)
        Instance = nullptr;
}

void UserSongListController::OnEnable() {
    // No container is set until BuildOnlineTab has wired the lists. Running ShowSection before
    // that would use up its first-time setup with nothing to switch.
    if (newContainer)
        ShowSection();
}

void UserSongListController::ShowSection() {
    // The first time every tab is switched off and the remembered one on.
    if (!shownOnce_) {
        // The first showing cannot go through SetType, which returns early when the remembered tab
        // equals _type and would then leave the tabs in their initial state.
        shownOnce_ = true;
        for (UserListType t : {UserListType::New, UserListType::Trending, UserListType::OurPicks})
            ShowTab(t, false);
        _type = LastSelectedUserListType;
        ShowTab(_type, true);
        return;
    }
    SetType(LastSelectedUserListType);
}

// A type other than New or Trending is treated as Picks. Only the highlight's alpha changes, so
// its colour survives being switched off.
void UserSongListController::ShowTab(UserListType type, bool on) {
    Image* bg = type == UserListType::New        ? newBg
                : type == UserListType::Trending ? trendingBg
                                                 : picksBg;
    GameObject* list = type == UserListType::New        ? newContainer
                       : type == UserListType::Trending ? trendingContainer
                                                        : picksContainer;
    if (bg)
        bg->color.a = on ? 1.f : 0.f;
    if (list)
        list->SetActive(on);
}

void UserSongListController::SetType(UserListType type) {
    if (type == _type)
        return;
    // _type must still name the old tab here. Going from New to Trending hides New, shows Trending
    // and only then records the change.
    ShowTab(_type, false);
    ShowTab(type, true);
    _type = type;
    LastSelectedUserListType = type;
}

// --- search

void LevelSearchController::SearchLevelIdWrap() {
    // A missing field gives an empty code, which LevelService::Read answers by asking the player
    // for a level ID.
    SearchCode(levelSearchTextField ? levelSearchTextField->text() : std::string());
}

// The code may carry blanks or lower-case letters, as Read normalises it.
void LevelSearchController::SearchCode(const std::string& code) {
    (void)LevelService::Instance().SearchLevelId(code);
}

// --- the section

OnlineTab BuildOnlineTab(RectTransform& parent) {
    OnlineTab tab;
    RectTransform& root = CreateUiObject("Online Levels", &parent);
    root.Stretch();
    tab.root = &root.gameObject();
    // Holds the search and tab subscriptions. Their handlers keep raw pointers to components on
    // this same root, so bag and targets belong to one object.
    auto& bindings = root.gameObject().AddComponent<online_ui::Bindings>();

    // The search row: a code field and its button.
    RectTransform& searchRow = CreateUiObject("Search", &root);
    searchRow.anchorMin = {0.5f, 1};
    searchRow.anchorMax = {0.5f, 1};
    searchRow.pivot = {0.5f, 1};
    searchRow.sizeDelta = {UserLevelsListAdapter::kRowWidth, 56};
    RectTransform& field =
        Box("Code Field", searchRow, {0, 0}, {UserLevelsListAdapter::kRowWidth - 150, 56});
    Image& fieldBg = field.gameObject().AddComponent<Image>();
    fieldBg.color = Color::White();
    fieldBg.cornerRadius = 14;
    RectTransform& fieldText = CreateUiObject("Text", &field);
    fieldText.Stretch();
    // On a stretched box a negative size is an inset: the text is 32 narrower than the field. The
    // placeholder uses the same inset so that both line up.
    fieldText.sizeDelta = {-32, 0};
    RectTransform& hint = CreateUiObject("Placeholder", &field);
    hint.Stretch();
    hint.sizeDelta = {-32, 0};
    InputField& input = field.gameObject().AddComponent<InputField>();
    input.textComponent = &Label(fieldText, "", 22, kInk, true, TextAnchor::MiddleLeft);
    input.placeholder = &Label(hint, "Level code", 22, kMuted, false, TextAnchor::MiddleLeft);
    // 16 + 8 = 24 characters. The surplus is harmless because the blanks are trimmed before the
    // code is sent.
    input.characterLimit = int(LevelService::kMaxLevelId) + 8;  // room for blanks around it
    // Starts at the row width less 136 and is 136 wide, so it ends at the row's right edge. The
    // field stops at the width less 150, which leaves a gap of 14.
    RectTransform& go =
        Box("Search Button", searchRow, {UserLevelsListAdapter::kRowWidth - 136, 0}, {136, 56});
    tab.searchButton = &TextButton(go, "SEARCH", kAccent, Color::White());
    tab.search = &root.gameObject().AddComponent<LevelSearchController>();
    tab.search->levelSearchTextField = &input;
    LevelSearchController* search = tab.search;
    bindings.bag += tab.searchButton->onClick.Subscribe([search] { search->SearchLevelIdWrap(); });
    // The submitted text is ignored because SearchLevelIdWrap reads the field itself, so the key
    // and the button take the same path.
    bindings.bag +=
        input.onSubmit.Subscribe([search](const std::string&) { search->SearchLevelIdWrap(); });

    // The tab buttons; the highlight behind each is its tab's "on" look.
    RectTransform& tabRow = CreateUiObject("Tabs", &root);
    tabRow.anchorMin = {0.5f, 1};
    tabRow.anchorMax = {0.5f, 1};
    tabRow.pivot = {0.5f, 1};
    tabRow.anchoredPosition = {0, -70};
    tabRow.sizeDelta = {UserLevelsListAdapter::kRowWidth, 52};
    auto& tabs = root.gameObject().AddComponent<UserSongListController>();
    tab.tabs = &tabs;
    const char* names[3] = {"NEW", "TRENDING", "PICKS"};
    const float tabWidth = UserLevelsListAdapter::kRowWidth / 3;
    for (int t = 0; t < 3; ++t) {
        // Each tab takes a third of the row and gives up 8 of it as the gap to the next.
        RectTransform& b = Box(names[t], tabRow, {float(t) * tabWidth, 0}, {tabWidth - 8, 52});
        RectTransform& glow = CreateUiObject("Highlight", &b);
        glow.Stretch();
        Image& highlight = glow.gameObject().AddComponent<Image>();
        highlight.color = kTabOn;
        highlight.cornerRadius = 14;
        // The highlight covers the whole button, so it must not take the pointer hits meant for
        // the button.
        highlight.raycastTarget = false;
        Button& button = TextButton(b, names[t], Color::FromHex("#FFFFFF30"), kInk);
        tabs.tabButtons[size_t(t)] = &button;
        (t == 0 ? tabs.newBg : t == 1 ? tabs.trendingBg : tabs.picksBg) = &highlight;
        // The loop index doubles as the enum value, so New, Trending and OurPicks have to be 0, 1
        // and 2, in the order of names and of the choices above.
        const UserListType type = UserListType(t);
        UserSongListController* owner = &tabs;
        bindings.bag += button.onClick.Subscribe([owner, type] { owner->SetType(type); });
    }

    // One list per tab, stacked; only the shown tab's is active.
    for (int t = 0; t < 3; ++t) {
        RectTransform& area = CreateUiObject(std::string(names[t]) + " List", &root);
        // As wide as a row: the list view stretches its rows across its width.
        area.anchorMin = {0.5f, 0};
        area.anchorMax = {0.5f, 1};
        // The list is 140 shorter than the root and shifted down by 70, so the space is cut from
        // the top. The tab row there ends at 70 + 52 = 122.
        area.sizeDelta = {UserLevelsListAdapter::kRowWidth, -140};
        area.anchoredPosition = {0, -70};
        Image& hit = area.gameObject().AddComponent<Image>();
        // Fully transparent: the image gives the list area a surface without drawing over what
        // lies behind it.
        hit.color = Color(0, 0, 0, 0);
        RectTransform& spinner = CreateUiObject("Loading", &area);
        spinner.anchorMin = spinner.anchorMax = {0.5f, 1};
        spinner.pivot = {0.5f, 1};
        spinner.anchoredPosition = {0, -20};
        spinner.sizeDelta = {300, 40};
        Label(spinner, "Loading...", 22, Color::White(), false, TextAnchor::MiddleCenter);
        RectTransform& why = CreateUiObject("Note", &area);
        why.anchorMin = why.anchorMax = {0.5f, 1};
        why.pivot = {0.5f, 1};
        why.anchoredPosition = {0, -20};
        why.sizeDelta = {UserLevelsListAdapter::kRowWidth, 60};
        Text& noteText = Label(why, "", 20, Color::White(), false, TextAnchor::MiddleCenter);
        // Stays hidden until the adapter's first answer decides whether a note is needed and which
        // one.
        why.gameObject().SetActive(false);
        ListView& list = area.gameObject().AddComponent<ListView>();
        list.spacing = 0;
        list.paddingStart = 6;
        auto& adapter = area.gameObject().AddComponent<UserLevelsListAdapter>();
        adapter.type = UserListType(t);
        adapter.list = &list;
        adapter.loading = &spinner.gameObject();
        adapter.note = &noteText;
        tabs.lists[size_t(t)] = &adapter;
        (t == 0   ? tabs.newContainer
         : t == 1 ? tabs.trendingContainer
                  : tabs.picksContainer) = &area.gameObject();
    }
    // Has to come after both loops: the first call switches all three tabs, and it does its full
    // setup only once, so highlights and containers must already be assigned.
    tabs.ShowSection();
    return tab;
}

}  // namespace zv

// The dashboard scene run headless through the shell's navigator: the preview song of the
// visit, the editor button, the filters and the search, the section bar's analytics, the
// sticky bar, the free-diamonds offer, the keys and the wheel, and a tap on a song row taking
// the song's way forward.
#include "dashboard/dashboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalogue/level_button.h"
#include "catalogue/settings_controller.h"
#include "catalogue/song_loader.h"
#include "dashboard/goals.h"
#include "dashboard/song_list.h"
#include "dashboard/song_row.h"
#include "editor/file_list.h"
#include "editor/level_editor_controller.h"
#include "platform/engine/time.h"
#include "platform/services/ad_measurement.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "shell/animated_panel.h"
#include "shell/dialogs.h"
#include "tests/shell/shell_fixture.h"

namespace zv {
namespace {

// Stands in for the song preview without playing sound. It keeps its own copy of the last song and
// announces it, so code listening for the change behaves as it would with a real preview.
class RecordingPreview : public SongPreview {
  public:
    const LevelInfo* CurrentSong() const override { return song ? &*song : nullptr; }
    void SetSong(const LevelInfo& s) override {
        song = s;
        playing = true;
        // Listeners get a pointer to the stored copy, not to the argument, so it stays valid after
        // SetSong() returns.
        onSongSet.Invoke(&*song);
    }
    void Pause() override { playing = false; }
    void Resume() override { playing = true; }
    bool Playing() const override { return playing; }
    std::optional<LevelInfo> song;
    bool playing = false;
};

// Records which reward was asked for and plays nothing. A test finishes the video itself by
// invoking onSuccess, which lets it check the state in between.
class RecordingVideos : public RewardedVideos {
  public:
    void Show(AdRewardMode mode, const std::string&) override { shown.push_back(mode); }
    std::vector<AdRewardMode> shown;
};

// Adds a fixed six-song catalogue and a way to open the dashboard to the Shell fixture. A test may
// change `catalogue` before Open(), and may call Open() again to stand for a later visit.
class Dashboard : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        services::AdMeasurement::Instance().canUploadNetworkData(true);  // events are written
        // Starts from an empty list, so positions and ids are exactly those of the songs below.
        catalogue.clear();
        struct Song {
            const char* name;
            const char* artist;
            MusicSection genres;
            LevelDifficulty hardness;
            LevelMode mode;
            bool isNew;
        };
        const Song songs[] = {
            {"Moonlight Walk", "Ludwig Page", MusicSection::Classical, LevelDifficulty::Easy,
             LevelMode::Default, false},
            {"Neon Skies", "The Pixels", MusicSection::Pop | MusicSection::Edm,
             LevelDifficulty::Medium, LevelMode::PianoTiles, true},
            {"Castle Theme", "Eight Bit", MusicSection::Game | MusicSection::Retro,
             LevelDifficulty::Hard, LevelMode::Default, false},
            {"Summer Pop", "The Pixels", MusicSection::Pop, LevelDifficulty::Insane,
             LevelMode::Default, true},
            {"Hero March", "Film Band", MusicSection::MovieAndSeries, LevelDifficulty::Medium,
             LevelMode::Default, false},
            {"Frozen Lake", "Ludwig Page", MusicSection::Classical, LevelDifficulty::Easy,
             LevelMode::Default, false},
        };
        int i = 0;
        for (const Song& s : songs) {
            LevelInfo l;
            l.name = s.name;
            l.artist = s.artist;
            // The ids follow the array order, "song-0" to "song-5", and the tests name songs by
            // these positions. Inserting a song in the middle would shift them.
            l.localId = "song-" + std::to_string(i++);
            l.genres = s.genres;
            l.hardness = s.hardness;
            l.mode = s.mode;
            l.isNew = s.isNew;
            // Every song costs 50 diamonds; the unlocking test sets balances just around this
            // price.
            l.scaledDiamondsToUnlock = 50;
            catalogue.push_back(l);
        }
        // Makes song-0 the one that opens without unlocking.
        catalogue[0].rewarded = false;
    }
    void TearDown() override {
        // The engine goes first, while the statics and services its scene objects may use are
        // still there. The base fixture, set up first, is torn down last.
        engine.reset();
        tween::KillAll();
        DashboardController::ResetStatics();
        SongLoader::Reset();
        // The preview is a local of the test that set it, so the pointer must not reach the next
        // test.
        SongPreview::instance = nullptr;
        Shell::TearDown();
    }

    // The game showing the dashboard, with `profile` applied to the stored profile first.
    void Open(const std::function<void(UserSettings&)>& profile = {}) {
        // The profile goes through Save(), as it would between two visits. An ASSERT in this
        // function leaves only Open(), not the test that called it.
        if (profile) {
            profile(UserSettings::Instance());
            ASSERT_TRUE(UserSettings::Instance().Save());
        }
        // The catalogue is handed over before the scene is built, so later changes to `catalogue`
        // show only after another Open().
        LevelGroupController::levelGroup.levelInfos = catalogue;
        // The old engine is destroyed before the new one is made; assigning directly would have
        // both alive at once.
        engine.reset();
        // Every frame lasts 1/60 of a second, so frame counts in the tests are times: 30 frames
        // are half a second.
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 5);
        Screen::Set(1280, 720, 96);
        ShellScenes builders;
        // The bootstrap scene is left empty and the home scene only counts its builds, so a test
        // can follow a song to its scene without running the game.
        builders.bootstrap = [](Engine&) {};
        builders.home = [this](Engine&) { ++homeBuilds; };
        builders.dashboard = [this](Engine& e) { ui = BuildDashboardScene(e); };
        RegisterGameScenes(*engine, builders);
        // Replaced before the dashboard loads, so the buttons of this visit reach the recorder.
        SongLoader::services.videos = &videos;
        engine->LoadScene(scenes::kDashboard);
        engine->RunFrames(3);
        scenes = SceneController::instance();
        // `ui` is filled in by the dashboard builder, so this also confirms that the scene was
        // built.
        ASSERT_NE(ui.controller, nullptr);
        // The video buttons take presses once the house ads have a video ready.
        ASSERT_TRUE(engine->RunUntil(
            [] { return services::AdMediation::Instance().IsRewardedAvailable(); }, 3 * 60));
    }

    // Lists the songs the adapter holds after filtering, including those scrolled out of view.
    std::vector<std::string> Shown() const {
        std::vector<std::string> ids;
        for (const LevelInfo& l : ui.adapter->songs())
            ids.push_back(l.localId);
        return ids;
    }
    // Design events recorded so far, as "name" or "name:value" of their first field.
    std::vector<std::string> Events(const std::string& name) {
        services::Analytics::Reset();  // closes the files
        // The file is read from its start on each call, so the result covers all visits of the
        // test so far. Matching lines are returned whole, and the quotes around the name keep
        // longer names from matching.
        std::ifstream in(*dir / "analytics-progression.jsonl");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"" + name + "\"") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // A null object counts as inactive, and so does one whose parent is switched off.
    bool Active(GameObject* o) const { return o && o->activeInHierarchy(); }

    DashboardScene ui;
    RecordingVideos videos;
};

// Two rules pick the preview. A stored last song wins; without one, the first song that has no
// score is taken, which is song-1 once song-0 has 120 points.
TEST_F(Dashboard, TheVisitPreviewsTheLastSongOrANewPlayersFirstUnscoredOne) {
    RecordingPreview preview;
    SongPreview::instance = &preview;
    Open([](UserSettings& p) { p.levelScorePairs["song-0"] = 120; });
    ASSERT_TRUE(preview.song);
    EXPECT_EQ(preview.song->localId, "song-1");
    EXPECT_EQ(DashboardController::LastPlayedSong->localId, "song-1");

    // Clears what the controller kept from the first visit, so song-4 has to come from the stored
    // profile.
    DashboardController::ResetStatics();
    Open([](UserSettings& p) { p.lastPlayedSongId = "song-4"; });
    EXPECT_EQ(preview.song->localId, "song-4");
}

// Whether the goal is in the map decides, not the value stored for it: an entry holding false
// still shows the button.
TEST_F(Dashboard, TheEditorButtonFollowsTheClaimEntryWhateverItsValue) {
    Open();
    EXPECT_FALSE(Active(&ui.editor->gameObject()));
    Open([](UserSettings& p) { p.claimedGoals[GoalType::LevelEditor] = false; });
    EXPECT_TRUE(Active(&ui.editor->gameObject()));
    // The gear opens the settings screen.
    ui.settings->Press();
    EXPECT_NE(OpenedSettingsScreen(), nullptr);
}

TEST_F(Dashboard, TheEditorButtonOpensTheEditorOnItsFileList) {
    // A level left behind by an earlier preview is not reopened from the dashboard.
    LevelInfo stale;
    stale.name = "Left Behind";
    editor::LevelEditorController::externalLevelInfo = stale;
    Open([](UserSettings& p) { p.claimedGoals[GoalType::LevelEditor] = true; });
    ui.editor->Press();
    // Allows up to 240 frames, four seconds, for the scene change and stops as soon as the editor
    // is active.
    for (int i = 0; i < 240 && engine->activeScene() != scenes::kLevelEditor; ++i)
        engine->RunFrames(1);
    ASSERT_EQ(engine->activeScene(), scenes::kLevelEditor);
    engine->RunFrames(3);
    editor::LevelEditorController* e = editor::LevelEditorController::instance;
    ASSERT_NE(e, nullptr);
    // The level set before opening must be gone by now, so the editor starts with no level and
    // shows its file list.
    EXPECT_FALSE(e->HasLevel());
    auto* files = engine->FindComponent<editor::FileListController>();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->shown());
}

// Sections draw on different data: genres are bit flags, so song-1 counts as Pop although it is
// also Edm, while Insane comes from the difficulty and New from its own flag. Modded matches
// song-1, the only one outside the default mode.
TEST_F(Dashboard, EverySectionFiltersTheCatalogueInOrder) {
    // Three stars finish a song and two do not, so song-2 lands in Finished and song-3 stays in
    // Unfinished.
    Open([](UserSettings& p) {
        p.levelStarPairs["song-2"] = 3;
        p.levelStarPairs["song-3"] = 2;
    });
    using V = std::vector<std::string>;
    struct Case {
        MusicSection section;
        V ids;
    } cases[] = {
        {MusicSection::All, {"song-0", "song-1", "song-2", "song-3", "song-4", "song-5"}},
        {MusicSection::Pop, {"song-1", "song-3"}},
        {MusicSection::Classical, {"song-0", "song-5"}},
        {MusicSection::Retro, {"song-2"}},
        {MusicSection::Insane, {"song-3"}},
        {MusicSection::Finished, {"song-2"}},
        {MusicSection::Unfinished, {"song-0", "song-1", "song-3", "song-4", "song-5"}},
        {MusicSection::New, {"song-1", "song-3"}},
        {MusicSection::Modded, {"song-1"}},
        {MusicSection::Favorites, {}},
    };
    for (const Case& c : cases) {
        ui.renderer->FilterBySection(c.section);
        EXPECT_EQ(Shown(), c.ids) << SectionName(c.section);
    }
}

TEST_F(Dashboard, SearchMatchesTitleOrArtistAndBlankTextRestoresTheList) {
    Open();
    // Only song-2 is in this section, so finding the two Ludwig Page songs shows that a search
    // ignores the chosen section.
    ui.renderer->FilterBySection(MusicSection::Game);
    ui.search->SetText("ludwig");  // across sections, any case
    EXPECT_EQ(Shown(), (std::vector<std::string>{"song-0", "song-5"}));
    ui.search->SetText("NEON");
    EXPECT_EQ(Shown(), std::vector<std::string>{"song-1"});
    ui.search->SetText("  ");
    // Clearing the search brings back all six songs, not the single one of the Game section chosen
    // before.
    EXPECT_EQ(Shown().size(), catalogue.size());
    ui.search->SetText("no such song");
    EXPECT_TRUE(Shown().empty());
}

// Pressing a cell filters the list, remembers the section and reports the genre, but All is not a
// genre and sends no event.
TEST_F(Dashboard, ASectionCellFiltersAndOnlyGenresSendTheirName) {
    Open();
    engine->RunFrames(2);
    Button* pop = ui.sections->CellButton(MusicSection::Pop);
    Button* all = ui.sections->CellButton(MusicSection::All);
    ASSERT_TRUE(pop && all);
    all->Press();
    EXPECT_EQ(DashboardController::LastSelectedSongSection, MusicSection::All);
    EXPECT_TRUE(Events("music_genre_click").empty());
    pop->Press();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"song-1", "song-3"}));
    EXPECT_EQ(DashboardController::LastSelectedSongSection, MusicSection::Pop);
    std::vector<std::string> sent = Events("music_genre_click");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("\"Pop\""), std::string::npos) << sent[0];
    engine->RunFrames(30);
    // The chosen cell carries the indicator; the section is kept for the next visit.
    for (const ListView::Row& r : ui.sections->list().VisibleRows()) {
        auto* h = r.rect->gameObject().GetComponent<MyListItemViewsHolder>();
        EXPECT_EQ(h->activeIndicator->activeSelf(), h->model.section == MusicSection::Pop);
    }
    // The scene is rebuilt from nothing here, so the Pop filter can only come from the remembered
    // section.
    Open();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"song-1", "song-3"}));
}

// A song's colour must not depend on its row. Song-3 is fourth in the full list, second under Pop
// and New, and first under Insane, so a colour chosen by row would change as the filter does.
TEST_F(Dashboard, ASongKeepsItsBackgroundUnderEveryFilter) {
    Open();
    engine->RunFrames(2);
    // Only rows on screen have a view to read, so a song outside the view gives no colour.
    auto backgroundOf = [&](const std::string& id) -> std::optional<Color> {
        for (const ListView::Row& r : ui.adapter->list().VisibleRows())
            if (auto* b = r.rect->gameObject().GetComponent<LevelButtonControllerNew>())
                if (b->levelInfo() && b->levelInfo()->localId == id)
                    return b->background->color;
        return std::nullopt;
    };
    // Skips the static rows at the top, so that the song rows are on screen when the first colour
    // is read.
    ui.adapter->list().JumpTo(ui.adapter->headerCount());
    engine->RunFrames(2);
    const std::optional<Color> before = backgroundOf("song-3");
    ASSERT_TRUE(before);
    for (MusicSection s : {MusicSection::Pop, MusicSection::Insane, MusicSection::New}) {
        ui.renderer->FilterBySection(s);
        engine->RunFrames(40);
        EXPECT_EQ(backgroundOf("song-3"), before) << SectionName(s);
    }
    // Another song has to differ, or one colour shared by every row would satisfy the loop.
    EXPECT_NE(backgroundOf("song-1"), before);
}

TEST_F(Dashboard, TheSectionBarStaysPinnedWhileItsRowScrollsAway) {
    // Brings the list to 36 songs, long enough to scroll well past the top. The modulo keeps
    // copying from the first six while the vector grows.
    for (int i = 0; i < 30; ++i) {
        LevelInfo l = catalogue[size_t(i % 6)];
        l.localId = "more-" + std::to_string(i);
        catalogue.push_back(l);
    }
    Open();
    ListView& list = ui.adapter->list();
    RectTransform* bar = ui.adapter->stickyHeader();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(ui.adapter->stickyPinned());
    const float listTop = RectTransform::Of(list.gameObject()).screenRect().yMax();

    // Row 1 is the bar's own place in the list. Once it has scrolled out of view, the bar has to
    // be active with its top edge on the list's top edge, both shortly after pinning and far down.
    for (float offset : {400.f, 2000.f}) {
        list.SetScrollOffset(offset);
        engine->RunFrames(2);
        EXPECT_TRUE(ui.adapter->stickyPinned()) << offset;
        EXPECT_FALSE(list.IsVisible(1)) << offset;
        EXPECT_TRUE(bar->gameObject().activeInHierarchy());
        EXPECT_NEAR(bar->screenRect().yMax(), listTop, 0.5f) << offset;
    }
    list.SetScrollOffset(0);
    engine->RunFrames(2);
    EXPECT_FALSE(ui.adapter->stickyPinned());
    // Back at the top the bar returns to its own row, so it scrolls with the list again instead of
    // staying laid over it.
    EXPECT_EQ(bar->transform().parent(), &ui.adapter->params.staticRows[1]->transform());
}

TEST_F(Dashboard, TheOfferOpensByProbabilityAndPaysItsMultipliedReward) {
    RemoteSettings(R"({"FREE_COIN_PROBABILITY": 0})");
    // The offer is drawn at random on each visit, so several visits are made to show that a
    // probability of 0 never opens it.
    for (int i = 0; i < 4; ++i) {
        Open();
        EXPECT_FALSE(Active(&ui.freeDiamonds->gameObject()));
    }
    RemoteSettings(R"({"FREE_COIN_PROBABILITY": 1})");
    Open([](UserSettings& p) { p.SetDiamonds(40); });
    ASSERT_TRUE(Active(&ui.freeDiamonds->gameObject()));
    // The amount on the label is the amount paid: 40 + 600 = 640 below.
    EXPECT_EQ(ui.freeDiamonds->diamondsText->text, "+600");

    // Nothing is paid for the press itself. The reward follows only when onSuccess arrives with
    // this offer's mode, as the Song event in between shows.
    ui.freeDiamonds->watchButton->Press();
    EXPECT_EQ(videos.shown, std::vector<AdRewardMode>{AdRewardMode::Free200Diamonds});
    videos.onSuccess.Invoke(AdRewardMode::Song);  // another listener's video
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 40);
    videos.onSuccess.Invoke(AdRewardMode::Free200Diamonds);
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 640);
    // The profile is paid at once, while the panel's closing and the counting total get a second
    // to finish.
    engine->RunFrames(60);
    EXPECT_FALSE(Active(&ui.freeDiamonds->gameObject()));
    EXPECT_EQ(ui.controller->diamondsText->text, "640");
}

TEST_F(Dashboard, KeysWalkTheRowsAndEnterOpensTheFocusedSong) {
    // Copies of the free song make 26 rows, more than fit on the screen, so End and the page keys
    // have somewhere to go.
    for (int i = 0; i < 20; ++i) {
        LevelInfo l = catalogue[0];
        l.localId = "free-" + std::to_string(i);
        l.name = "Free " + std::to_string(i);
        catalogue.push_back(l);
    }
    Open();
    // Press and release are queued together; the frames after them let the dashboard handle the
    // key before the next one.
    auto press = [&](Key k) {
        engine->input().InjectKey(k, true);
        engine->input().InjectKey(k, false);
        engine->RunFrames(2);
    };
    press(Key::Down);
    press(Key::Down);
    // The first Down only puts the focus on row 0 and the second moves it to 1.
    EXPECT_EQ(ui.keys->focused, 1);
    press(Key::End);
    EXPECT_EQ(ui.keys->focused, int(catalogue.size()) - 1);
    ListView& list = ui.adapter->list();
    // Moving the focus has to scroll the list too. List positions include the static rows, so
    // headerCount() is added to the song's index.
    EXPECT_TRUE(list.IsVisible(ui.adapter->headerCount() + ui.keys->focused));
    press(Key::PageUp);
    // End left the focus on 25, so anything below 24 shows that PageUp moves by more than one row.
    EXPECT_LT(ui.keys->focused, int(catalogue.size()) - 2);
    press(Key::Home);
    EXPECT_EQ(ui.keys->focused, 0);
    EXPECT_TRUE(ui.adapter->ButtonAt(ui.adapter->headerCount())
                    ->gameObject()
                    .GetComponent<SongRowView>()
                    ->focusFrame->activeSelf());

    // The wheel scrolls the list under the pointer.
    const float before = list.scrollOffset();
    // The wheel acts on what lies under the pointer, so the pointer is placed over the list first.
    engine->input().InjectPointer(RectTransform::Of(list.gameObject()).screenRect().center());
    engine->input().InjectScroll({0, -3});
    engine->RunFrames(2);
    EXPECT_GT(list.scrollOffset(), before);

    // The focus stayed on the first song while the wheel scrolled, so Enter opens index 0 and not
    // the row now at the top.
    press(Key::Enter);  // song 0 is free
    ASSERT_TRUE(engine->RunUntil([&] { return scenes->loading(); }, 60));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(scenes->levelIndex(), 0);
}

// One press on a row leads to different steps by the song's state: too few diamonds asks one
// question, a community song another, and an affordable song is bought and opened.
TEST_F(Dashboard, ATapOnALockedRowTakesItsUnlockPath) {
    catalogue[2].discordUnlock = true;
    Open([](UserSettings& p) { p.SetDiamonds(10); });
    engine->RunFrames(2);
    // `k` counts songs without the static rows. The row is looked up on every use instead of being
    // kept, so a rebuilt list is not read through an old pointer.
    auto rowOf = [&](int k) {
        return ui.adapter->ButtonAt(ui.adapter->headerCount() + k)
            ->gameObject()
            .GetComponent<SongRowView>();
    };
    // Short of diamonds, and the community song: each asks and opens nothing.
    for (auto [k, question] : {std::pair{1, SongLoader::kNotEnoughQuestion},
                               std::pair{2, SongLoader::kDiscordQuestion}}) {
        rowOf(k)->face->Press();
        auto* dialog = Find<ConfirmController>();
        ASSERT_NE(dialog, nullptr) << k;
        EXPECT_EQ(dialog->infoText->text, question);
        engine->RunFrames(31);
        dialog->cancelBtn->Press();
        engine->RunFrames(60);
        EXPECT_FALSE(scenes->loading());
    }
    // Both questions were cancelled, so nothing may have been unlocked.
    EXPECT_TRUE(UserSettings::Instance().unlockedSongs.empty());
    // With the price in hand the row buys the song, then opens it.
    UserSettings::Instance().SetDiamonds(50);
    engine->RunFrames(61);  // the total has counted up
    EXPECT_EQ(ui.controller->diamondsText->text, "50");
    EXPECT_TRUE(rowOf(1)->button->lockedObject->activeSelf());
    rowOf(1)->face->Press();
    // 50 diamonds cover the price of 50 exactly. The profile drops to 0 at once, while the label
    // is still counting down.
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 0);
    engine->RunFrames(20);  // and counts down, while the song opens
    EXPECT_LT(std::stoi(ui.controller->diamondsText->text), 50);
    ASSERT_TRUE(engine->RunUntil([&] { return scenes->loading(); }, 120));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    // The opened level is identified by its place in the catalogue, 1 for song-1.
    EXPECT_EQ(scenes->levelIndex(), 1);
    EXPECT_EQ(UserSettings::Instance().unlockedSongs, std::vector<std::string>{"song-1"});
}

// The chosen tab is remembered outside the scene, so a second visit opens on the tab left by the
// first.
TEST_F(Dashboard, TheTabsSwapTheirContentAndTheChoiceOutlivesTheVisit) {
    Open();
    EXPECT_TRUE(Active(ui.controller->levels));
    ui.userLevelsTab->Press();
    EXPECT_FALSE(Active(ui.controller->levels));
    EXPECT_TRUE(Active(ui.controller->userLevels));
    EXPECT_EQ(ui.controller->userLevelsButton->color, ui.controller->onColor);
    EXPECT_EQ(ui.controller->levelsButton->color, ui.controller->offColor);
    Open();
    EXPECT_TRUE(Active(ui.controller->userLevels));
    ui.levelsTab->Press();
    EXPECT_TRUE(Active(ui.controller->levels));
    EXPECT_EQ(Shown().size(), catalogue.size());
    std::vector<std::string> tabs = Events("dashboard_tab_click");
    // In order they are the first visit, the press on user levels, the second visit reopening that
    // tab, and the press back to the song list.
    ASSERT_EQ(tabs.size(), 4u);  // each visit applies the remembered tab
    EXPECT_NE(tabs[1].find("user_levels"), std::string::npos);
    EXPECT_NE(tabs[2].find("user_levels"), std::string::npos);
    EXPECT_NE(tabs[3].find("song_list"), std::string::npos);
    // A value outside the enum is refused instead of leaving both tabs hidden.
    EXPECT_THROW(ui.controller->SetTabMode(DashboardTabMode(7)), std::invalid_argument);
}

TEST_F(Dashboard, ARotatedSliceStartsAtItsOffsetAndKeepsTheRememberedSection) {
    Open();
    ui.renderer->start = 4;
    ui.renderer->length = 3;
    ui.renderer->RenderSongList();
    // Reading starts at index 4 and wraps after the last song: 4, 5, then 0.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"song-4", "song-5", "song-0"}));
    DashboardController::LastSelectedSongSection = MusicSection::Classical;
    ui.renderer->RenderSongList();
    // The order still comes from starting at index 4, so song-5 precedes song-0 although it comes
    // later in the catalogue.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"song-5", "song-0"}));
    ui.renderer->length = 1;
    ui.renderer->RenderSongList();
    // The length limits the songs that match, not those looked at. Cutting to one song first would
    // leave song-4, which is not Classical, and an empty list.
    EXPECT_EQ(Shown(), std::vector<std::string>{"song-5"});
}

// Two goals of different kinds: the editor needs 10 stars and is claimed free, and zen mode needs
// 30 and is claimed by watching a video, as the flag in third place says.
std::vector<GoalItem> Goals() {
    return {{"LEVEL EDITOR", "", false, GoalType::LevelEditor, 10, "pencil", Color::White()},
            {"ZEN MODE", "", true, GoalType::ZenMode, 30, "heart", Color::White()}};
}

TEST_F(Dashboard, GoalsShowProgressAndAFreeClaimOpensTheEditorAtOnce) {
    // Turns the goals on and keeps the random diamonds offer from opening over them.
    RemoteSettings(R"({"GOALS": true, "FREE_COIN_PROBABILITY": 0})");
    const auto table = Goals();
    // 29 stars are past the first goal and one short of the second, so one goal can be claimed
    // while the other still shows its progress.
    Open([](UserSettings& p) { p.SetStars(29); });
    ASSERT_TRUE(Active(&ui.goals->gameObject()));
    // The badge and the list keep pointers to the table, so it is held in a named local.
    auto* badge = ui.goals->gameObject().GetComponent<GoalNotifBadgeController>();
    badge->table = &table;
    ui.goalList->table = &table;
    // The badge was already worked out when the scene opened, so it is refreshed after its table
    // is swapped.
    badge->UpdateBadgeVisibility();
    EXPECT_EQ(badge->text->text, "1");  // the editor at 10, not claimed
    ui.goals->Press();
    engine->RunFrames(30);
    ASSERT_EQ(ui.goalList->rows().size(), 2u);
    GoalCellController* zen = ui.goalList->rows()[1];
    EXPECT_EQ(zen->starCountText->text, "29/30");
    EXPECT_TRUE(zen->starCount->activeSelf());
    EXPECT_FALSE(Active(&ui.editor->gameObject()));

    GoalCellController* editor = ui.goalList->rows()[0];
    ASSERT_TRUE(editor->claimFree->activeSelf());
    editor->claimFreeButton->Press();
    EXPECT_TRUE(UserSettings::Instance().claimedGoals.contains(GoalType::LevelEditor));
    EXPECT_TRUE(Active(&ui.editor->gameObject()));  // the dashboard shows it at once
    auto* message = Find<MessageController>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->infoText->text, "LEVEL EDITOR UNLOCKED!");
    engine->RunFrames(2);
    EXPECT_TRUE(ui.goalList->rows()[0]->launch->activeSelf());
    // A goal already claimed no longer counts, so the badge falls from 1 to 0.
    EXPECT_EQ(badge->text->text, "0");

    // One more star reaches the video goal.
    UserSettings::Instance().SetStars(30);
    engine->RunFrames(2);
    EXPECT_EQ(badge->text->text, "1");
    // The badge follows the star count by itself, but the list is refreshed by hand here, and the
    // row is then taken from rows() again.
    ui.goalList->UpdateList();
    engine->RunFrames(2);
    GoalCellController* zenNow = ui.goalList->rows()[1];
    ASSERT_TRUE(zenNow->claim->activeSelf());
    zenNow->claimButton->Press();
    EXPECT_EQ(videos.shown.back(), AdRewardMode::ClaimGoal);
    // The claim is recorded only after the video succeeds, unlike the free goal, which was claimed
    // on the press.
    videos.onSuccess.Invoke(AdRewardMode::ClaimGoal);
    EXPECT_TRUE(UserSettings::Instance().claimedGoals.contains(GoalType::ZenMode));
}

// Without the GOALS setting the button stays hidden.
TEST_F(Dashboard, GoalsOffHidesTheGoalScreens) {
    Open();
    EXPECT_FALSE(Active(&ui.goals->gameObject()));
}

TEST_F(Dashboard, TheProgressScreenCountsTowardsTheNextGoalThenOffersItsClaim) {
    std::vector<GoalItem> table = Goals();
    Open([](UserSettings& p) { p.SetStars(8); });
    RectTransform& root = RectTransform::Of(ui.controller->gameObject());
    ProgressScreenController& screen = BuildProgressScreen(root);
    screen.table = &table;
    engine->RunFrames(1);
    // The arguments are the star counts before and after a level. The goal is picked by the first:
    // 10 is the lowest one above 8, although 12 already passes it.
    screen.Present(8, 12);
    ASSERT_EQ(screen.currentGoal, &table[0]);
    // The label counts up from zero, not from 8: half of 12 gives 6. Halfway at 45 frames puts the
    // end of the count at 90.
    engine->RunFrames(45);  // half way through the count
    EXPECT_EQ(screen.starCountText->text, "6/10");
    engine->RunFrames(60);
    EXPECT_EQ(screen.starCountText->text, "12/10");
    // 12 of 10 would fill the ring to 1.2, so the fill is held at 1 while the text shows the real
    // numbers.
    EXPECT_FLOAT_EQ(screen.colorImage->fillAmount, 1.f);
    // 105 frames have run and the count is over, but the claim is offered only after a further
    // pause, within the next 61.
    EXPECT_FALSE(screen.claimFreePanel->activeSelf());
    engine->RunFrames(61);
    EXPECT_TRUE(screen.claimFreePanel->activeSelf());
    EXPECT_FALSE(screen.closePanel->activeSelf());
    screen.claimFreeButton->Press();
    EXPECT_TRUE(UserSettings::Instance().claimedGoals.contains(GoalType::LevelEditor));

    // Every goal reached before the level: nothing to show.
    UserSettings::Instance().SetStars(40);
    engine->RunFrames(60);
    // 40 is past both 10 and 30. Zen mode is still unclaimed, so only the stars decide that no
    // goal is left, and the screen switches itself off.
    screen.Present(40, 41);
    EXPECT_EQ(screen.currentGoal, nullptr);
    EXPECT_FALSE(screen.gameObject().activeSelf());
}

}  // namespace
}  // namespace zv

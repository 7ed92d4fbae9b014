// The theme list in a window: from the play scene's intro, clicks pushed through the window's
// queue open the list and use an unlocked theme, and the level comes back in that world.
#include <gtest/gtest.h>

#include <vector>

#include "dashboard/themes.h"
#include "platform/engine/time.h"
#include "platform/ui/controls.h"
#include "play/level_world.h"
#include "play/play_hud.h"
#include "tests/track/song_fixture.h"
#include "window_fixture.h"

namespace zv {
namespace {

// Loads a level in a window, picks another theme from the intro's theme list by clicks, and waits
// for the level to load again in the chosen world. The profile is stored before the engine starts,
// because the number of completed songs decides which themes are open. Worlds are compared by the
// address of their attributes, so a match means the very same authored theme. The fixture's world
// lookup also tells the test when the reloaded level is ready.
class ThemesWindow : public testing::GameWindow {
  protected:
    void SetUp() override {
        GameWindow::SetUp();
        OpenWindow(1280, 720);
    }
    // Gives null while any link is missing: no level, no host or no world yet. The waits below
    // rely on that during a reload, when the level may be half built.
    const WorldAttribute* LevelWorld() const {
        LevelController* l = LevelController::instance;
        return l && l->worldHost && l->worldHost->world ? l->worldHost->world->attribute.get()
                                                        : nullptr;
    }
};

TEST_F(ThemesWindow, AnUnlockedThemeIsUsedAndTheLevelComesBackInItsWorld) {
    LevelInfo song;
    song.name = "Short Song";
    song.localId = "short";
    song.levelInfoType = LevelInfoType::Remote;
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64, 67, 64})}));
    song.activeTracks = {0};
    LevelGroupController::levelGroup.levelInfos = {song};
    UserSettings& p = UserSettings::Instance();
    p.onboarded = true;
    p.numberOfCompletes = 5;  // two wins past the first four: three themes are open
    p.unlockedSongs = {song.localId};
    p.completedTutorials[TutorialType::FirstPlay] = true;
    ASSERT_TRUE(p.Save());
    UserSettings::Reset();

    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 11);
    ShellScenes builders;
    builders.bootstrap = [](Engine&) {};
    RegisterGameScenes(*engine, std::move(builders));
    DrawEveryFourthFrame();
    engine->LoadScene("Bootstrap");
    Frames(2);
    SceneController* nav = SceneController::instance();
    nav->LoadLevel(song);
    ASSERT_TRUE(
        Until([&] { return engine->activeScene() == scenes::kHome && !nav->loading(); }, 300));
    Frames(30);
    const auto& themes = AuthoredWorlds().themes;
    // The expected world comes from the game's own chooser, given five completes and no other
    // input, so this check does not depend on which theme that is.
    WorldChoiceInput autoChoice;
    autoChoice.numberOfCompletes = 5;
    EXPECT_EQ(LevelWorld(),
              themes[size_t(ChooseThemeIndex(AuthoredWorlds(), autoChoice))].attribute.get());

    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_TRUE(hud && hud->themes && hud->themes->gameObject().activeInHierarchy());
    auto* badge = hud->themes->gameObject().GetComponent<ThemeNotifBadgeController>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text->text, "3");
    Click(*hud->themes);
    Frames(40);
    auto* list = engine->FindComponent<ThemeListController>();
    ASSERT_TRUE(list && list->gameObject().activeInHierarchy());
    Shot("themes_list.png");
    ASSERT_GE(list->rows().size(), 3u);
    // The third row is the last of the three open themes. Rows follow the authored order, which is
    // why the result is compared with themes[2].
    ThemeCellController& winter = *list->rows()[2];
    ASSERT_TRUE(winter.use->activeInHierarchy());
    Click(*winter.useButton);

    // Waits for the reload to begin before waiting for its end. Right after the click the old
    // level is still there and nothing is loading, so the second wait alone could succeed at once
    // on the old world.
    ASSERT_TRUE(Until([&] { return nav->loading(); }, 60));
    ASSERT_TRUE(Until([&] { return !nav->loading() && LevelWorld(); }, 300));
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(LevelWorld(), themes[2].attribute.get());
    // Drops the cached profile, so the theme read next comes from disk and proves the choice was
    // saved.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().activeTheme, themes[2].type);
}

}  // namespace
}  // namespace zv

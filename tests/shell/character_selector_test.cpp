// The character selector over the real play scene, and the cat-mode switch: what a fresh
// profile owns, previewing without choosing, unlocking by the house ads' rewarded video,
// each mode's own choice, and cat mode saving with or without a restart of the level.
#include "catalogue/character_selector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "characters/characters.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/particles.h"
#include "platform/services/ad_measurement.h"
#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect_transform.h"
#include "play/cameras.h"
#include "play/game_controller.h"
#include "play/play_hud.h"
#include "play/player_controller.h"
#include "play/runner_animator.h"
#include "services/services_install.h"
#include "shell_fixture.h"
#include "tests/track/song_fixture.h"

namespace zv {
namespace {

class CharacterSelection : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        for (LevelInfo& song : catalogue) {
            song.levelInfoType = LevelInfoType::Remote;
            song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
                testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64})}));
            song.activeTracks = {0};
        }
        services::HouseAdOptions ads;
        ads.loadSeconds = 0.1;
        ads.rewardedSeconds = 0.5;
        services::AdMediation::SetInstance(std::make_unique<services::AdMediation>(ads));
        services::AdMediation::Instance().Init("test");
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.numberOfCompletes = 3;
        p.claimedGoals[GoalType::LevelEditor] = true;  // the cat switch shows from then on
        ASSERT_TRUE(p.Save());
        services::AdMeasurement::Instance().canUploadNetworkData(true);
    }

    // The shell with the real play scene, opened on song 0.
    void OpenHome() {
        LevelGroupController::levelGroup.levelInfos = catalogue;
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60));
        Screen::Set(1280, 720, 96);
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [](Engine&) {};
        RegisterShellScenes(*engine, builders);
        InstallServices(*engine);
        engine->LoadScene(scenes::kDashboard);
        engine->RunFrames(2);
        scenes = SceneController::instance();
        scenes->LoadLevel(catalogue[0]);
        AwaitHome();
    }
    void AwaitHome() {
        ASSERT_TRUE(Settle());
        ASSERT_EQ(engine->activeScene(), scenes::kHome);
        engine->RunFrames(3);
        selector = Find<CharacterSelector>();
        ASSERT_NE(selector, nullptr);
        ASSERT_NE(PlayerController::instance, nullptr);
    }

    // The character standing in the scene.
    std::pair<bool, int> Shown() const {
        auto* id = PlayerController::instance ? PlayerController::instance->gameObject()
                                                    .GetComponent<characters::CharacterIdentity>()
                                              : nullptr;
        return id ? std::pair{id->cat, id->number} : std::pair{false, 0};
    }
    // Which of the three controls shows for character `n`.
    std::string Control(int n) {
        selector->SetCurrentCharacter(n);
        const bool use = selector->pickButton->gameObject().activeSelf();
        const bool unlock = selector->unlockButton->gameObject().activeSelf();
        const bool inUse = selector->inUseButton->activeSelf();
        EXPECT_EQ(int(use) + int(unlock) + int(inUse), 1) << n;
        return use ? "pick" : unlock ? "unlock" : "in use";
    }

    CharacterSelector* selector = nullptr;
};

TEST_F(CharacterSelection, AFreshProfileOwnsTheFirstTwoInBothModesAndEachModeKeepsItsChoice) {
    OpenHome();
    EXPECT_EQ(Shown(), std::pair(false, 1));
    ASSERT_EQ(selector->buttons.size(), size_t(characters::Count(false)));
    EXPECT_GE(selector->buttons.size(), 8u);
    EXPECT_EQ(Control(1), "in use");
    EXPECT_EQ(Control(2), "pick");
    EXPECT_EQ(Control(3), "unlock");
    EXPECT_FALSE(selector->buttons[1]->Locked());
    EXPECT_TRUE(selector->buttons[2]->Locked());
    EXPECT_TRUE(selector->buttons[2]->Selected());
    EXPECT_FALSE(selector->buttons[1]->Selected());
    EXPECT_EQ(selector->unlockSection(), "character_3");
    EXPECT_EQ(selector->buttons[3]->image->sprite, "characters/3.png");
    selector->SetCurrentCharacter(2);
    selector->OnClickUse();
    EXPECT_EQ(Control(2), "in use");

    // The play scene's cat switch restarts the level 200 ms later, now with the cat set.
    auto* cat = Find<CatModeButtonController>();
    ASSERT_NE(cat, nullptr);
    // Watched by its lifetime: the new controller may sit where the old one was.
    const std::weak_ptr<int> before = LevelController::instance->gameObject().lifetime();
    cat->catModeToggle->SetIsOn(true);
    EXPECT_TRUE(UserSettings::Instance().CatMode());
    engine->RunFrames(6);  // 100 ms: still the same level
    EXPECT_FALSE(before.expired());
    EXPECT_FALSE(scenes->loading());
    ASSERT_TRUE(
        engine->RunUntil([&] { return before.expired() && LevelController::instance; }, 60));
    AwaitHome();
    EXPECT_EQ(Shown(), std::pair(true, 1));
    EXPECT_EQ(selector->buttons[3]->image->sprite, "characters/cat_3.png");
    EXPECT_EQ(Control(1), "in use");
    EXPECT_EQ(Control(2), "pick");
    EXPECT_EQ(Control(3), "unlock");
    selector->SetCurrentCharacter(2);
    selector->OnClickUse();

    // The normal mode's choice stood through all of it.
    UserSettings::Reset();
    const UserSettings& saved = UserSettings::Instance();
    EXPECT_TRUE(saved.CatMode());
    EXPECT_EQ(saved.character, 2);
    EXPECT_EQ(saved.catCharacter, 2);
    EXPECT_EQ(saved.unlockedCharacters, (std::vector<int>{1, 2}));
    EXPECT_EQ(saved.unlockedCatCharacters, (std::vector<int>{1, 2}));
}

TEST_F(CharacterSelection, ALockedCharacterIsPreviewedNotChosenAndClosingBringsTheChosenBack) {
    OpenHome();
    PlayHud* hud = Find<PlayHud>();
    ASSERT_NE(hud, nullptr);
    hud->skins->Press();
    EXPECT_TRUE(selector->shown());
    EXPECT_FALSE(hud->intro->activeSelf());
    EXPECT_GT(selector->focussedVcam->priority(), selector->defaultVcam->priority());

    selector->buttons[4]->button->Press();
    engine->RunFrames(2);
    EXPECT_EQ(Shown(), std::pair(false, 5));
    EXPECT_EQ(UserSettings::Instance().character, 1);
    // The cameras follow the new one.
    EXPECT_EQ(selector->focussedVcam->follow, &PlayerController::instance->transform());

    selector->closeButton->Press();
    engine->RunFrames(2);
    EXPECT_FALSE(selector->shown());
    EXPECT_EQ(Shown(), std::pair(false, 1));
    EXPECT_TRUE(hud->intro->activeSelf());
    EXPECT_LT(selector->focussedVcam->priority(), selector->defaultVcam->priority());
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().character, 1);
}

TEST_F(CharacterSelection, AVideoUnlockChoosesAndSavesAtOnce) {
    OpenHome();
    selector->Show();
    selector->buttons[5]->button->Press();
    engine->RunFrames(30);  // the house ads have a rewarded video ready
    ASSERT_TRUE(selector->unlockButton->gameObject().activeSelf());
    // Other rewards are not this selector's.
    selector->HandleRewardedAdControllerSuccess(AdRewardMode::Song);
    EXPECT_EQ(UserSettings::Instance().character, 1);

    EXPECT_TRUE(selector->unlockButton->interactable()) << "a video is ready";
    selector->unlockButton->Press();
    services::AdMediation& ads = services::AdMediation::Instance();
    ASSERT_TRUE(ads.panel().showing);
    ASSERT_TRUE(engine->RunUntil([&] { return ads.panel().rewarded; }, 120));
    ads.Close();
    engine->RunFrames(2);
    EXPECT_TRUE(selector->inUseButton->activeSelf());
    EXPECT_EQ(Shown(), std::pair(false, 6));
    bool confetti = false;
    for (ParticleEmitter* e : selector->confetti->GetComponentsInChildren<ParticleEmitter>(true))
        confetti |= e->particleCount() > 0;
    EXPECT_TRUE(confetti);

    // The unlock is reported with the character's number.
    const std::filesystem::path events = services::Analytics::Instance().custom().file();
    services::Analytics::Reset();
    std::ifstream in(events);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    const size_t at = written.find("successful_character_change");
    ASSERT_NE(at, std::string::npos) << written;
    EXPECT_NE(written.find("\"index\":6", at), std::string::npos) << written;
    const size_t intent = written.find("rewarded_intent");
    ASSERT_NE(intent, std::string::npos) << written;
    EXPECT_NE(written.find("\"section\":\"character_6\"", intent), std::string::npos) << written;

    // Closing keeps it: it is the chosen one now.
    selector->Hide();
    engine->RunFrames(2);
    EXPECT_EQ(Shown(), std::pair(false, 6));
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().character, 6);
    EXPECT_EQ(UserSettings::Instance().unlockedCharacters, (std::vector<int>{1, 2, 6}));
}

TEST_F(CharacterSelection, CatModeOnTheDashboardSavesWithoutARestart) {
    devices->soundFonts = 2;  // the General MIDI set and the cats
    Start();
    RectTransform& parent = CreateUiObject("Dashboard Screen", nullptr);
    CatModeButtonController& cat = BuildCatModeButton(parent, Vec2(0, 1), Vec2(20, -20));
    engine->Step();
    EXPECT_FALSE(cat.catModeToggle->isOn());
    const int builds = homeBuilds;
    cat.catModeToggle->SetIsOn(true);
    EXPECT_EQ(devices->SelectedSoundFont(), 1);
    engine->RunFrames(60);
    EXPECT_EQ(engine->activeScene(), scenes::kDashboard);
    EXPECT_EQ(homeBuilds, builds);
    UserSettings::Reset();
    EXPECT_TRUE(UserSettings::Instance().CatMode());
}

// Every control scheme builds the chosen character of the mode in use, the first-person
// view rides on its head and its fall is a ragdoll.
TEST_F(CharacterSelection, TheLevelBuildsTheChosenCharacterInEveryScheme) {
    UserSettings& p = UserSettings::Instance();
    p.character = 4;
    p.catCharacter = 7;
    ASSERT_TRUE(p.Save());
    const LevelMode modes[] = {LevelMode::Default, LevelMode::PianoTiles, LevelMode::VrMode,
                               LevelMode::ZigZag,  LevelMode::Blocks,     LevelMode::Rails};
    for (bool cat : {false, true}) {
        UserSettings::Instance().SetCatMode(cat);
        ASSERT_TRUE(UserSettings::Instance().Save());
        for (LevelMode mode : modes) {
            SCOPED_TRACE(std::string(cat ? "cat " : "") + std::to_string(int(mode)));
            catalogue[0].mode = mode;
            OpenHome();
            EXPECT_EQ(Shown(), std::pair(cat, cat ? 7 : 4));
            PlayerController& pc = *PlayerController::instance;
            LevelController& level = *LevelController::instance;
            ASSERT_NE(level.cameras, nullptr);
            const Transform* eye = level.cameras->cmFPS->follow;
            ASSERT_NE(eye, nullptr);
            EXPECT_EQ(eye->parent(), pc.animator->rig.head);
            EXPECT_GE(pc.bodies.size(), 10u);
            // The fall as the dying state starts it: the bones go to the physics (the
            // zig-zag's tiles may throw them up rather than let them drop).
            const Vec3 standing = pc.animator->rig.head->position();
            pc.animator->SetEnabled(false);
            pc.SetKinematic(false);
            pc.SetEnabled(false);  // and nothing steers the root meanwhile
            engine->RunFrames(30);
            EXPECT_GT(glm::distance(pc.animator->rig.head->position(), standing), 0.3f);
            engine.reset();
            LevelController::ResetStatics();
            GameController::ResetStatics();
        }
    }
}

}  // namespace
}  // namespace zv

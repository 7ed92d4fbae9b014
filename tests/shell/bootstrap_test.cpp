// Start-up from the "Bootstrap" scene on a fresh or returning install: the onboarding
// answered through the real panels with injected taps, the first scene and the unlocked
// songs, the repairs, and a catalogue that fails to load.
#include "shell/bootstrap_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "core/level_group.h"
#include "core/messages.h"
#include "platform/engine/engine.h"
#include "platform/os/browser.h"
#include "platform/services/ad_measurement.h"
#include "platform/services/push.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "services/services_install.h"
#include "shell/animated_panel.h"
#include "shell/onboarding_panels.h"
#include "tests/core/profile_fixture.h"

namespace zv {
namespace {

// Collects the texts in order where a dialog would show them, so a test can compare the whole
// list.
struct RecordedMessages : MessageDialog {
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

// Holds a fake catalogue of five songs and recorders for what start-up reports. A test prepares
// the profile, calls Launch, and moves on with Run and Tap; calling Launch again is the next start
// on the same install.
class Startup : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        for (int i = 0; i < 5; ++i) {
            LevelInfo song;
            song.name = "Song " + std::to_string(i);
            song.localId = "song-" + std::to_string(i);
            catalogue.push_back(song);
        }
        // The dialog is handed over as a pointer to a member, which is why TearDown takes it back
        // before the fixture goes.
        SetMessageDialog(&messages);
        // Links are recorded instead of opened. The address is the last argument of the command,
        // and returning true reports that the launch worked.
        os::SetLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv.back());
            return true;
        });
    }
    void TearDown() override {
        // The engine goes first; the services and the launcher hold lambdas that capture this
        // fixture, so they are dropped next.
        engine.reset();
        StartupServices::Reset();
        SetMessageDialog(nullptr);
        os::SetLauncher({});
        services::PushService::Reset();
        LevelGroupController::Reset();
        FreshInstall::TearDown();
    }

    // A start of the game: a new engine opening "Bootstrap", the catalogue answering as told.
    void Launch() {
        // The old engine is gone before Restart, and the services are filled in before LoadScene,
        // because the bootstrap scene uses them as it starts. Flags such as realCatalogue must
        // therefore be set before this call.
        engine.reset();
        Restart();
        engine = std::make_unique<Engine>();
        // A fixed screen size keeps the button positions, and so the taps, the same on every
        // machine.
        Screen::Set(1280, 720, 96);
        StartupServices& s = StartupServices::Current();
        // Songs come from the member list and the load succeeds at once, unless a test wants the
        // real loading to run.
        if (!realCatalogue) {
            s.loadCatalogue = [] { return Completed(true); };
            s.catalogue = [this] { return catalogue; };
        }
        if (!recordProperties)
            InstallServices(*engine);  // the real funnel to analytics and push
        else
            s.setUserProperty = [this](const std::string& k, const std::string& v) {
                properties.push_back(k + "=" + v);
            };
        // These recorders are set after InstallServices and take the place of anything it put
        // there, so in both modes the answers end up in the fixture and not in the real services.
        s.setIsAdult = [this](bool adult) { isAdult = adult; };
        s.setDataSharingStatus = [this](bool allowed) { dataSharing.push_back(allowed); };
        engine->RegisterScene("Bootstrap", [this](Engine& e) { ui = BuildBootstrapScene(e); });
        // Empty scenes are enough: the tests look at which one became active, not at what is in
        // it.
        engine->RegisterScene("Home", [](Engine&) {});
        engine->RegisterScene("Dashboard", [](Engine&) {});
        engine->LoadScene("Bootstrap");
        engine->Step();
    }
    // Runs frames until the scene changes or `frames` ran out, noting every panel shown.
    void Run(int frames) {
        for (int i = 0; i < frames && engine->activeScene() == "Bootstrap"; ++i) {
            engine->Step();
            // A step can change the scene, and ui points into the bootstrap scene, so the panels
            // must not be read after that.
            if (engine->activeScene() != "Bootstrap")
                break;
            // The flags are only ever raised here. A test that launches twice and wants to know
            // about the second start lowers them itself.
            if (ui.agePanel->gameObject().activeInHierarchy())
                sawAge = true;
            if (ui.termsPanel->gameObject().activeInHierarchy())
                sawTerms = true;
            if (ui.privacyPanel->gameObject().activeInHierarchy())
                sawPrivacy = true;
        }
    }
    // A tap in the middle of the button, once its panel has popped in.
    void Tap(Button* button) {
        // Forty frames let the panel finish its entrance, so that the button is active and at its
        // final place when its centre is measured.
        Run(40);
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(button->gameObject().activeInHierarchy()) << button->gameObject().name;
        Vec2 p = RectTransform::Of(button->gameObject()).screenRect().center();
        // Began and Ended go in on separate frames, so the event system sees a press and then a
        // release on the same point.
        engine->input().InjectTouch(0, p, TouchPhase::Began);
        engine->Step();
        engine->input().InjectTouch(0, p, TouchPhase::Ended);
        engine->Step();
    }
    // The profile as the store has it now.
    UserSettingsData Stored() {
        // Dropping the instance in memory makes the next access load from the store. The data is
        // returned as a copy, so later resets do not change it.
        UserSettings::Reset();
        UserSettingsData d = UserSettings::Instance();
        return d;
    }
    // Saves the changed profile and then drops it, so the next Launch has to read it as a
    // returning install would.
    void SaveProfile(std::function<void(UserSettings&)> change) {
        UserSettings& p = UserSettings::Instance();
        change(p);
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
    }

    std::unique_ptr<Engine> engine;
    OnboardingWidgets ui;
    std::vector<LevelInfo> catalogue;
    bool realCatalogue = false;
    bool recordProperties = true;
    RecordedMessages messages;
    std::vector<std::string> launched, properties;
    // Empty means that no age answer has been passed on yet, which differs from false.
    std::optional<bool> isAdult;
    // Keeps the whole sequence of answers, so that a no followed by a yes can be told from a yes
    // alone.
    std::vector<bool> dataSharing;
    bool sawAge = false, sawTerms = false, sawPrivacy = false;
};

TEST_F(Startup, ReturningOnboardedPlayerGoesStraightToTheDashboard) {
    SaveProfile([](UserSettings& p) {
        p.onboarded = true;
        p.unlockedSongs = {"song-0", "song-1"};
    });
    Launch();
    Run(10);
    EXPECT_EQ(engine->activeScene(), "Dashboard");
    EXPECT_FALSE(sawAge || sawTerms || sawPrivacy);
    // This start sends no user property, and the two stored songs stay as they are although the
    // catalogue has five.
    EXPECT_TRUE(properties.empty());
    EXPECT_EQ(Stored().unlockedSongs, (std::vector<std::string>{"song-0", "song-1"}));
}

TEST_F(Startup, NewAdultPlayerAnswersAllThreePanelsAndStartsTheFirstSongInHome) {
    Launch();
    Run(5);
    ASSERT_TRUE(sawAge);
    EXPECT_FALSE(sawTerms || sawPrivacy);
    Tap(ui.adultYes);
    EXPECT_EQ(isAdult, true);
    EXPECT_EQ(dataSharing, std::vector<bool>{false});  // off until the player chooses
    EXPECT_EQ(ui.controller->step(), BootstrapController::Step::Terms);
    // The age panel's buttons stay live while it animates out: a late answer changes nothing.
    ui.controller->SetAdult(false);
    ui.controller->AcceptPrivacyPolicy(true);
    EXPECT_EQ(ui.controller->step(), BootstrapController::Step::Terms);
    EXPECT_EQ(isAdult, true);

    Tap(ui.termsLink);
    // Set after the terms link was tapped, so that one falls back to the shipped page while the
    // privacy link uses this address.
    ui.controller->privacyUrl = "https://privacy.example/policy";
    Tap(ui.termsAccept);
    // Time for the terms panel to leave and the privacy panel to come in.
    Run(60);
    EXPECT_FALSE(ui.agePanel->gameObject().activeSelf());
    EXPECT_FALSE(ui.termsPanel->gameObject().activeSelf());
    EXPECT_TRUE(sawPrivacy);
    Tap(ui.privacyLink);
    // Without an address in the settings the terms link opens the shipped page.
    ASSERT_EQ(launched.size(), 2u);
    // rfind with position 0 matches only at the start of the text, so this is a prefix check.
    EXPECT_EQ(launched[0].rfind("file://", 0), 0u) << launched[0];
    EXPECT_NE(launched[0].find("/legal/terms.html"), std::string::npos) << launched[0];
    EXPECT_EQ(launched[1], "https://privacy.example/policy");

    Tap(ui.privacyAllow);
    Run(10);
    EXPECT_EQ(dataSharing, (std::vector<bool>{false, true}));
    EXPECT_EQ(engine->activeScene(), "Home");
    EXPECT_EQ(properties, std::vector<std::string>{"finished_first_level=false"});
    UserSettingsData stored = Stored();
    EXPECT_TRUE(stored.onboarded);
    EXPECT_EQ(stored.unlockedSongs, std::vector<std::string>{"song-0"});
    // The answers are kept, and the next start hands them to the service again.
    EXPECT_EQ(stored.isAdult, true);
    EXPECT_TRUE(stored.dataSharingAllowed);
    // Cleared so that the records hold the second start alone: a single true, without the false
    // that came first during onboarding.
    dataSharing.clear();
    isAdult.reset();
    Launch();
    Run(10);
    EXPECT_EQ(isAdult, true);
    EXPECT_EQ(dataSharing, std::vector<bool>{true});
}

TEST_F(Startup, NotAdultSkipsTermsAndPrivacyAndIsNotAskedAgain) {
    Launch();
    Tap(ui.adultNo);
    Run(120);
    EXPECT_EQ(engine->activeScene(), "Home");
    EXPECT_EQ(isAdult, false);
    // The one false comes from the age answer; no privacy panel follows that could add a second
    // entry.
    EXPECT_EQ(dataSharing, std::vector<bool>{false});  // never shared for a minor
    EXPECT_FALSE(sawTerms || sawPrivacy);
    EXPECT_EQ(Stored().isAdult, false);
    EXPECT_FALSE(Stored().dataSharingAllowed);

    // Still true from the first start, and Run never lowers it.
    sawAge = false;
    Launch();
    Run(10);
    EXPECT_FALSE(sawAge || sawTerms || sawPrivacy);
    EXPECT_EQ(engine->activeScene(), "Dashboard");  // the first song is unlocked now
}

TEST_F(Startup, ClosingTheAppMidOnboardingAsksAgainAtTheNextStart) {
    Launch();
    Tap(ui.adultYes);
    Tap(ui.termsAccept);
    Launch();
    Run(5);
    EXPECT_TRUE(sawAge);
    // Accepting the terms is not enough: the privacy question was still open, so the profile is
    // not marked as onboarded.
    EXPECT_FALSE(Stored().onboarded);
}

TEST_F(Startup, FirstStartTellsAnalyticsAndPushThatNoLevelIsFinishedYet) {
    recordProperties = false;
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        Install(std::make_unique<testing::TempDir>());
        // Onboarded but with no songs unlocked, which leads to Home and the first-level property
        // without any panels.
        SaveProfile([](UserSettings& p) { p.onboarded = true; });
        services::PushService::Reset();
        // Launch replaces the sharing callback with a recorder, so the answer has to be given to
        // the real service here.
        services::AdMeasurement::Instance().canUploadNetworkData(shared);  // the earlier answer
        Launch();
        Run(10);
        ASSERT_EQ(engine->activeScene(), "Home");
        const auto& tags = services::PushService::Instance().tags();
        if (shared)
            EXPECT_EQ(tags.at("finished_first_level"), "false");
        else
            EXPECT_TRUE(tags.empty()) << "nothing goes out without the player's yes";
    }
}

TEST_F(Startup, CharacterZeroIsRepairedBeforeTheFirstScene) {
    SaveProfile([](UserSettings& p) {
        p.onboarded = true;
        p.character = 0;
    });
    Launch();
    Run(10);
    EXPECT_EQ(engine->activeScene(), "Home");
    // The stored profile is read, so the repaired value was saved and not just used in memory.
    EXPECT_EQ(Stored().character, 1);
}

TEST_F(Startup, MaxLevelDecidesHowManySongsOpenAndWhichSceneFollows) {
    struct Case {
        int maxLevel;
        size_t unlocked;
        const char* scene;
    } cases[] = {{1, 1, "Home"}, {3, 3, "Dashboard"}, {9, 5, "Dashboard"}, {0, 0, "Home"}};
    for (const Case& c : cases) {
        Install(std::make_unique<testing::TempDir>());
        SaveProfile([&](UserSettings& p) {
            p.onboarded = true;
            p.maxLevel = c.maxLevel;
        });
        Launch();
        Run(10);
        EXPECT_EQ(engine->activeScene(), c.scene) << c.maxLevel;
        std::vector<std::string> unlocked = Stored().unlockedSongs;
        // The size must be right before the loop compares the songs one by one with the start of
        // the catalogue.
        ASSERT_EQ(unlocked.size(), c.unlocked) << c.maxLevel;
        for (size_t i = 0; i < unlocked.size(); ++i)
            EXPECT_EQ(unlocked[i], catalogue[i].localId);
    }
}

TEST_F(Startup, OnboardingIsRecordedEvenWhenTheCatalogueFails) {
    realCatalogue = true;
    // Both paths name a file that does not exist, so the real loading fails.
    LevelGroupController::SetLevelGroupRefs(*dir / "missing.json", *dir / "missing.json");
    Launch();
    Tap(ui.adultNo);
    Run(60);
    EXPECT_EQ(engine->activeScene(), "Bootstrap");
    EXPECT_EQ(ui.controller->step(), BootstrapController::Step::Failed);
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{
                  "Unable to load levels. Please check your connection and restart"});
    UserSettingsData stored = Stored();
    // The answers are saved even though start-up stopped, so the player is not asked again after a
    // restart; no song could be unlocked without a catalogue.
    EXPECT_TRUE(stored.onboarded);
    EXPECT_TRUE(stored.unlockedSongs.empty());
}

TEST_F(Startup, RemoteSettingsArriveBeforeTheOnboardingAndSetTheProductOptOut) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Launch can read it.
    std::ofstream(*dir / "remote.json") << R"({"ENABLE_AMPLITUDE": false})";
    Settings::Instance().Set("remoteConfig.file", (*dir / "remote.json").string());
    Launch();
    Run(5);
    EXPECT_TRUE(services::Analytics::Instance().product().started());
    EXPECT_TRUE(sawAge);
    // The service is started and opted out at the same time: the remote value stops it from
    // sending, not from starting.
    EXPECT_TRUE(services::Analytics::Instance().product().optedOut());
}

}  // namespace
}  // namespace zv

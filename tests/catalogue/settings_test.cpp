// The settings screen through its controls on a fixed clock, and the audio calibration from
// taps at known times.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/audio_calibration.h"
#include "catalogue/settings_controller.h"
#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/os/file_picker.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/music_loop.h"
#include "tests/core/profile_fixture.h"

namespace zv {
namespace {

// Checks the sums behind the tap calibration, the calibration run itself on a millisecond clock,
// and the settings screen at 60 frames a second. The screen tests move a control or call a
// handler, then compare three places: the live profile, a copy freshly loaded from storage, and
// the hooks or statics that the setting drives. File picking and calibration advance with engine
// steps, so a test steps between asking and checking. The hooks, the picker and the message dialog
// are shared statics, so the screen fixture puts them back after every test.
TEST(CalibrationOffset, IsTheMedianOfTheTapsLeftAfterTheOutliers) {
    struct Case {
        std::vector<double> errors;
        std::optional<int> offset;
    } cases[] = {
        // Steady taps 42 ms late with a little scatter.
        {{40, 44, 41, 43, 42, 39, 45, 42}, 42},
        // Two wild taps (a double tap and a late one) do not move it.
        {{30, 31, 29, 30, 250, -280, 31, 29, 30}, 30},
        // Early taps give a negative offset.
        {{-12, -10, -11, -9, -13, -11}, -11},
        // An even count takes the middle two.
        {{10, 20, 30, 40}, 25},
        // Too few taps, before or after dropping the outliers.
        {{20, 21, 22}, std::nullopt},
        {{20, 21, 400, -400, 22}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.errors));
        // The row with wild taps sorts to -280, 29, 29, 30, 30, 30, 31, 31, 250; without its two
        // ends, seven taps remain and the fourth is 30. Four taps are enough for an answer and
        // three are not, which is why the row that loses 400 and -400 gives none.
        EXPECT_EQ(CalibrationOffsetMs(c.errors), c.offset);
    }
}

class Calibrating : public FreshInstall {
  protected:
    // A millisecond clock, so a tap lands within a millisecond of when it is meant to.
    Engine engine{std::make_unique<FixedClock>(0.001), 3};
    // Initialised from engine, so it has to stay declared after it.
    AudioCalibration& calibration =
        engine.CreateObject("Calibration").AddComponent<AudioCalibration>();

    void StepTo(double trackSeconds) {
        // The clock is a sum of many 0.001 steps and can end a hair below the target; without the
        // allowance that would cost one more frame and shift the tap by a millisecond.
        while (calibration.clock() < trackSeconds - 1e-9)
            engine.Step();
    }
    void StepToEnd() {
        // Relies on the run ending by itself after its last beat, and returns at once if no run
        // was begun.
        while (calibration.state() == AudioCalibration::State::Measuring)
            engine.Step();
    }
};

TEST_F(Calibrating, TapsAtKnownErrorsGiveTheirOffsetWithinAMillisecond) {
    engine.Step();
    calibration.Begin();
    // Fourteen taps lie between 48 and 52 ms and two are wild, at 180 and -200. With the wild ones
    // dropped, the seventh and eighth in order are both 50, the expected offset.
    const double late[] = {0.051, 0.049, 0.050, 0.180, 0.052, 0.048, 0.050, -0.200,
                           0.051, 0.050, 0.049, 0.050, 0.051, 0.050, 0.048, 0.052};
    for (int i = 0; i < AudioCalibration::kBeats; ++i) {
        // Stepping only goes forward, so these targets must rise from tap to tap; the early tap at
        // -0.200 still falls after the one for the beat before it.
        StepTo(i * AudioCalibration::kBeatSeconds + late[i]);
        calibration.Tap();
    }
    StepToEnd();
    ASSERT_EQ(calibration.state(), AudioCalibration::State::Done);
    ASSERT_TRUE(calibration.result());
    EXPECT_NEAR(*calibration.result(), 50, 1);
    // The list keeps the wild taps too: they are left out of the median, not out of the record.
    EXPECT_EQ(calibration.errorsMs().size(), size_t(AudioCalibration::kBeats));
}

TEST_F(Calibrating, NoTapsFailAndSpaceCountsAsATap) {
    engine.Step();
    calibration.Begin();
    StepTo(0.02);
    engine.input().InjectKey(Key::Space, true);
    // The press needs a frame of its own to be noticed. The release gets another, and the count of
    // one shows that it adds no second tap.
    engine.Step();
    engine.input().InjectKey(Key::Space, false);
    engine.Step();
    EXPECT_EQ(calibration.errorsMs().size(), 1u);
    StepToEnd();
    // One tap is below the least number needed, so the run ends as Failed with an empty result,
    // not as Done with a poor one.
    EXPECT_EQ(calibration.state(), AudioCalibration::State::Failed);
    EXPECT_FALSE(calibration.result());
}

// With the beat at 0.60, an offset of 40 ms moves the flash to 0.64: 0.61 is then too early and
// 0.65 is just after. At 0.9 with no offset, the flash of that beat is long over.
TEST(CalibrationFlash, IsOnJustAfterEachBeatAsHeard) {
    EXPECT_TRUE(AudioCalibration::FlashOn(0.61, 0));
    EXPECT_FALSE(AudioCalibration::FlashOn(0.61, 40));  // heard at 0.64
    EXPECT_TRUE(AudioCalibration::FlashOn(0.65, 40));
    EXPECT_FALSE(AudioCalibration::FlashOn(0.9, 0));
}

class Messages : public MessageDialog {
  public:
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class SettingsScreen : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        SetMessageDialog(&messages);
        // The dialog and this hook are set before the screen opens, so anything it reports while
        // opening is caught as well.
        SettingsController::setMasterVolume = [this](float v) { volume = v; };
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 5);
        screen = &OpenSettingsScreen();
        engine->Step();
    }
    void TearDown() override {
        // The engine goes first, so the screen is destroyed while the profile and hooks it uses
        // still exist. The dialog points at a member of this fixture and has to be unset before
        // that member is gone.
        engine.reset();
        os::FilePicker::Reset();
        SettingsController::ResetStatics();
        MusicLoop::ResetStatics();
        SetMessageDialog(nullptr);
        FreshInstall::TearDown();
    }
    void Seconds(double s) {
        for (int i = 0; i < int(std::lround(s * 60)); ++i)
            engine->Step();
    }
    // The profile as the next start of the game reads it.
    UserSettingsData Stored() {
        // Loads a second profile object from storage, so a value changed in Instance() but not
        // saved does not show up here.
        auto p = UserSettings::Load();
        return *p;
    }

    Messages messages;
    // Starts at a value that neither mute nor full volume gives, so a later 0 proves that the hook
    // was called.
    float volume = -1;
    std::unique_ptr<Engine> engine;
    SettingsController* screen = nullptr;
};

TEST_F(SettingsScreen, SpeedSnapsToNormalNearOneAndSavesOnceASecondAfterTheLastMove) {
    // 0.9 is pulled to 1 and 0.84 is left alone, so the lower edge of the snap lies between them.
    // Slider and live profile must agree on the snapped value.
    screen->speed->SetValue(0.9f);
    EXPECT_FLOAT_EQ(screen->speed->value(), 1.f);
    EXPECT_FLOAT_EQ(UserSettings::Instance().playSpeed, 1.f);
    screen->speed->SetValue(0.84f);
    EXPECT_FLOAT_EQ(UserSettings::Instance().playSpeed, 0.84f);
    // A drag: a move every half second restarts the wait each time.
    for (float v : {0.8f, 0.75f, 0.7f}) {
        screen->speed->SetValue(v);
        Seconds(0.5);
        EXPECT_TRUE(screen->speedSavePending());
        // By the third move 1.5 s have passed since the drag began, but never a full second since
        // the latest move, so storage still holds the old speed.
        EXPECT_FLOAT_EQ(Stored().playSpeed, 1.f);
    }
    // Added to the half second already waited after the last move this makes 1.1 s, just over the
    // wait.
    Seconds(0.6);
    EXPECT_FALSE(screen->speedSavePending());
    EXPECT_FLOAT_EQ(Stored().playSpeed, 0.7f);
}

TEST_F(SettingsScreen, SwitchesSaveAtOnceAndSoundOffMutesAndSurvivesARestart) {
    ASSERT_TRUE(screen->sound->isOn());
    screen->sound->SetIsOn(false);
    EXPECT_EQ(volume, 0.f);
    screen->autoPilot->SetIsOn(true);
    screen->vibrations->SetIsOn(false);
    // No frame runs between the switches and this load, so each save has to happen inside the
    // switch's own handler.
    const UserSettingsData stored = Stored();
    EXPECT_FALSE(stored.soundsEnabled);
    EXPECT_TRUE(stored.autopilot);
    EXPECT_FALSE(stored.vibrationEnabled);
    // The next start shows the switches as they were left.
    screen->Close();
    engine->Step();
    Restart();
    // The old pointer belongs to the closed screen, so it is replaced before anything is read
    // through it.
    screen = &OpenSettingsScreen();
    engine->Step();
    EXPECT_FALSE(screen->sound->isOn());
    EXPECT_TRUE(screen->autoPilot->isOn());
}

TEST_F(SettingsScreen, ThePrivacySwitchShowsAndKeepsTheOnboardingsAnswerButNeverForAMinor) {
    std::vector<bool> told;
    SettingsController::setDataSharingStatus = [&](bool on) { told.push_back(on); };
    struct Case {
        std::optional<bool> adult;
        bool allowed, shown, pressable;
    };
    // The minor's row stores a yes and must still show off and locked. An unanswered age is
    // treated like an adult's: the stored answer shows and can be changed.
    for (const Case& c : {Case{true, true, true, true}, Case{true, false, false, true},
                          Case{false, true, false, false}, Case{std::nullopt, true, true, true}}) {
        SCOPED_TRACE(c.adult ? (*c.adult ? "adult" : "minor") : "unanswered");
        screen->Close();
        engine->Step();
        UserSettings& p = UserSettings::Instance();
        p.isAdult = c.adult;
        p.dataSharingAllowed = c.allowed;
        screen = &OpenSettingsScreen();
        engine->Step();
        EXPECT_EQ(screen->privacyPolicyAccepted->isOn(), c.shown);
        EXPECT_EQ(screen->privacyPolicyAccepted->interactable(), c.pressable);
    }
    // An adult's change is stored at once and told to the service; a minor's stays off.
    UserSettings::Instance().isAdult = true;
    // Opening the screens above may have told the service something too; clearing leaves just the
    // two calls below.
    told.clear();
    screen->UpdatePrivacyPolicyStatus(true);
    EXPECT_TRUE(Stored().dataSharingAllowed);
    UserSettings::Instance().isAdult = false;
    // Storage holds a yes from the adult's call, so the no that follows is a real change. The
    // service is told false although true was asked for.
    screen->UpdatePrivacyPolicyStatus(true);
    EXPECT_FALSE(Stored().dataSharingAllowed);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(SettingsScreen, ExportThenImportElsewhereCarriesTheProfile) {
    UserSettings::Instance().SetDiamonds(321);
    UserSettings::Instance().audioOffsetMs = 37;
    ASSERT_TRUE(UserSettings::Instance().Save());
    screen->ExportSettings();
    engine->Step();
    os::FilePicker& picker = os::FilePicker::Instance();
    ASSERT_TRUE(picker.busy());
    testing::TempDir out;
    // The picker only takes the choice here; the screen acts on it in the next step.
    picker.Choose(out.path());
    engine->Step();
    ASSERT_EQ(messages.shown, std::vector<std::string>{SettingsController::kFileSaved});
    std::filesystem::path backup;
    // The folder is new and the backup's name is not known to the test, so it takes whatever file
    // it finds.
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        backup = e.path();
    ASSERT_FALSE(backup.empty());

    // Moves to another, empty profile folder, so the 321 and 37 expected below can only come from
    // the backup.
    Install(std::make_unique<testing::TempDir>());
    engine->Step();
    screen->ImportSettings();
    engine->Step();
    ASSERT_TRUE(picker.busy());
    picker.Choose(backup);
    engine->Step();
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 321);
    EXPECT_EQ(Stored()._diamonds, 321);
    // An import must also reach the running music: the offset is applied at once, not at the next
    // start.
    EXPECT_EQ(MusicLoop::audioOffsetMs, 37);
}

TEST_F(SettingsScreen, ACancelledOrFailedImportKeepsTheProfile) {
    UserSettings::Instance().SetDiamonds(55);
    ASSERT_TRUE(UserSettings::Instance().Save());
    os::FilePicker& picker = os::FilePicker::Instance();
    screen->ImportSettings();
    engine->Step();
    picker.Cancel();
    engine->Step();
    // Cancelling is the player's own choice and brings no message, unlike the unreadable file
    // below.
    EXPECT_TRUE(messages.shown.empty());

    const std::filesystem::path junk = dir->path() / "junk.txt";
    std::ofstream(junk) << "not a backup";
    screen->ImportSettings();
    engine->Step();
    picker.Choose(junk);
    engine->Step();
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind with position 0 tests for a prefix, so the message may go on with details after the
    // fixed text.
    EXPECT_EQ(messages.shown[0].rfind(SettingsController::kImportError, 0), 0u)
        << messages.shown[0];
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 55);
    EXPECT_EQ(Stored()._diamonds, 55);
}

TEST_F(SettingsScreen, AcceptedCalibrationIsStoredAndApplied) {
    screen->StartCalibration();
    ASSERT_TRUE(screen->calibrationPanel->activeSelf());
    EXPECT_FALSE(screen->calibrationAccept->gameObject().activeSelf());
    AudioCalibration& c = *screen->calibration;
    for (int i = 0; i < AudioCalibration::kBeats; ++i) {
        // Stops on the first frame at or after 30 ms past the beat. A frame lasts 16.7 ms, so a
        // tap is 30 to about 47 ms late, which sets the tolerance of 17 below.
        while (c.clock() < i * AudioCalibration::kBeatSeconds + 0.03)
            engine->Step();
        c.Tap();
    }
    while (c.state() == AudioCalibration::State::Measuring)
        engine->Step();
    ASSERT_TRUE(c.result());
    EXPECT_TRUE(screen->calibrationAccept->gameObject().activeSelf());
    screen->AcceptCalibration();
    EXPECT_EQ(MusicLoop::audioOffsetMs, *c.result());
    EXPECT_EQ(Stored().audioOffsetMs, *c.result());
    EXPECT_NEAR(*c.result(), 30, 17);  // taps land on 60 fps frames
    EXPECT_NE(screen->audioOffset->text.find(std::to_string(*c.result())), std::string::npos);
}

}  // namespace
}  // namespace zv

// Whole attempts in a window: the navigator opens "Home" on a small catalogue of short
// songs, and clicks pushed through the window's event queue start the run, take the revive
// or decline it, and go on from the result screen to the next song or the same one again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/midi_preview_player.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/engine/time.h"
#include "platform/midi/general_midi.h"
#include "platform/midi/song_player.h"
#include "platform/midi/writer.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/services/ads.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/ad_gate.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/instrument_selection.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/music_loop.h"
#include "play/outcome_screens.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "play/reward_button.h"
#include "play/score_controller.h"
#include "services/house_promos.h"
#include "services/services_install.h"
#include "shell/dialogs.h"
#include "shell/global_refs.h"
#include "shell/house_ad_panel.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "test_window.h"
#include "tests/core/profile_fixture.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"
#include "window_test.h"

namespace zv {
namespace {

using testing::Note;
using testing::NoteRun;
using testing::SongBytes;

constexpr int kW = 640, kH = 360;
constexpr int kFps = 60;

LevelInfo Song(int index, const std::vector<Note>& notes) {
    LevelInfo l;
    l.name = "Short Song " + std::to_string(index);
    l.localId = "short-" + std::to_string(index);
    l.levelInfoType = LevelInfoType::Remote;
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(SongBytes({notes}));
    l.activeTracks = {0};
    return l;
}

// Four seconds of notes half a second apart over a few keys.
LevelInfo ShortSong(int index) {
    return Song(index, NoteRun(8, 480, 480, {60, 64, 67, 64}));
}

// Twelve seconds on the middle of the track, then notes far out to either side: a runner
// that is not steered keeps landing until then and falls at the first of them.
LevelInfo LateMissSong(int index) {
    std::vector<Note> notes = NoteRun(24, 480, 480, {60, 62});
    for (const Note& n : NoteRun(16, 480 + 480 * 24, 480, {36, 86}))
        notes.push_back(n);
    return Song(index, notes);
}

// What the synthesizers are sent, as the mixer would take it.
class RecordingSink : public midi::SynthSink {
  public:
    int SampleRate() const override { return 44100; }
    void Clock(int64_t) override {}
    void Schedule(int64_t, const midi::SynthCommand& c) override { commands.push_back(c); }
    // The program last forced on `channel`, or -1.
    int ForcedProgram(int channel) const {
        int program = -1;
        for (const midi::SynthCommand& c : commands)
            if (c.kind == midi::SynthCommand::Kind::ForcePreset && c.channel == channel && c.b != 0)
                program = c.a;
        return program;
    }
    std::vector<midi::SynthCommand> commands;
};

class RecordingSound : public audio::SoundSystem {
  public:
    midi::SynthSink* SongSink() override { return &song; }
    midi::SynthSink* StreamSink() override { return &stream; }
    RecordingSink song, stream;
};

// A short song whose melody starts on a program of its own, so the channel has an icon.
LevelInfo InstrumentSong(int index) {
    LevelInfo l = ShortSong(index);
    midi::SongWriter w(480);
    midi::SongWriter::Track& t = w.AddTrack();
    t.Tempo(0, 120).Program(0, 0, 0);
    for (const Note& n : NoteRun(8, 480, 480, {60, 64, 67, 64}))
        t.Note(n.tick, 0, n.key, n.velocity, n.length);
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(w.Bytes());
    return l;
}

class AttemptWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        OpenWindow(kW, kH);
    }
    void ResetMore() override {
        services::AdMediation::SetInstance(nullptr);
        audio::SoundSystem::Install(nullptr);
        SceneController::lastPlayedSong.reset();
        LevelGroupController::Reset();
    }

    // An onboarded player; `profile` adjusts the saved profile first.
    void Onboarded(const std::function<void(UserSettings&)>& profile) {
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.unlockedSongs = {songs.at(0).localId};
        profile(p);
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
    }

    // The game past start-up on a fixed clock, the navigator opening "Home" on song 0 as the
    // song list does.
    void OpenFirstSong() {
        navigator = OpenHome(songs, kFps);
        ASSERT_NE(navigator, nullptr);
        AwaitLoaded(0);
    }

    // A player past the tutorial, who does not steer, on a song missed late.
    void OpenLateMissSong() {
        songs = {LateMissSong(0), ShortSong(1)};
        Onboarded([](UserSettings& p) {
            p.numberOfCompletes = 2;
            p.autopilot = false;
            p.completedTutorials[TutorialType::FirstPlay] = true;
        });
        OpenFirstSong();
    }

    // The navigator has opened "Home" on catalogue song `index` and its intro waits.
    void AwaitHome(int index) {
        ASSERT_TRUE(Until([&] { return navigator->loading(); }, kFps));
        ASSERT_TRUE(Until([&] { return !navigator->loading(); }, 3 * kFps));
        AwaitLoaded(index);
    }
    // The scene has loaded: its intro waits.
    void AwaitLoaded(int index) {
        EXPECT_EQ(engine->activeScene(), scenes::kHome);
        EXPECT_EQ(navigator->levelIndex(), index);
        Frames(30);  // the fade clears
        level = LevelController::instance;
        hud = engine->FindComponent<PlayHud>();
        ASSERT_NE(level, nullptr);
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(level->levelInfo.localId, songs.at(size_t(index)).localId);
        EXPECT_EQ(level->levelIndex(), index);
        EXPECT_TRUE(Shown(hud->intro));
        EXPECT_EQ(level->hud.songName->text, songs.at(size_t(index)).name);
        EXPECT_FALSE(GameController::gameStarted);
    }

    using WindowTest::Click;
    void Click(Button* b) { Click(b->gameObject()); }
    static bool Shown(const GameObject* o) { return o && o->activeInHierarchy(); }
    bool Shown(const Component* c) const { return c && Shown(&c->gameObject()); }

    // The house ads' panel covers the window while an ad shows; its close button ends it.
    HouseAdPanel& AdPanel() const {
        HouseAdPanel* p = engine->FindComponent<HouseAdPanel>();
        EXPECT_NE(p, nullptr);
        return *p;
    }

    std::vector<LevelInfo> songs;
    SceneController* navigator = nullptr;
    LevelController* level = nullptr;
    PlayHud* hud = nullptr;
};

TEST_F(AttemptWindow, AnAutopilotRunIsWonAndNextOpensTheFollowingSong) {
    songs = {ShortSong(0), ShortSong(1), ShortSong(2)};
    Onboarded([](UserSettings& p) {
        p.autopilot = true;
        p.SetStars(4);
        p.SetDiamonds(35);
    });
    OpenFirstSong();
    // The house banner sits at the bottom of the game scene with one line of its own.
    ASSERT_TRUE(Until([&] { return Shown(AdPanel().banner); }, 3 * kFps));
    EXPECT_FALSE(AdPanel().bannerText->text.empty());
    EXPECT_NEAR(RectTransform::Of(*AdPanel().banner).screenRect().y, 0.f, 1.f);
    Shot("attempt_intro.png");
    // The player's totals wait with the intro.
    ASSERT_TRUE(Shown(hud->totals));
    EXPECT_EQ(hud->totals->starsText->text, "4");
    EXPECT_EQ(hud->totals->diamondsText->text, "35");

    // The first play: the start control shows how to play, and closing that starts the run.
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return Shown(&hud->tutorial->button->gameObject()); }, 4 * kFps));
    EXPECT_FALSE(GameController::gameStarted);
    // The demonstration's finger follows the tiles while the panel waits.
    ASSERT_NE(hud->tutorial->demo, nullptr);
    const Vec2 fingerBefore = hud->tutorial->demo->finger()->anchoredPosition;
    Frames(kFps / 4);
    EXPECT_NE(hud->tutorial->demo->finger()->anchoredPosition.x, fingerBefore.x);
    Shot("attempt_tutorial.png");
    Click(hud->tutorial->button);
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kFps));
    EXPECT_FALSE(Shown(hud->intro));
    EXPECT_TRUE(Shown(level->hud.pauseButton));

    // Escape pauses; the pause panel's resume goes on after its short delay.
    Frames(kFps);
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    ASSERT_TRUE(scene.songPlayer.IsPlaying());
    Escape();
    ASSERT_TRUE(scene.songPlayer.IsPaused());
    ASSERT_TRUE(Shown(hud->countdownPanel));
    Shot("attempt_paused.png");
    Click(hud->resume);
    ASSERT_TRUE(Until([&] { return !scene.songPlayer.IsPaused(); }, 3 * kFps));
    Frames(kFps);
    EXPECT_FALSE(Shown(hud->countdownPanel));
    Shot("attempt_running.png");
    ASSERT_TRUE(Until([&] { return Shown(hud->winResult); }, 15 * kFps));
    EXPECT_FALSE(GameController::failed);
    EXPECT_GT(level->_score, 0);
    // The first completed level asks for a review in front of the result; not now.
    Frames(kFps / 2);
    auto* review = engine->FindComponent<ConfirmController>();
    ASSERT_TRUE(review && Shown(review));
    EXPECT_EQ(review->infoText->text, "WOULD YOU LIKE TO WRITE A REVIEW OF THE GAME?");
    Shot("attempt_review.png");
    Click(review->cancelBtn);
    Frames(2 * kFps);  // the stars and diamonds have counted in
    EXPECT_EQ(engine->FindComponent<ConfirmController>(), nullptr);  // a dialog goes when done
    Shot("attempt_won.png");
    EXPECT_EQ(hud->winResult->songNameText->text, songs[0].name);
    EXPECT_TRUE(Shown(hud->next[1]));
    EXPECT_EQ(hud->winResult->nextLevelText->text, "Up next: " + songs[1].name);
    // A second and a half after the result came, the next song previews.
    ASSERT_NE(MidiPreviewPlayer::instance, nullptr);
    ASSERT_TRUE(MidiPreviewPlayer::instance->GetLevelInfo());
    EXPECT_EQ(MidiPreviewPlayer::instance->GetLevelInfo()->name, songs[1].name);
    EXPECT_TRUE(MidiPreviewPlayer::instance->Player().IsClockRunning());

    const UserSettings& p = UserSettings::Instance();
    EXPECT_EQ(p.numberOfCompletes, 1);
    EXPECT_EQ(p.unlockedSongs, (std::vector<std::string>{songs[0].localId, songs[1].localId}));
    EXPECT_EQ(p.levelScorePairs.at(songs[0].localId), level->_score);

    Click(hud->next[1]);
    AwaitHome(1);
    Shot("attempt_next.png");
}

TEST_F(AttemptWindow, AMissLateInTheSongOffersTheReviveAndRestartPlaysItAgain) {
    OpenLateMissSong();
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    GameObject* lose = scene.game->losePanel;
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, kFps));

    // Nobody steers: the runner lands on the middle notes and falls at the first wide one.
    ASSERT_TRUE(Until([&] { return Shown(lose); }, 20 * kFps));
    EXPECT_TRUE(GameController::failed);
    EXPECT_GT(scene.songPlayer.PositionMs(), 10'000);
    ASSERT_TRUE(Shown(hud->countdown));
    EXPECT_FALSE(Shown(hud->loseResult));
    Frames(kFps / 2);
    Shot("attempt_revive.png");
    ASSERT_TRUE(hud->revive->interactable());

    // The revive's video runs to its reward; the run waits at the intro to go on.
    Click(hud->revive);
    Frame();
    ASSERT_TRUE(Shown(AdPanel().panel));
    Shot("attempt_revive_video.png");
    // The countdown waits for the video: it does not run out into the result meanwhile.
    bool resultShown = false;
    ASSERT_TRUE(Until(
        [&] {
            resultShown |= Shown(hud->loseResult);
            return Shown(hud->intro);
        },
        8 * kFps));
    EXPECT_FALSE(resultShown);
    EXPECT_FALSE(Shown(lose));
    EXPECT_FALSE(GameController::failed);
    EXPECT_NE(AdPanel().detail->text.find("Reward earned"), std::string::npos)
        << AdPanel().detail->text;
    Click(AdPanel().close);
    EXPECT_FALSE(Shown(AdPanel().panel));
    const double revivedAt = scene.songPlayer.PositionMs();
    Frames(kFps);
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kFps));
    EXPECT_EQ(level->tracksBuilt, 1);  // the same track goes on

    // The next wide note ends it again. Ten minutes on by the device's clock an interstitial
    // is due: no thanks shows it, and closing it leads to the result.
    ASSERT_TRUE(Until([&] { return Shown(lose); }, 10 * kFps));
    EXPECT_GE(scene.songPlayer.PositionMs(), revivedAt);
    ASSERT_TRUE(Shown(hud->countdown));
    ASSERT_TRUE(Until([&] { return Shown(hud->noThanks); }, 4 * kFps));
    Frames(kFps);  // it has faded in
    now += 600;
    Click(hud->noThanks);
    ASSERT_TRUE(Until([&] { return Shown(AdPanel().panel); }, 2 * kFps));
    // A house ad shows one of the game's own things, and runs its length before it closes.
    const std::vector<HousePromo> promos = HousePromos();
    EXPECT_TRUE(std::any_of(promos.begin(), promos.end(), [&](const HousePromo& p) {
        return p.title == AdPanel().title->text;
    })) << AdPanel().title->text;
    EXPECT_TRUE(Shown(&AdPanel().close->gameObject()));
    EXPECT_NE(AdPanel().detail->text.find("Close in"), std::string::npos) << AdPanel().detail->text;
    EXPECT_FALSE(AdPanel().close->interactable());
    Shot("attempt_interstitial.png");
    Frames(kFps);
    EXPECT_FALSE(Shown(hud->loseResult));
    ASSERT_TRUE(Until([&] { return AdPanel().close->interactable(); }, 6 * kFps));
    Click(AdPanel().close);
    ASSERT_TRUE(Until([&] { return Shown(hud->loseResult); }, 3 * kFps));
    Frames(2 * kFps);
    Shot("attempt_lost.png");
    EXPECT_EQ(hud->loseResult->songNameText->text, songs[0].name);
    EXPECT_EQ(UserSettings::Instance().numberOfFails, 2);

    Click(hud->restart[0]);
    AwaitHome(0);
    EXPECT_EQ(level->tracksBuilt, 0);  // a fresh scene
}

TEST_F(AttemptWindow, EscapeGoesBackFromEachScreenOfThePlayScene) {
    OpenLateMissSong();
    auto awaitDashboard = [&] {
        ASSERT_TRUE(Until([&] { return engine->activeScene() == scenes::kDashboard; }, 3 * kFps));
    };
    // The intro leaves for the dashboard.
    Escape();
    awaitDashboard();
    navigator->LoadLevel(songs[0]);
    AwaitHome(0);

    // A run pauses; on the pause panel back resumes, after its short delay.
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return scene.songPlayer.IsPlaying(); }, 2 * kFps));
    Escape();
    ASSERT_TRUE(scene.songPlayer.IsPaused());
    Escape();
    EXPECT_TRUE(hud->resuming());
    ASSERT_TRUE(Until([&] { return !scene.songPlayer.IsPaused(); }, 3 * kFps));
    Frames(2);
    EXPECT_FALSE(Shown(hud->countdownPanel));

    // The revive offer: back is its no thanks once that shows, then the result goes home.
    ASSERT_TRUE(Until([&] { return Shown(hud->countdown); }, 20 * kFps));
    Escape();
    EXPECT_TRUE(Shown(hud->countdown));  // no thanks has not come yet
    ASSERT_TRUE(Until([&] { return Shown(hud->noThanks); }, 4 * kFps));
    Frames(kFps);
    Escape();
    // No thanks shows the interstitial that is due; back closes it too, once it may close.
    ASSERT_TRUE(Until([&] { return Shown(AdPanel().panel); }, 2 * kFps));
    ASSERT_TRUE(Until([&] { return AdPanel().close->interactable(); },
                      int((HouseAdPanel::kInterstitialSeconds + 1) * kFps)));
    Escape();
    EXPECT_FALSE(Shown(AdPanel().panel));
    ASSERT_TRUE(Until([&] { return Shown(hud->loseResult); }, 3 * kFps));
    Frames(kFps);
    Escape();
    awaitDashboard();
}

TEST_F(AttemptWindow, TheFinalStageShowsItsSignsAndBannerAndTheRunsRewardsSoundAndBurst) {
    // Twelve seconds: long enough for diamonds to lie on the way.
    songs = {Song(0, NoteRun(24, 480, 480, {60, 64, 67, 64})), ShortSong(1)};
    Onboarded([](UserSettings& p) {
        p.numberOfCompletes = 2;  // the final stage and the needle screen are on
        p.autopilot = true;
        p.completedTutorials[TutorialType::FirstPlay] = true;
    });
    OpenFirstSong();
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    const SoundSource& sounds = GlobalRefs::instance()->audioSource;
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kFps));

    // A star taken: its sound and its burst where it was.
    ASSERT_TRUE(Until([&] { return level->_stars > 0; }, 6 * kFps));
    EXPECT_EQ(sounds.lastClip(), "pickStar");
    ASSERT_NE(scene.score->starPs, nullptr);
    EXPECT_GT(scene.score->starPs->particleCount(), 0u);

    // The stage: the banner pops up over gates that read their multiplier and instrument.
    ASSERT_TRUE(Until([&] { return level->isInFinalStage; }, 16 * kFps));
    ASSERT_TRUE(Until([&] { return Shown(hud->bonusBanner); }, 2));
    std::vector<FinalStageMultiplierCanvasController*> signs;
    for (const auto& o : scene.finalStage->finishItems()->transform().children())
        if (auto* sign = o->gameObject().GetComponent<FinalStageMultiplierCanvasController>())
            signs.push_back(sign);
    ASSERT_EQ(signs.size(), level->tuning.instrumentIndices.size());
    const std::vector<int>& order = scene.finalStage->layout().instruments;
    for (size_t w = 0; w < signs.size(); ++w) {
        EXPECT_EQ(signs[w]->multiplierText->text, "1." + std::to_string(w + 1) + "X");
        EXPECT_EQ(signs[w]->instrumentText->text, midi::GeneralMidiProgramName(order[w]));
        EXPECT_EQ(signs[w]->instrumentImage->sprite,
                  level->instrumentFamilyIcons.at(size_t(order[w] / 8)));
    }
    Frames(kFps / 2);
    Shot("final_stage_banner.png");
    ASSERT_TRUE(Until([&] { return !Shown(hud->bonusBanner); }, 4 * kFps));

    // A win throws confetti over the runner.
    ASSERT_TRUE(Until([&] { return GameController::gameEnded; }, 20 * kFps));
    EXPECT_FALSE(GameController::failed);
    ASSERT_NE(scene.outcome->successPs, nullptr);
    Frames(kFps / 4);
    EXPECT_GT(scene.outcome->successPs->particleCount(), 20u);
    // The notification question comes with the third win; back declines it.
    ASSERT_TRUE(Until([&] { return engine->FindComponent<ConfirmController>() != nullptr; }, kFps));
    Frames(kFps / 2);
    Escape();
    ASSERT_TRUE(Until([&] { return engine->FindComponent<ConfirmController>() == nullptr; }, kFps));
    Shot("final_stage_win.png");

    // The needle screen's reward sounds the multiplied diamonds.
    ASSERT_GT(level->_diamonds, 0);
    ASSERT_TRUE(Until([&] { return Shown(hud->multiplier); }, 4 * kFps));
    ASSERT_TRUE(Until([&] { return hud->multiply->interactable(); }, 2 * kFps));
    Frames(kFps / 2);
    Click(hud->multiply);
    ASSERT_TRUE(Until([&] { return Shown(AdPanel().panel); }, kFps));
    ASSERT_TRUE(
        Until([&] { return AdPanel().detail->text.find("Reward earned") != std::string::npos; },
              8 * kFps));
    Click(AdPanel().close);
    ASSERT_TRUE(Until([&] { return sounds.lastClip() == "multiplyDiamonds"; }, kFps));
    EXPECT_TRUE(Until([&] { return Shown(hud->winResult); }, 2 * kFps));
}

TEST_F(AttemptWindow, ALostLevelIsSkippedForARewardedVideoAndTheNextSongOpensUnlocked) {
    songs = {LateMissSong(0), ShortSong(1)};
    Onboarded([](UserSettings& p) {
        p.numberOfCompletes = 1;  // too early for a revive: the fall leads to the result
        p.autopilot = false;
        p.completedTutorials[TutorialType::FirstPlay] = true;
    });
    OpenFirstSong();
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return Shown(hud->loseResult); }, 20 * kFps));
    ASSERT_TRUE(Shown(hud->skip));
    ASSERT_TRUE(Until(
        [&] { return hud->skip->gameObject().GetComponent<Button>()->interactable(); }, 2 * kFps));
    EXPECT_FALSE(Shown(hud->winResult));
    Frames(kFps);
    Shot("attempt_skip.png");

    Click(hud->skip->gameObject().GetComponent<Button>());
    ASSERT_TRUE(Until([&] { return Shown(AdPanel().panel); }, kFps));
    ASSERT_TRUE(
        Until([&] { return AdPanel().detail->text.find("Reward earned") != std::string::npos; },
              8 * kFps));
    Click(AdPanel().close);
    AwaitHome(1);
    const UserSettings& p = UserSettings::Instance();
    EXPECT_EQ(p.numberOfSkips, 1);
    EXPECT_EQ(p.unlockedSongs, (std::vector<std::string>{songs[0].localId, songs[1].localId}));
}

TEST_F(AttemptWindow, ASpecialModesIntroShowsItsBadgeOnTheModeToggle) {
    songs = {ShortSong(0)};
    songs[0].mode = LevelMode::Blocks;
    Onboarded([](UserSettings& p) { p.completedTutorials[TutorialType::BlocksMode] = true; });
    OpenFirstSong();
    ASSERT_NE(level->hud.modeToggleIcon, nullptr);
    EXPECT_TRUE(Shown(level->hud.modeToggle));
    EXPECT_EQ(level->hud.modeToggleIcon->sprite, "mode_blocks");
    Shot("attempt_mode_toggle.png");
}

TEST_F(AttemptWindow, AChannelsIconOpensThePickerWhoseProgramReachesTheSynthAndStays) {
    songs = {InstrumentSong(0), ShortSong(1)};
    Onboarded([](UserSettings& p) {
        p.numberOfCompletes = 3;
        p.autopilot = true;
        p.completedTutorials[TutorialType::FirstPlay] = true;
    });
    RecordingSound sound;
    audio::SoundSystem::Install(&sound);
    OpenFirstSong();
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    ASSERT_EQ(level->channelInstrumentIcon.count(0), 1u);
    GameObject& icon = *level->channelInstrumentIcon.at(0);
    EXPECT_EQ(icon.GetComponent<Image>()->sprite, GeneralMidiInstruments()[0].icon);
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, kFps));
    Frames(kFps / 2);
    ASSERT_TRUE(scene.songPlayer.IsPlaying());

    Click(icon);
    InstrumentSelectionController& picker = *hud->instruments;
    ASSERT_TRUE(Shown(&picker));
    EXPECT_TRUE(scene.songPlayer.IsPaused());
    EXPECT_TRUE(picker.buttons().at(0)->isActive());
    Frames(kFps / 2);  // the marked row is scrolled to
    Shot("instruments_picker.png");
    sound.song.commands.clear();
    Click(picker.buttons().at(3)->gameObject());
    EXPECT_EQ(sound.song.ForcedProgram(0), 3);
    EXPECT_EQ(sound.stream.ForcedProgram(0), 3);
    EXPECT_TRUE(picker.buttons().at(3)->isActive());
    EXPECT_FALSE(picker.buttons().at(0)->isActive());
    EXPECT_EQ(icon.GetComponent<Image>()->sprite, GeneralMidiInstruments()[0].icon);

    Click(RectTransform::Of(picker.gameObject()).transform().Find("Card/Close")->gameObject());
    EXPECT_FALSE(Shown(&picker));
    EXPECT_FALSE(scene.songPlayer.IsPaused());

    // A restart from the result screen plays the song with the chosen program again.
    ASSERT_TRUE(Until([&] { return Shown(hud->winResult); }, 15 * kFps));
    Frames(kFps / 2);
    if (auto* question = engine->FindComponent<ConfirmController>())
        Click(question->cancelBtn);
    Frames(2 * kFps);
    sound.song.commands.clear();
    sound.stream.commands.clear();
    Click(hud->restart[1]);
    AwaitHome(0);
    EXPECT_EQ(LevelController::updatedChannels.at(0).at(0), 3);
    EXPECT_EQ(sound.stream.ForcedProgram(0), 3);
}

// A star-trail song ends on the end-of-level panel: the odometer shows the run's stars in a
// window one digit tall (the digits above and below it are not drawn), and once the retry
// button has counted down, a click on it plays the song again in a fresh scene.
TEST_F(AttemptWindow, AStarTrailRunEndsOnTheStarCountWhoseRetryPlaysItAgain) {
    songs = {ShortSong(0), ShortSong(1)};
    songs[0].mode = LevelMode::StarTrail;
    Onboarded([](UserSettings& p) {
        p.autopilot = true;
        p.androidReviewAccepted = true;  // no review question over the panel
        p.completedTutorials[TutorialType::FirstPlay] = true;
        p.completedTutorials[TutorialType::StarTrailMode] = true;
    });
    OpenFirstSong();
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, kFps));
    FinalEndUIController& end = *hud->endPanel;
    ASSERT_TRUE(Until([&] { return Shown(&end); }, 15 * kFps));
    EXPECT_FALSE(GameController::failed);
    EXPECT_FALSE(Shown(hud->winResult));
    const int stars = level->_stars;
    ASSERT_TRUE(Until([&] { return end.restartButtonText->text == "3"; }, 4 * kFps));
    EXPECT_FLOAT_EQ(end.ntc->textDigit1->anchoredPosition.y,
                    float(stars) * NumberTickerController::kDigitStep);
    Frames(kFps / 2);  // the card has settled
    Shot("attempt_star_count.png");

    // White digits inside the ones window; none where its neighbours would be.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(window->ReadPixels(rgba, w, h));
    auto whites = [&](const Rect& r) {
        int n = 0;
        for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.yMax())); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.xMax())); ++x) {
                const uint8_t* p = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    };
    const Rect cell =
        RectTransform::Of(end.ntc->textDigit1->transform().parent()->gameObject()).screenRect();
    EXPECT_GT(whites(cell), 20);
    EXPECT_EQ(whites({cell.x, cell.y - cell.height, cell.width, cell.height}), 0);
    EXPECT_EQ(whites({cell.x, cell.yMax(), cell.width, cell.height}), 0);

    EXPECT_FALSE(end.restartButton->interactable());
    Click(end.restartButton);
    Frames(2);
    EXPECT_TRUE(Shown(&end));  // still counting down
    ASSERT_TRUE(Until([&] { return end.restartButton->interactable(); }, 4 * kFps));
    EXPECT_EQ(end.restartButtonText->text, "RETRY");
    EXPECT_EQ(UserSettings::Instance().levelStarPairs.at(songs[0].localId), stars);
    Click(end.restartButton);
    AwaitHome(0);
    EXPECT_EQ(level->tracksBuilt, 0);
}

}  // namespace
}  // namespace zv

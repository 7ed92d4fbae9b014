// The level controller's lifecycle: choosing the level, the start-up sequence, Play and its
// delayed start, the tutorial, pause and resume, and the ways out of the level.
#include <algorithm>
#include <stdexcept>

#include "core/level_group.h"
#include "core/song_gain.h"
#include "core/user_settings.h"
#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/midi/song_player.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "play/cameras.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/level_stage.h"
#include "play/level_world.h"
#include "play/play_link.h"
#include "play/player_controller.h"
#include "play/recorded_track.h"
#include "track/world_attribute.h"

namespace zv {

namespace {

// Accepts null, so callers can pass optional HUD pieces without checking them first.
void Show(GameObject* o, bool on) {
    if (o)
        o->SetActive(on);
}

// With no character this reads as 0, so DelayedStart's wait ends at once and PlayRoutine seeks to
// tick 0.
float CharacterZ() {
    const PlayerController* p = PlayerController::instance;
    return p ? p->transform().position().z : 0.f;
}

// The recorded track of a real-music level; null before start-up made it or for other modes.
RecordedMusic* RecordedMusicOf(const LevelController& c) {
    return c.HasRealMusic() ? c.gameObject().GetComponent<RecordedMusic>() : nullptr;
}

}  // namespace

// The mode picks which HUD group appears, and the requested level is copied into levelInfo.
// Without a request, Search and Preview leave levelInfo as it was, while Default takes the first
// level of the group. An empty group also leaves levelInfo untouched.
void LevelController::AssignLevelInfo() {
    auto activate = [](const std::vector<GameObject*>& huds) {
        for (GameObject* h : huds)
            Show(h, true);
    };
    switch (mode()) {
        case LevelControllerMode::Search:
        case LevelControllerMode::Preview:
            if (hideDefaultLevelLists)
                hideDefaultLevelLists();
            activate(mode() == LevelControllerMode::Search ? hud.searchHuds : hud.editorHuds);
            if (request.level)
                levelInfo = *request.level;
            return;
        case LevelControllerMode::Default:
            activate(hud.defaultHuds);
            if (request.level) {
                levelInfo = *request.level;
            } else if (!LevelGroupController::levelGroup.levelInfos.empty()) {
                levelInfo = LevelGroupController::levelGroup.levelInfos.front();
                // Recorded along with the fallback, so levelIndex() matches the level that was
                // actually taken.
                request.levelIndex = 0;
            }
            return;
    }
    // Each case returns, so only a value outside the handled modes gets here.
    throw std::invalid_argument("not a LevelControllerMode: " + std::to_string(int(mode())));
}

void LevelController::Start() {
    if (runsStartUp)
        StartUp();
}

// The order matters: levelInfo is chosen first because the rules, the toggle and the world depend
// on it, geometry is settled before the character is placed, and the character exists before the
// cameras are aimed at it. The track itself is not built here but in PlayRoutine.
void LevelController::StartUp() {
    layout.notePositionGetter = [this](const midi::NoteEvent& n, const midi::NoteEvent& prev,
                                       const Vec3& prevPos, float expectedX, int plane) {
        return layout.GetNotePositionFromPrevious(n, prev, prevPos, expectedX, plane);
    };
    AssignLevelInfo();
    if (mode() != LevelControllerMode::Preview && navigation)
        navigation->LevelStart(levelInfo);

    const UserSettingsData& p = Profile();
    // Tests the level's own mode, not the one Rules() decides. ShowStartButtons reads the result
    // later.
    modeToggleShown =
        levelInfo.mode != LevelMode::Default && levelInfo.mode != LevelMode::RealMusic;
    if (modeToggleShown) {
        if (hud.modeToggleIcon) {
            auto it = std::find_if(levelModes.begin(), levelModes.end(),
                                   [&](const auto& m) { return m.levelMode == levelInfo.mode; });
            hud.modeToggleIcon->sprite = it == levelModes.end() ? std::string() : it->onSprite;
        }
        // The tooltip gives way to a tutorial that is still due, so the two are not shown
        // together.
        Show(hud.modeToggleTooltip, !GetTutorialItem() && p.defaultModeTooltip);
    }

    // Control scheme, then the world (it may change the scheme and the geometry), then the
    // mode's own geometry over the world's; the world's scheme stands.
    ApplyModeControlAndGeometry();
    if (!worldHost)
        worldHost = std::make_unique<LevelWorldHost>(*this);
    worldHost->Build();
    // Kept across the second call, which picks a scheme from the mode again and would otherwise
    // overwrite the world's choice.
    const ControlType worldControl = tuning.controlType;
    ApplyModeControlAndGeometry();
    tuning.controlType = worldControl;
    if (stage && worldHost->world && worldHost->world->attribute)
        stage->ApplyWorld(*worldHost->world->attribute);

    PlaceSongTitle();
    currentFinalStageSpeed = initialFinalStageSpeed;

    // The character starts before the track's zero point. With an initialSpace of 30 it stands at
    // z = -30, and DelayedStart holds the song until it has covered that distance.
    const Vec3 at(0, 0, -tuning.initialSpace);
    // The scene's own maker comes first. Otherwise a character that already exists is kept, and
    // one is created only when there is none.
    if (createCharacter)
        createCharacter(at);
    else if (!PlayerController::instance)
        CreatePlayerCharacter(engine(), this, link, at, nullptr, p._catMode,
                              p._catMode ? p.catCharacter : p.character);
    // A projection the character already has is left in place.
    if (projection && PlayerController::instance && !PlayerController::instance->projection)
        PlayerController::instance->projection = projection;
    if (cameras && PlayerController::instance) {
        PlayerController& pc = *PlayerController::instance;
        cameras->UpdateCameraTargets(pc.transform(), pc.spine, p._catMode);
        cameras->StartIntroOrbit();
    }
    ShowStartButtons();

    if (midiFilePlayer)
        midiFilePlayer->SetSpeed(p.playSpeed);
    LoadMidiFile();

    if (HasRealMusic()) {
        RecordedMusic* music = gameObject().GetComponent<RecordedMusic>();
        if (!music)
            music = &gameObject().AddComponent<RecordedMusic>();
        music->Load(levelInfo);
        // The component is looked up when the callback runs, not captured now, so the call does
        // nothing if there is no recorded track by then.
        if (outcome)
            outcome->pauseRecordedTrack = [this] {
                if (RecordedMusic* m = RecordedMusicOf(*this))
                    m->Pause();
            };
    }
}

// Needs modeToggleShown, so StartUp works that out first. On a first play the editor, skins and
// home buttons stay hidden, and the editor button also needs the LevelEditor goal claimed.
void LevelController::ShowStartButtons() {
    const UserSettingsData& p = Profile();
    const bool editorUnlocked = p.claimedGoals.count(GoalType::LevelEditor) != 0;
    Show(hud.modeToggle, modeToggleShown);
    Show(hud.editorButton, editorUnlocked && !FirstPlay());
    Show(hud.enterCodeButton, editorUnlocked);
    Show(hud.catModeButton, editorUnlocked);
    Show(hud.skinsButton, !FirstPlay());
    Show(hud.homeButton, !FirstPlay());
    Show(hud.themesButton, p.numberOfCompletes >= kNumberOfLevelsToSwitch);
}

// Returns the first entry in list order that is not completed and fits this play. A kind missing
// from completedTutorials counts as not completed. FirstPlay depends on the profile's first play,
// FlyMode is never picked, and other kinds must match the level's mode.
std::optional<TutorialType> LevelController::GetTutorialItem() const {
    const UserSettingsData& p = Profile();
    const std::optional<TutorialType> forMode = TutorialFor(LevelInfoMode());
    for (TutorialType t : tutorials) {
        auto done = p.completedTutorials.find(t);
        if (done != p.completedTutorials.end() && done->second)
            continue;
        const bool fits = t == TutorialType::FirstPlay ? FirstPlay()
                          : t == TutorialType::FlyMode ? false
                                                       : forMode == t;
        if (fits)
            return t;
    }
    return std::nullopt;
}

void LevelController::Play() {
    StartRoutine(PlayRoutine());
}

// Handles both a fresh start and a continue. A fresh start builds the track, shows any due
// tutorial and waits for it to hide before the play HUD appears. A continue skips all that and
// resumes the music.
Routine LevelController::PlayRoutine() {
    if (navigation)
        navigation->CustomEvent("use_mode_" + EnumText(levelInfo.mode));
    // Without a song player this is false, so every Play is then a fresh start.
    const bool continuing = midiFilePlayer && midiFilePlayer->IsPlaying();
    if (!continuing) {
        GenerateTilesNew();
        ++tracksBuilt;
        if (std::optional<TutorialType> t = GetTutorialItem(); t && showTutorial) {
            // Shared between the panel's callback and the wait below, so the flag stays valid for
            // whichever of them outlives the other.
            auto hidden = std::make_shared<bool>(false);
            tutorialHidden_ = hidden;
            showTutorial(*t, [hidden] { *hidden = true; });
            WaitUntil until{[hidden] { return *hidden; }};
            co_await until;
            UserSettings& settings = UserSettings::Instance();
            // Completion is written only when the level reads the saved settings. A substituted
            // profile leaves them unchanged.
            if (!profile || profile == &settings) {
                settings.completedTutorials[*t] = true;
                settings.Save();
            }
        }
        PrepareAutoPilotData();
    }
    // Turns distance along the track into song position: at z = 50 with 0.5 units per tick the
    // song seeks to tick 100. A character still before the track has negative z, which is clamped
    // to tick 0. The check above zero also prevents a division by zero.
    if (midiFilePlayer && song.loaded() && effectiveUnitsPerTick() > 0)
        midiFilePlayer->SetTick(int64_t(std::max(CharacterZ(), 0.f) / effectiveUnitsPerTick()));
    ShowPlayHud();

    if (continuing) {
        if (cameras)
            cameras->StartRoutine(cameras->FromSlowMoToRealtime(1.1f, 0.2f));
        // No null check is needed, because continuing is true only when there is a player.
        midiFilePlayer->Resume();
        if (RecordedMusic* m = RecordedMusicOf(*this))
            m->Resume();
    } else {
        // Started as its own routine and not awaited, so the steps below can mark the game started
        // while the song still waits for the character to reach z = 0.
        StartRoutine(DelayedStart());
    }
    if (cameras)
        cameras->OnPlay();
    // In piano tiles gameStarted is not set here directly: either the view mode is applied, when
    // the cameras have markGameStarted, or the flag follows half a second later. Other modes set
    // it at once.
    if (PianoTiles()) {
        if (cameras && cameras->markGameStarted)
            cameras->ApplyViewMode();
        else
            StartRoutine(StartGameAfter(0.5));
    } else {
        if (cameras && VrMode())
            cameras->ApplyViewMode();
        GameController::gameStarted = true;
    }
}

Routine LevelController::StartGameAfter(double seconds) {
    co_await WaitSeconds{seconds};
    GameController::gameStarted = true;
}

// Swaps the start screen for the play screen. Zen mode hides the score, feedback and combo pieces.
void LevelController::ShowPlayHud() {
    for (GameObject* o : {hud.introCanvas, hud.homeButton, hud.searchButton, hud.settingsButton,
                          hud.modeToggle, hud.catModeButton, hud.editorButton, hud.skinsButton,
                          hud.themesButton, hud.collectablesPanel})
        Show(o, false);
    Show(hud.pauseButton, true);
    Show(hud.progressSlider, true);
    for (GameObject* o : {hud.scoreText, hud.feedbackContainer, hud.perfectComboContainer})
        Show(o, !ZenMode());
    // Only ever hides the icons; outside zen mode the container keeps its current state.
    if (ZenMode())
        Show(hud.instrumentIconContainer, false);
    Show(hud.diamondCountPanel, !ShouldHideDiamonds());
}

Routine LevelController::DelayedStart() {
    if (link)
        link->SendPlayRequest();
    // Checks once per frame, so the song starts on the first frame the character is at or past the
    // track's zero point.
    while (CharacterZ() < 0) {
        WaitEndOfFrame endOfFrame;
        co_await endOfFrame;
    }
    if (midiFilePlayer) {
        // Set before Play so the first notes already sound at this level's gain.
        audio::SoundSystem::Current().SetSongGain(SongGain(levelInfo));
        midiFilePlayer->Play();
    }
    if (HasRealMusic()) {
        // From here the recorded track is what is heard; the synthesizer only keeps time.
        if (midiFilePlayer)
            midiFilePlayer->SetVolume(0);
        if (RecordedMusic* m = RecordedMusicOf(*this))
            m->Play();
    }
}

// Stops the synthesizer and the recorded track together so they stay in step, and brings up the
// countdown panel, which Resume does not hide.
void LevelController::Pause() {
    Show(hud.countdownPanel, true);
    if (midiFilePlayer)
        midiFilePlayer->Pause();
    if (RecordedMusic* m = RecordedMusicOf(*this))
        m->Pause();
}

void LevelController::Resume() {
    if (midiFilePlayer)
        midiFilePlayer->Resume();
    if (RecordedMusic* m = RecordedMusicOf(*this))
        m->Resume();
}

// A second call cancels the pending resume and starts the 1.5 seconds again, so only one Resume
// follows.
void LevelController::ResumeDelayed() {
    if (delayedResume_)
        StopRoutine(delayedResume_);
    delayedResume_ = StartRoutine(ResumeAfter(1.5));
}

Routine LevelController::ResumeAfter(double seconds) {
    // Checked once, before the wait: nothing is resumed if play has not begun or is already over.
    if (!GameController::gameStarted || GameController::gameEnded)
        co_return;
    co_await WaitRealSeconds{seconds};
    Resume();
    // Zero means no resume is pending, so the next ResumeDelayed does not try to stop this
    // finished routine.
    delayedResume_ = 0;
}

// Touches only the song player, unlike Pause, which also stops the recorded track and shows the
// panel.
void LevelController::MidiPause() {
    if (midiFilePlayer)
        midiFilePlayer->Pause();
}

void LevelController::MidiResume() {
    if (midiFilePlayer)
        midiFilePlayer->Resume();
}

void LevelController::OnApplicationPause(bool paused) {
    // Acts only while the song is running and not yet paused, and leaves the final stage alone.
    // Returning to the application does nothing here.
    if (paused && !isInFinalStage && midiFilePlayer && midiFilePlayer->IsPlaying() &&
        !midiFilePlayer->IsPaused())
        Pause();
}

void LevelController::OnApplicationFocus(bool focus) {
    // Losing the focus pauses as minimising does; coming back leaves the pause panel up.
    OnApplicationPause(!focus);
}

void LevelController::OpenEditor() {
    if (navigation)
        navigation->LoadEditor(std::nullopt);
}

void LevelController::GoBackToEditorScreen(bool clear) {
    // Passes on the level the scene was asked for, not levelInfo, so a level taken as the
    // catalogue fallback opens a fresh editor.
    if (navigation)
        navigation->LoadEditor(clear ? std::nullopt : request.level);
}

void LevelController::GoToDashboardScreen() {
    if (navigation)
        navigation->LoadDashboard();
}

// The tooltip's dismissal is saved to the settings, while the mode choice lasts only for this run.
// The scene restarts so that StartUp applies the new choice.
void LevelController::OnToggleMode() {
    UserSettings& settings = UserSettings::Instance();
    settings.defaultModeTooltip = false;
    settings.Save();
    SetDefaultModeDisabled(!DefaultModeDisabled());
    if (navigation)
        navigation->RestartScene();
}

void LevelController::Share() {
    if (!navigation)
        return;
    navigation->ShareText("Play My Level", "I created this song in Zorvane. \nDownload it " +
                                               navigation->LandingPage() + " and use the code " +
                                               levelInfo.id);
}

}  // namespace zv

/*
 * Answers what the parts of a level attempt ask of one another, and builds the object tree that
 * holds them. The link methods mostly forward to the level, its stage, the music loop, the final
 * stage or the cameras, and do nothing or give a quiet default while the target is null. Hit
 * counts come from two places, the scene's own tally and the one in the stage's context, and are
 * joined only when read. BuildPlayScene makes the level and its stage first, because the score,
 * outcome, cameras, final stage and music loop are then constructed from them or wired to them
 * through callbacks.
 */
#include "play/play_scene.h"

#include "play/instrument_selection.h"

#include <algorithm>

#include "core/user_settings.h"
#include "platform/audio/sound_system.h"
#include "platform/engine/engine.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "play/camera_rig.h"
#include "play/cameras.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/level_stage.h"
#include "play/music_loop.h"
#include "play/play_effects.h"
#include "play/play_hud.h"
#include "play/player_controller.h"
#include "play/score_controller.h"
#include "track/note_plane.h"

namespace zv {

PlayScene::PlayScene() = default;
PlayScene::~PlayScene() = default;

// Undoes the Connect made in BuildPlayScene; the loop object itself stays owned by `music` until
// the scene is destructed.
void PlayScene::OnDestroy() {
    if (music)
        music->Disconnect();
}

LevelStage* PlayScene::Stage() const {
    return level ? level->stage.get() : nullptr;
}

// Adds the hits reported through PlaySuccess to those counted in the stage's context: 12 and 30
// give 42. Without a stage only the first tally counts.
int PlayScene::perfects() const {
    const LevelStage* s = Stage();
    return perfects_ + (s ? s->context.perfects : 0);
}
int PlayScene::goods() const {
    const LevelStage* s = Stage();
    return goods_ + (s ? s->context.goods : 0);
}
// Takes the larger value instead of the sum, so a wrong step that also ended the attempt is not
// counted twice. Failing with no wrong step gives 1, failing after three gives 3.
int PlayScene::misses() const {
    const LevelStage* s = Stage();
    const int wrong = s ? s->context.wrongSteps : 0;
    return std::max(wrong, GameController::failed ? 1 : 0);
}

bool PlayScene::GameStarted() const {
    return GameController::gameStarted;
}
bool PlayScene::GameEnded() const {
    return GameController::gameEnded;
}
bool PlayScene::Failed() const {
    return GameController::failed;
}
// The qualified call reaches the base class's default of 0.1 s; an unqualified one would call this
// override again.
double PlayScene::ErrorEnterDuration() const {
    return game ? game->ErrorEnterDuration() : PlayLink::ErrorEnterDuration();
}
double PlayScene::ErrorStayDuration() const {
    return game ? game->ErrorStayDuration() : PlayLink::ErrorStayDuration();
}
void PlayScene::LoseLevel() {
    if (level)
        level->LoseLevel();
}
void PlayScene::WinLevel() {
    if (level)
        level->WinLevel();
}
void PlayScene::PlaySuccess(bool isPerfect) {
    // The conditional yields the member itself, not a copy, so the increment lands on the chosen
    // counter. It counts even when there is no level to pass the hit on to.
    ++(isPerfect ? perfects_ : goods_);
    if (level)
        level->PlaySuccess(isPerfect);
}
NotePlane* PlayScene::MainPlane(int32_t index) const {
    const LevelStage* s = Stage();
    return s ? s->MainPlane(index) : nullptr;
}
NotePlane* PlayScene::MidAirPlane(int32_t index) const {
    const LevelStage* s = Stage();
    return s ? s->MidAirPlane(index) : nullptr;
}
void PlayScene::PlayLandingEffect(Vec3 position, Vec3 scale, Color color, bool isPerfect) {
    if (LevelStage* s = Stage())
        NotePlane::Play(s->context, position, scale, color, isPerfect);
}
void PlayScene::UpdateNote() {
    if (music)
        music->UpdateNote();
}
const AnimationCurve* PlayScene::AutoPilotCurve() const {
    return level ? &level->autoPilotCurve : nullptr;
}
const AnimationCurve* PlayScene::MidAirCurve() const {
    return level ? &level->layoutSteps.midAirCurve : nullptr;
}
bool PlayScene::CatMode() const {
    // A profile set on the level takes precedence over the global settings.
    const UserSettingsData& p =
        level && level->profile ? *level->profile : UserSettings::Instance();
    return p._catMode;
}

bool PlayScene::InstrumentPickerOpen() const {
    // A picker that exists but is hidden, itself or through a parent, counts as closed.
    return instrumentPicker && instrumentPicker->gameObject().activeInHierarchy();
}

std::string PlayScene::InstrumentFamilyIcon(int family) const {
    const std::vector<Instrument>& families = InstrumentsFor(CatMode());
    // The sign is tested before the cast, since -1 as size_t would become a huge index. A family
    // outside the table gives an empty name.
    return family >= 0 && size_t(family) < families.size() ? families[size_t(family)].icon
                                                           : std::string();
}

void PlayScene::OnFinalJumpLanded() {
    if (finalStage)
        finalStage->OnFinalJumpLanded();
}
// Only a level opened by code is counted; editor previews and catalogue songs are not.
void PlayScene::SendPlayRequest() {
    if (level && level->mode() == LevelControllerMode::Search && sendPlayReport)
        sendPlayReport(level->levelInfo);
}

void PlayScene::PublishWrap() {
    if (!level || !publishLevel || level->mode() != LevelControllerMode::Preview)
        return;
    // The answer may come after the scene has gone. The weak pointer is tested before any member
    // is touched, because `this` would dangle by then.
    std::weak_ptr<int> alive = lifetime();
    publishLevel(level->levelInfo, [this, alive](std::optional<LevelInfo> published) {
        if (alive.expired() || !published)
            return;
        // The level and its request hold separate copies, so both are replaced to keep them in
        // agreement.
        level->levelInfo = *published;
        level->request.level = *published;
        if (publishedLevelIdText)
            publishedLevelIdText->text = published->id;
        if (publishSuccess)
            publishSuccess->SetActive(true);
    });
}

void PlayScene::ShowBonusBanner() {
    if (showBonusBanner)
        showBonusBanner();
}
void PlayScene::OnFlightExit() {
    if (cameras)
        cameras->OnFlightExit();
}

PlayScene& BuildPlayScene(Engine& engine, PlayRequest request) {
    GameObject& root = engine.CreateObject("Play Scene");
    PlayScene& scene = root.AddComponent<PlayScene>();
    audio::SoundSystem& sound = audio::SoundSystem::Current();
    scene.songPlayer.SetSink(sound.SongSink());
    scene.streamPlayer.SetSink(sound.StreamSink());

    GameObject& levelObject = engine.CreateObject("Level Controller", &root.transform());
    LevelController& level = levelObject.AddComponent<LevelController>();
    scene.level = &level;
    level.request = std::move(request);
    level.runsStartUp = true;
    level.midiFilePlayer = &scene.songPlayer;
    level.midiStreamPlayer = &scene.streamPlayer;
    level.link = &scene;
    // The stage reference is used again below for the reward HUD, the final stage's templates and
    // its plane context.
    LevelStage& stage = level.BuildStage(&root.transform());
    level.projection = &engine.CreateObject("Projection", &root.transform()).transform();

    GameObject& gameObject = engine.CreateObject("Game Controller", &root.transform());
    scene.game = &gameObject.AddComponent<GameController>();
    scene.game->level = &level;
    scene.score = std::make_unique<ScoreController>(level);
    scene.score->UseRewardHud(stage.rewardHud);
    level.scoreController = scene.score.get();
    // Takes references to the score and the game controller, so both must exist by this point.
    scene.outcome = std::make_unique<LevelOutcome>(level, *scene.score, *scene.game);
    level.outcome = scene.outcome.get();
    level.layoutSteps.placeStarMarker = [&level](const midi::NoteEvent& n) {
        // The song's last tick can be read only once a song is loaded; a marker asked for earlier
        // is dropped.
        if (level.stage && level.song.loaded())
            level.stage->rewardHud.PlaceStarMarker(n, level.song.song().TickLast);
    };

    GameObject& camerasObject = engine.CreateObject("Cameras", &root.transform());
    PlayCameras& cameras = camerasObject.AddComponent<PlayCameras>();
    cameras.level = &level;
    cameras.projection = level.projection;
    // Started at all, paused or not: the top-down guides are made once per run.
    cameras.songPlaying = [&scene] { return scene.songPlayer.IsPlaying(); };
    cameras.markGameStarted = [] { GameController::gameStarted = true; };
    level.cameras = &cameras;
    scene.cameras = &cameras;
    scene.mainCamera = BuildCameraRig(engine, cameras, &root.transform()).camera;
    BuildPianoGuides(engine, cameras);
    // The kind of fail camera passed in is ignored. The control type is read when the level is
    // lost, not when this is wired.
    scene.outcome->raiseFailCamera = [&cameras, &level](FailCamera) {
        cameras.OnLose(level.tuning.controlType, true);
    };
    scene.outcome->raiseWinCamera = [&cameras] { cameras.OnWin(); };
    scene.outcome->raiseGameCamera = [&cameras] { cameras.OnRevive(); };
    scene.score->switchToFlyingMode = [&cameras] { cameras.SwitchToFlyingMode(); };

    scene.finalStage = std::make_unique<FinalStage>(level);
    scene.finalStage->tileTemplate = stage.templates.finalStage;
    scene.finalStage->gateTemplate = MakeFinalStageGate;
    scene.finalStage->planeContext = &stage.context;
    // Captures the plain pointer, so `scene.score` must not be replaced while the final stage can
    // still call this.
    scene.finalStage->setMultiplier = [score = scene.score.get()](float m) {
        score->SetCurrentMultiplier(m);
    };
    stage.finalStage = scene.finalStage.get();

    // The scene goes in as the second argument to serve as the loop's link to the rest of play.
    scene.music = std::make_unique<MusicLoop>(level, scene);
    scene.music->Connect();
    levelObject.AddComponent<MusicLoopRunner>().loop = scene.music.get();
    // Only a scene someone can press gets a screen (headless runs start play themselves).
    if (EventSystem::current()) {
        BuildPlayHud(engine, scene);
        BuildPlayEffects(engine, scene);
    }
    return scene;
}

}  // namespace zv

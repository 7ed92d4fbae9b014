/*
 * Builds the track of a level and connects its planes to the rest of the game. The stage makes the
 * templates, the pools and three streamers that share one context; Prepare fills in the mode and
 * song, ApplyWorld swaps in a world's planes, and the layout calls back to place the start and
 * finish and to hand its lists to the streamers. Through the context the planes read the song, the
 * character and the game flags, and report hits, misses, wins and losses. Collected items come in
 * through the pools' sink and go on to the score.
 */
#include "play/level_stage.h"

#include <algorithm>

#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"
#include "platform/physics/physics.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/player_controller.h"
#include "play/score_controller.h"
#include "track/note_plane.h"
#include "track/note_plane_kinds.h"
#include "track/worlds.h"

namespace zv {
namespace {

// Two gold posts and a beam over the track, `halfSpan` from the centre line to each post,
// and a strip of the finish colour on the track between them.
GameObject& MakeFinishLine(Engine& engine, Transform* parent, float halfSpan, Color strip) {
    auto glowing = [](const char* name, Color c) {
        MaterialPtr m = MakeMaterial(name, c);
        m->emission = c;
        m->emissionStrength = 0.6f;
        return m;
    };
    const MaterialPtr gold = glowing("finish line", Color::FromHex("#FFC23D"));
    constexpr float kHeight = 4.2f, kThick = 0.22f;
    GameObject& line = engine.CreateObject("Finish Line", parent);
    auto part = [&](const char* name, Vec3 at, Vec3 size, const MaterialPtr& look) {
        GameObject& o = engine.CreateObject(name, &line.transform());
        o.transform().localPosition = at;
        o.transform().localScale = size;
        o.AddComponent<MeshRenderer>(Mesh::SharedBox(), look);
    };
    // Each post is centred at half its height, so it stands on the line's origin. With a halfSpan
    // of 3 the posts sit at x = -3 and 3, and the beam is 6.22 long, which brings its ends flush
    // with their outer faces.
    for (float side : {-1.f, 1.f})
        part("Post", Vec3(side * halfSpan, kHeight / 2, 0), Vec3(kThick, kHeight, kThick), gold);
    part("Beam", Vec3(0, kHeight, 0), Vec3(2 * halfSpan + kThick, 0.4f, kThick), gold);
    part("Strip", Vec3(0, 0.01f, 0), Vec3(2 * halfSpan, 0.03f, 0.35f),
         glowing("finish strip", strip));
    return line;
}

}  // namespace

// ---------------------------------------------------------------- context

LevelPlaneContext::LevelPlaneContext(LevelController& level)
    : PlaneContext(level.tuning, &level.song), level_(level) {}

Color LevelPlaneContext::GetNoteColor(const midi::NoteEvent& note) const {
    return level_.layout.GetNoteColor(note, assets.noteGradient);
}

float LevelPlaneContext::SongTimeMs() const {
    const midi::SongPlayer* p = level_.midiFilePlayer;
    // The time is worked out from the player's current tick through the level, so it needs both a
    // player and a loaded song; until then it reads 0.
    if (!p || !level_.song.loaded())
        return 0;
    return level_.GetRealtimeMs(p->CurrentTick());
}

bool LevelPlaneContext::SongPlaying() const {
    const midi::SongPlayer* p = level_.midiFilePlayer;
    return p && p->IsPlaying() && !p->IsPaused();
}

void LevelPlaneContext::PlayStreamEvent(const midi::NoteEvent& note) {
    if (level_.midiStreamPlayer)
        level_.midiStreamPlayer->PlayEvent(note);
}

Vec3 LevelPlaneContext::CharacterPosition() const {
    const PlayerController* p = PlayerController::instance;
    // With no character this gives the origin, which a caller cannot tell from a character
    // standing there.
    return p ? p->transform().position() : Vec3(0);
}

bool LevelPlaneContext::CharacterErrorState() const {
    const PlayerController* p = PlayerController::instance;
    return p && p->errorState;
}

Rigidbody* LevelPlaneContext::CharacterBone(std::string_view path) {
    PlayerController* p = PlayerController::instance;
    if (!p)
        return nullptr;
    // The result is null in three cases: no character, no bone at that path, or a bone without a
    // rigid body.
    Transform* bone = p->transform().Find(std::string(path));
    return bone ? bone->gameObject().GetComponent<Rigidbody>() : nullptr;
}

Rigidbody* LevelPlaneContext::CharacterBody() {
    PlayerController* p = PlayerController::instance;
    return p ? p->gameObject().GetComponent<Rigidbody>() : nullptr;
}

void LevelPlaneContext::OnWrongNoteStepped() {
    // Counted before the character is looked up, so the total is right even in a scene without
    // one.
    ++wrongSteps;
    if (PlayerController* p = PlayerController::instance)
        p->OnWrongNoteStepped();
}

bool LevelPlaneContext::GameStarted() const {
    return GameController::gameStarted;
}
bool LevelPlaneContext::GameEnded() const {
    return GameController::gameEnded;
}
bool LevelPlaneContext::ShouldDieImmediately() const {
    return level_.ShouldDieImmediately();
}
bool LevelPlaneContext::CatMode() const {
    return (level_.profile ? *level_.profile : UserSettings::Instance())._catMode;
}
bool LevelPlaneContext::VrMode() const {
    return level_.VrMode();
}
bool LevelPlaneContext::PianoTiles() const {
    return level_.PianoTiles();
}
void LevelPlaneContext::LoseLevel() {
    level_.LoseLevel();
}
void LevelPlaneContext::WinLevel() {
    level_.WinLevel();
}
void LevelPlaneContext::PlaySuccess(bool isPerfect) {
    // The conditional picks the counter itself, so exactly one of the two goes up before the level
    // hears of the hit.
    ++(isPerfect ? perfects : goods);
    level_.PlaySuccess(isPerfect);
}
void LevelPlaneContext::OnChooseOperation(const Operation& op) {
    if (level_.scoreController)
        level_.scoreController->OnChooseOperation(op);
}
void LevelPlaneContext::SetFailJoint(GameObject& joint) {
    failJoint = &joint;
    // The outcome needs the joint as well, because a revive destroys it from there.
    if (level_.outcome)
        level_.outcome->SetFailJoint(joint);
}
void LevelPlaneContext::SetActiveRegion(int32_t noteIndex) {
    // An index without a region leaves the active one as it was. The region set here decides where
    // LevelOutcome::RevivePlacement restarts the attempt.
    auto it = level_.layout.noteRegionMap.find(noteIndex);
    if (it != level_.layout.noteRegionMap.end())
        level_.layout.activeRegion = it->second;
}

// ---------------------------------------------------------------- stage

LevelStage::LevelStage(Engine& engine, LevelController& level, Transform* parent)
    : context(level),
      templates(engine, context),
      pools(engine),
      rewardHud(engine),
      engine_(engine),
      level_(level) {
    // The jump-start plane's own jetpack is made outside the pools: adopt it so that its
    // pick-up reaches the level like any other.
    templates.jumpStart = [make = templates.jumpStart, this](Engine& e,
                                                             Transform* p) -> GameObject& {
        // `make` holds the factory as it was before this assignment; calling templates.jumpStart
        // here would call this wrapper again without end.
        GameObject& o = make(e, p);
        if (auto* plane = o.GetComponent<JumpStartPlane>(); plane && plane->jetpackCollectible)
            if (auto* c = plane->jetpackCollectible->GetComponent<CollectibleController>())
                pools.Adopt(*c);
        return o;
    };
    // Comes after the wrapping above, so that the jump-start factory is already the adopting one
    // when the templates are installed.
    templates.Install();
    context.assets.diamond = pools.PoolFor(CollectibleType::Diamond);
    context.assets.diamond10x = pools.PoolFor(CollectibleType::DiamondMulti);
    context.assets.star = pools.PoolFor(CollectibleType::Star);
    pools.sink = this;

    root_ = &engine.CreateObject("Track", parent);
    auto streamer = [&](const char* name) -> GameObject& {
        return engine.CreateObject(name, &root_->transform());
    };
    mainNotePlaneGenerator = &streamer("Note Planes").AddComponent<TileGenerator>();
    midAirNotePlaneGenerator = &streamer("Mid-Air Planes").AddComponent<TileGenerator>();
    backgroundGenerator = &streamer("Background Planes").AddComponent<BackgroundTileGenerator>();
    // The streamers have different types, so each is cast to the shared base to go into one list.
    for (PlaneStreamer* s : {static_cast<PlaneStreamer*>(mainNotePlaneGenerator),
                             static_cast<PlaneStreamer*>(midAirNotePlaneGenerator),
                             static_cast<PlaneStreamer*>(backgroundGenerator)})
        s->context = &context;
    // Statics outlive any one stage, so values left by an earlier level are reset here.
    NotePlane::ResetStatics();
}

LevelStage::~LevelStage() {
    // The root may already have gone with its parent. Otherwise it is destroyed at once, while the
    // context that its planes and streamers point to still exists, since members are destroyed
    // after this body.
    if (root_ && !root_->destroyed())
        engine_.DestroyImmediate(*root_);
}

void LevelStage::Prepare() {
    // Set here and not in the constructor because the level's mode may not be known yet when the
    // stage is made.
    context.tilesReachNext = level_.PianoTiles() || level_.ZigZag();
    context.SetSong(&level_.song);
    context.assets.noteGradient = level_.noteGradient;
}

void LevelStage::ApplyWorld(const WorldAttribute& world) {
    // A plane the world lacks becomes an empty prefab, which also clears the one an earlier world
    // set. The empty value is what later makes the start and finish fall back to the templates'
    // own.
    worldNote_ = world.notePlane ? WithPlaneContext(world.notePlane, &context) : Prefab();
    worldDouble_ =
        world.doubleNotePlane ? WithPlaneContext(world.doubleNotePlane, &context) : Prefab();
    worldStart_ = world.startPlane ? WithPlaneContext(world.startPlane, &context) : Prefab();
    worldFinish_ = world.finishPlane ? WithPlaneContext(world.finishPlane, &context) : Prefab();
    templates.Install(worldNote_ ? &worldNote_ : nullptr, worldDouble_ ? &worldDouble_ : nullptr);
    ApplyWorldToPlaneAssets(world, context.assets);
    // Set again after the world has been applied to the assets, so that the pick-ups still come
    // from this stage's pools.
    context.assets.diamond = pools.PoolFor(CollectibleType::Diamond);
    context.assets.diamond10x = pools.PoolFor(CollectibleType::DiamondMulti);
    context.assets.star = pools.PoolFor(CollectibleType::Star);
}

NotePlane* LevelStage::MainPlane(int32_t index) const {
    return mainNotePlaneGenerator->eventCubeMap.Find(index);
}
NotePlane* LevelStage::MidAirPlane(int32_t index) const {
    return midAirNotePlaneGenerator->eventCubeMap.Find(index);
}
NotePlane* LevelStage::BackgroundPlane(int32_t index) const {
    return backgroundGenerator->eventCubeMap.Find(index);
}

void LevelStage::ForgetPositions() {
    mainNotePlaneGenerator->ForgetPosition();
    midAirNotePlaneGenerator->ForgetPosition();
    backgroundGenerator->ForgetPosition();
}

NotePlane* LevelStage::PlaceFixed(const Prefab& prefab, const char* name, Vec3 at, float length,
                                  float zOffset) {
    if (!prefab)
        return nullptr;
    ObjectPool& pool = templates.PoolOf(prefab, name);
    GameObject& o = pool.Spawn(at, &root_->transform());
    auto* plane = o.GetComponent<NotePlane>();
    if (!plane) {
        // A prefab without a NotePlane is of no use here, so the object goes back to its pool and
        // does not stay on the track.
        pool.Return(o);
        return nullptr;
    }
    // Keeps the length above zero: a section of length 0 gets 0.01.
    plane->length = std::max(length, 0.01f);
    plane->zOffset = zOffset;
    // Remembering the pool lets the next layout return this plane to where it came from.
    plane->origin = &pool;
    plane->context = &context;
    return plane;
}

void LevelStage::CreateStartPlane(TrackLayout&, const StartSection& s) {
    // A new layout first gives the old plane back to its pool, unless the object has been
    // destroyed in the meantime.
    if (startPlane && startPlane->origin && !startPlane->gameObject().destroyed())
        startPlane->origin->Return(startPlane->gameObject());
    // The offset is half the length, so a section 8 long gets an offset of 4.
    startPlane = PlaceFixed(worldStart_ ? worldStart_ : templates.start, "Start", s.planePosition,
                            s.planeLength, s.planeLength / 2);
}

void LevelStage::LayOutFinish(TrackLayout& layout, const FinishLayout& f) {
    if (finishPlane && finishPlane->origin && !finishPlane->gameObject().destroyed())
        finishPlane->origin->Return(finishPlane->gameObject());
    finishPlane = PlaceFixed(worldFinish_ ? worldFinish_ : templates.finish, "Finish",
                             f.finishPlanePosition, f.finishPlaneLength, f.finishPlaneZOffset);
    if (f.finishLineVisible && !finishLine) {
        // Clear of the widest tiles at either edge of the track.
        const LevelTuning& t = level_.tuning;
        // With a playable width of 4 and tiles 1 wide, the posts stand 3 from the centre, while a
        // tile centred on the edge at 2 reaches only 2.5. The line is made once, so later layouts
        // move it but keep this span.
        finishLine = &MakeFinishLine(engine_, &root_->transform(), t.playableWidth / 2 + t.width,
                                     templates.palette().finish);
    }
    if (finishLine) {
        // Runs on every layout once the line exists, so one made earlier is hidden again when the
        // new finish does not want it.
        finishLine->SetActive(f.finishLineVisible);
        finishLine->transform().SetPosition(Vec3(0, 0, f.finishLineZ));
    }
    if (f.finalStage && finalStage)
        finalStage->LayOut(layout, f);
}

void LevelStage::HandToStreamers(TrackLayout& layout) {
    mainNotePlaneGenerator->midiEventsData = layout.planes;
    // Without a distance from the layout the streamer keeps the one it has. A fraction is cut off,
    // so 12.9 becomes 12.
    if (layout.mainExitDistance)
        mainNotePlaneGenerator->exitDistance = int64_t(*layout.mainExitDistance);
    midAirNotePlaneGenerator->midiEventsData = layout.midAirPlanes;
    backgroundGenerator->midiEventsData = layout.backgroundEvents;
    // Comes after the lists are replaced, as a position kept from the old lists may not fit the
    // new ones.
    ForgetPositions();
}

void LevelStage::OnCollect(CollectibleController& collectible) {
    // Without a score controller the pick-up is simply not counted.
    if (level_.scoreController)
        level_.scoreController->OnCollect(collectible);
}

}  // namespace zv

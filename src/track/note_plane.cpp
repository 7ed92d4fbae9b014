/*
 * Runs the life of a pooled tile from being shown to being hidden, and answers its questions about
 * the level. Start initialises the first showing directly; later showings mark the plane pending
 * and LateUpdate initialises it, once its new note is in place. OnReadNote then compares the
 * character's position with the plane's and drives the feedback: tweens, particles, haptics or a
 * wrong note. OnDisable gives the leftover collectibles back to their pools. PlaneContext takes
 * its answers from the loaded song and falls back to the tuning or the note itself without one.
 */
#include "track/note_plane.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "core/remote_config.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/tween/tween.h"
#include "track/option_gates.h"

namespace zv {

// ---------------------------------------------------------------- gate operations

std::string OperationAmountText(float amount) {
    // The shortest form that reads back as the same float: 2 gives "2" and 0.5 gives "0.5".
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, amount);
    return std::string(buf, r.ptr);
}

float ToTenths(float value) {
    // Halves round away from zero, so 0.25 becomes 0.3 and -0.25 becomes -0.3.
    return std::round(value * 10.f) / 10.f;
}

std::string TenthsText(float value) {
    char buf[32];
    // The decimal is written even when it is zero: 2 gives "2.0".
    auto r = std::to_chars(buf, buf + sizeof buf, ToTenths(value), std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------- context

float PlaneContext::effectiveUnitsPerTick() const {
    return song_ && song_->loaded() ? song_->effectiveUnitsPerTick() : tuning_->unitsPerMillisecond;
}

float PlaneContext::GetNoteLength(const midi::NoteEvent& note) const {
    if (song_ && song_->loaded())
        return song_->GetNoteLength(note, tilesReachNext);
    // Without a song, a 480-tick note at the default 0.015 is 7.2 units long.
    return effectiveUnitsPerTick() * float(note.Length);
}

int64_t PlaneContext::AbsoluteTick(const midi::NoteEvent& note) const {
    // The index is checked against the file's events because GetEvent looks the note up there; a
    // note from elsewhere keeps its own tick.
    if (song_ && song_->loaded() && note.Index >= 0 &&
        size_t(note.Index) < song_->song().fileEvents.size())
        return song_->GetEvent(note).absoluteTime;
    return note.Tick;
}

MaterialPtr PlaneContext::GetBackgroundMaterial(const midi::NoteEvent& note) {
    // The cache is keyed by pitch alone, so the first note of a pitch fixes the colour for later
    // ones, whatever their track. The planes share the returned material.
    auto found = bgNoteMaterialPair.find(note.Value);
    if (found != bgNoteMaterialPair.end())
        return found->second;
    float lo = 0, hi = 127;
    if (song_ && note.Track >= 0 && size_t(note.Track) < song_->trackMinMax.size())
        std::tie(lo, hi) = song_->trackMinMax[size_t(note.Track)];
    // In a track ranging from 40 to 80, note 60 gives 0.5. A track with a single pitch gives 0,
    // which avoids dividing by zero.
    float t = hi != lo ? Clamp01((float(note.Value) - lo) / (hi - lo)) : 0.f;
    Color c = Color::Lerp(assets.noteGradient.Evaluate(t), assets.passiveNoteColor, 0.9f);
    MaterialPtr m =
        assets.noteMaterial ? assets.noteMaterial->Clone() : std::make_shared<Material>();
    m->name = "Background " + std::to_string(note.Value);
    m->color = c;
    bgNoteMaterialPair.emplace(note.Value, m);
    return m;
}

OperationPair PlaneContext::GateOperations(const midi::NoteEvent& note) const {
    if (song_)
        if (auto pair = MathOperation::PairOf(song_->optionNoteEvents, note.Index))
            return *pair;
    // The caller still gets a usable default pair, so a gate without data can be built.
    log::Warning("no gate operations for note " + std::to_string(note.Index));
    return {};
}

bool PlaneContext::HapticsEnabled() const {
    return RemoteConfig::ENABLE_HAPTICS();
}

// ---------------------------------------------------------------- companions

void NotePlaneMeshController::OnCollisionEnter(const Collision& collision) {
    GameObject* other =
        collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    // The tag may sit on the body or on the struck collider's object, so both are tested.
    bool player = (other && other->tag == "Player") ||
                  (collision.gameObject && collision.gameObject->tag == "Player");
    if (player)
        onCollisionEnter.Invoke(gameObject());
}

void NotePlaneMeshController::OnTriggerEnter(Collider& other) {
    onTriggerEnter.Invoke(other);
}

void MultiParticleSystem::Play() {
    for (ParticleEmitter* ps : _particleSystems) {
        if (!ps)
            continue;
        int count = ps->bursts.empty()
                        ? 0
                        : std::max(ps->bursts.front().minCount, ps->bursts.front().maxCount);
        ps->Emit(count);
    }
}

void NotePlaneController::Update() {
    if (isSelected && placeAtContainer && isSelected())
        placeAtContainer();
}

// ---------------------------------------------------------------- life

PlaneContext& NotePlane::ctx() const {
    // Callers may use the reference without a check; a plane without a level fails here, by name.
    if (!context)
        throw std::logic_error("note plane '" + gameObject().name + "' has no level context");
    return *context;
}

void NotePlane::Start() {
    // OnEnable cannot mark the first showing as pending, because started is still false then; this
    // call does that work.
    pending_ = false;
    if (context)
        Initialize();
    else
        log::Error("note plane '" + gameObject().name + "' started without a level context");
    started = true;
}

void NotePlane::OnEnable() {
    OnShown();
}

void NotePlane::OnShown() {
    // The streamer sets the note and sizes after taking the object from the pool, in the same
    // frame: initialise once this frame's updates are done, before anything is drawn.
    if (started)
        pending_ = true;
}

void NotePlane::LateUpdate() {
    // Without a context the request stays pending and is served in the first frame that has one.
    if (!pending_ || !context)
        return;
    pending_ = false;
    Initialize();
}

void NotePlane::OnDisable() {
    // A plane hidden before its LateUpdate must not be initialised by the old request.
    pending_ = false;
    if (gameObject().destroyed()) {
        // Going away with its scene: the pools may already be gone, and so are the collectibles.
        diamondObjects.clear();
        starCollectible = {};
        return;
    }
    ReturnCollectibles();
}

void NotePlane::ReturnCollectibles() {
    auto giveBack = [&](PlacedObject& p) {
        // An inactive collectible is no longer on the track, so it is left alone here.
        if (!p.alive() || !p.object->activeSelf())
            return;
        auto* tag = p.object->GetComponent<PlacedCollectible>();
        // Collected and placed again by another plane: no longer ours.
        if (!tag || tag->index != noteEvent.Index || !tag->pool)
            return;
        tag->pool->Return(*p.object);
    };
    for (PlacedObject& d : diamondObjects)
        giveBack(d);
    diamondObjects.clear();
    giveBack(starCollectible);
    starCollectible = {};
}

// ---------------------------------------------------------------- initialisation

void NotePlane::ShowMesh(MeshRenderer* mesh, bool on) {
    if (!mesh)
        return;
    mesh->visible = on;
    mesh->gameObject().SetActive(on);
}

void NotePlane::StopTweens(MeshRenderer& mesh) {
    // JumpAnim tweens the transform and FadeMesh the material, so both targets are cleared. A fade
    // left running would repaint the tile after it got its next note's colour.
    tween::KillTarget(&mesh.transform());
    if (mesh.sharedMaterial)
        tween::KillTarget(mesh.sharedMaterial.get());
}

Material& NotePlane::OwnMaterial(const MaterialPtr& source) {
    // The source matters on the first call alone. Later calls return the same copy and do not put
    // it back on the mesh, so code that swaps the mesh's material must restore it.
    if (!material) {
        material = source ? source->Clone() : std::make_shared<Material>();
        if (mr)
            mr->sharedMaterial = material;
    }
    return *material;
}

void NotePlane::NameAfterIndex() {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, noteEvent.Index);
    gameObject().name.assign(buf, r.ptr);
}

void NotePlane::NameAfterNote() {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, noteEvent.Value);
    gameObject().name.assign(buf, r.ptr);
}

void NotePlane::BaseInitialize() {
    if (mr) {
        Transform& t = mr->transform();
        t.localScale.z = length;
        // The z offset moves the tile's centre away from the plane's origin, where the note is
        // judged.
        t.localPosition = Vec3(0, -0.07f, zOffset);
        ShowMesh(mr, true);
        StopTweens(*mr);
    }
    InitializeCollectibles();
}

void NotePlane::Initialize() {
    BaseInitialize();
}

void NotePlane::InitializeCollectibles() {
    InitializeDiamonds();
    if (star)
        InitializeStar();
}

GameObject* NotePlane::TakeCollectible(ObjectPool* pool, Vec3 position) {
    if (!pool)
        return nullptr;
    GameObject& o = pool->Spawn(position);
    // A pooled object may still carry the tag from an earlier placement; it is overwritten, not
    // added twice.
    auto* tag = o.GetComponent<PlacedCollectible>();
    if (!tag)
        tag = &o.AddComponent<PlacedCollectible>();
    tag->index = noteEvent.Index;
    tag->pool = pool;
    return &o;
}

void NotePlane::InitializeDiamonds() {
    Vec3 at = transform().position() + Vec3(0, kCollectibleHeight, 0);
    for (int i = 0; i < numberOfDiamonds; ++i)
        if (GameObject* d = TakeCollectible(ctx().assets.diamond, at))
            diamondObjects.push_back({d, d->lifetime()});
}

void NotePlane::TakeStar(Vec3 position, Quat rotation) {
    if (GameObject* s = TakeCollectible(ctx().assets.star, position)) {
        s->transform().SetRotation(rotation);
        starCollectible = {s, s->lifetime()};
    }
}

void NotePlane::InitializeStar() {
    TakeStar(transform().position() + Vec3(0, kCollectibleHeight, 0), Euler(-90, 0, 0));
}

// ---------------------------------------------------------------- judging

float NotePlane::GetDiff() {
    // Negative when the character is to the left of the plane.
    return ctx().CharacterPosition().x - transform().position().x;
}

NoteReadCallback NotePlane::OnReadNote() {
    float diff = GetDiff();
    float a = std::fabs(diff);
    // With the default widths, a distance of 0.9 is perfect, 1.4 is good, and exactly 2 is a miss.
    if (a < perfectWidth) {
        if (mr)
            PlayWithMeshRenderer(true, *mr);
        PlayHaptics(os::HapticPreset::HeavyImpact);
        return {true, true};
    }
    if (a < goodWidth) {
        PlayHaptics(os::HapticPreset::SoftImpact);
        if (mr)
            PlayWithMeshRenderer(false, *mr);
        return {true, false};
    }
    PlayMissSound(diff);
    return {false, false};
}

void NotePlane::PlayMissSound(float diff) {
    midi::NoteEvent wrong = noteEvent;
    // With a multiplier of 16, note 60 missed on the left sounds as 44 and on the right as 76;
    // note 120 missed on the right is held at 127.
    int shift = ctx().tuning().wrongNoteOffsetMultiplier * (diff < 0 ? -1 : 1);
    wrong.Value = std::clamp(wrong.Value + shift, 0, 127);
    ctx().PlayStreamEvent(wrong);
}

void NotePlane::UpdateNoteOffset() {
    float d = GetDiff();
    // Records the side the character is on as -1 or 1, or 0 within goodWidth.
    noteOffset = std::fabs(d) > goodWidth ? (d < 0 ? -1 : 1) : 0;
}

// ---------------------------------------------------------------- feedback

Color NotePlane::FadedColor(Color c) {
    float h, s, v;
    c.ToHSV(h, s, v);
    return Color::FromHSV(h, 0.3f, 0.3f, c.a);
}

void NotePlane::PlayWithMeshRenderer(bool isPerfect, MeshRenderer& mesh) {
    JumpAnim(mesh.transform());
    if (isPerfect) {
        // The colour is read before FadeMesh repaints the material, so the particles match the
        // tile as it was.
        Color c = mesh.sharedMaterial ? mesh.sharedMaterial->color : Color::White();
        Play(mesh.transform().position(), mesh.transform().lossyScale(), c, true);
    }
    FadeMesh(isPerfect, mesh);
}

void NotePlane::JumpAnim(Transform& t) {
    tween::KillTarget(&t);
    // Each punch starts from zero height, so one that interrupts another adds no leftover offset.
    t.localPosition.y = 0;
    tween::PunchPosition(t, Vec3(0, -1, 0), 0.4, 2, 1);
}

void NotePlane::FadeMesh(bool isPerfect, MeshRenderer& mesh) {
    MaterialPtr m = mesh.sharedMaterial;
    if (!m)
        return;
    // Taken before the perfect colour overwrites the note's own hue.
    Color faded = FadedColor(m->color);
    tween::KillTarget(m.get());
    if (!isPerfect) {
        m->color = faded;
        return;
    }
    m->color = ctx().assets.perfectColor;
    Material* raw = m.get();
    // The target is what lets KillTarget find this fade by its material.
    tween::To([raw] { return raw->color; }, [raw](Color c) { raw->color = c; }, faded, 0.4)
        .SetTarget(raw)
        .SetLink(mesh.gameObject());
}

void NotePlane::Play(PlaneContext& ctx, Vec3 position, Vec3 scale, Color color, bool isPerfect) {
    const PlaneAssets& a = ctx.assets;
    // Translucent tiles still give opaque particles.
    color.a = 1;
    if (ParticleEmitter* ps = a.notesPs) {
        Vec3 at = position + Vec3(0, 0.3f, 0);
        if (ctx.VrMode())
            at.z += 1.5f;
        ps->transform().SetPosition(at);
        ps->shapeScale = Vec3(scale.x, 0.3f, scale.z);
        ps->startColor = color;
        ps->Emit(ps->engine().random().Range(3, 5));
    }
    if (ParticleEmitter* glow = a.glowPs) {
        glow->transform().SetPosition(position + Vec3(0, 0.3f, 0));
        glow->startColor = color;
        glow->Emit(1);
    }
    if (isPerfect && a.sparkPs) {
        a.sparkPs->transform().SetPosition(ctx.CharacterPosition());
        a.sparkPs->Emit(16);
    }
}

void NotePlane::PlayHaptics(os::HapticPreset preset) {
    if (!ctx().HapticsEnabled())
        return;
    float now = float(engine().time().unscaledTime);
    // A pulse at 10.00 s blocks others up to 10.10 s. Unscaled time keeps this spacing when the
    // game's time scale changes.
    if (now - lastHapticsTime <= 0.1f)
        return;
    ctx().PlayHaptic(preset);
    lastHapticsTime = now;
}

}  // namespace zv

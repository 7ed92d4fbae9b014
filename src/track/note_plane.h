// A note plane: the tile that stands for one note on the track. Planes come from the
// object pool and serve one note after another; each time it is shown a plane sizes and
// colours itself for its note and puts its diamonds and star above itself, and when the song
// plays its note it judges the character's landing (perfect, good or miss) and plays the
// feedback. Subclasses (note_plane_kinds.h) give the worlds and modes their own tiles.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "platform/midi/event.h"
#include "platform/os/haptics.h"
#include "platform/physics/physics.h"
#include "track/plane_context.h"

namespace zv {

class ParticleEmitter;

// The judgement of one landing; a miss has both false.
struct NoteReadCallback {
    bool success = false;
    bool isPerfect = false;
    // The plane judged its note already (a zig-zag wall that was hit): nothing more to count.
    bool alreadyJudged = false;
    bool operator==(const NoteReadCallback&) const = default;
};

// Names a collectible with the note whose plane placed it, so that a plane only takes back
// what is still its own.
class PlacedCollectible : public Component {
  public:
    int32_t index = -1;
    ObjectPool* pool = nullptr;

  protected:
    bool wantsUpdate() const override { return false; }
};

// A collectible a plane placed, remembered until the plane is hidden.
struct PlacedObject {
    GameObject* object = nullptr;
    std::weak_ptr<int> life;
    bool alive() const { return object && !life.expired() && !object->destroyed(); }
};

// Relays the contacts of one tile mesh: a body tagged "Player" colliding with it, and
// anything entering its trigger.
class NotePlaneMeshController : public Component, public ContactListener {
  public:
    // Carries the mesh's own object.
    Event<GameObject&> onCollisionEnter;
    // Carries the entering collider.
    Event<Collider&> onTriggerEnter;

    void OnCollisionEnter(const Collision& collision) override;
    void OnTriggerEnter(Collider& other) override;

  protected:
    bool wantsUpdate() const override { return false; }
};

class NotePlane : public Component {
  public:
    static constexpr float kCollectibleHeight = 1.8f;

    midi::NoteEvent noteEvent;
    MeshRenderer* mr = nullptr;  // the tile
    NotePlaneMeshController* npmc = nullptr;
    Prefab fracturedGlass;
    MaterialPtr material;  // this plane's own, made on first use
    float perfectWidth = 1;
    float goodWidth = 2;
    float length = 0;   // world units
    float zOffset = 0;  // the tile's centre from the plane's origin
    bool started = false;
    int32_t noteOffset = 0;
    int32_t numberOfDiamonds = 0;
    bool star = false;
    std::vector<PlacedObject> diamondObjects;
    PlacedObject starCollectible;
    // Real time of the last haptic pulse from any plane.
    static inline float lastHapticsTime = -1;
    static void ResetStatics() { lastHapticsTime = -1; }

    // The level this plane stands in; set by whoever creates it.
    PlaneContext* context = nullptr;
    // The pool it came from, to go back to.
    ObjectPool* origin = nullptr;
    // The relay events the template bound to this plane's handlers.
    SubscriptionBag bindings;

    // --- the operations the subclasses override, in slot order
    // Runs every time the object is shown again: the next initialisation is due once the
    // frame's updates have set the new note.
    virtual void OnShown();
    virtual void Initialize();
    virtual void InitializeCollectibles();
    virtual void InitializeDiamonds();
    virtual void InitializeStar();
    virtual NoteReadCallback OnReadNote();
    virtual float GetDiff();
    virtual void UpdateNoteOffset();

    // --- feedback
    // The landing particles; also used for notes without a plane and for piano taps.
    static void Play(PlaneContext& ctx, Vec3 position, Vec3 scale, Color color, bool isPerfect);
    void Play(Vec3 position, Vec3 scale, Color color, bool isPerfect) {
        Play(ctx(), position, scale, color, isPerfect);
    }
    void PlayWithMeshRenderer(bool isPerfect, MeshRenderer& mesh);
    void FadeMesh(bool isPerfect, MeshRenderer& mesh);
    static void JumpAnim(Transform& t);
    // At most one pulse per 0.1 s of real time across all planes.
    void PlayHaptics(os::HapticPreset preset);

    // The colour a played tile keeps: its hue at saturation 0.3 and value 0.3.
    static Color FadedColor(Color c);
    bool initializePending() const { return pending_; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    PlaneContext& ctx() const;
    // The base sizing of the tile (length, place, shown, tweens stopped), then collectibles.
    void BaseInitialize();
    // The plane's own material, copied from `source` the first time.
    Material& OwnMaterial(const MaterialPtr& source);
    // The miss: the note sounded `wrongNoteOffsetMultiplier` semitones toward the side of
    // the miss.
    void PlayMissSound(float diff);
    GameObject* TakeCollectible(ObjectPool* pool, Vec3 position);
    void TakeStar(Vec3 position, Quat rotation);
    void ReturnCollectibles();
    void NameAfterIndex();
    void NameAfterNote();
    static void ShowMesh(MeshRenderer* mesh, bool on);
    static void StopTweens(MeshRenderer& mesh);

  private:
    bool pending_ = false;
};

// The particle systems of one landing effect, played together.
class MultiParticleSystem : public Component {
  public:
    std::vector<ParticleEmitter*> _particleSystems;
    // Emits, on each system, the largest count of its first burst.
    void Play();

  protected:
    bool wantsUpdate() const override { return false; }
};

// One interchangeable tile shape and its lateral catch size.
class NoteShape : public Component {
  public:
    MeshRenderer* shape = nullptr;
    float playableSize = 1;

  protected:
    bool wantsUpdate() const override { return false; }
};

// A block-puzzle tile shape: its tiles, their outlines and its catch size.
class BlockShape : public Component {
  public:
    std::vector<MeshRenderer*> planes;
    std::vector<MeshRenderer*> outlines;
    float playableSize = 1;

  protected:
    bool wantsUpdate() const override { return false; }
};

// The editor's note objects: while selected, the note follows its container every frame.
class NotePlaneController : public Component {
  public:
    std::function<bool()> isSelected;
    std::function<void()> placeAtContainer;

  protected:
    void Update() override;
};

}  // namespace zv

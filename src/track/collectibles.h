// The rewards on the track: which notes carry the three stars and the diamonds, the
// collectible objects themselves (pooled, turning, taken on touch) and the pools that
// planes take them from. What a pick-up is worth is the level's business: it answers
// through RewardSink.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/enums.h"
#include "platform/engine/engine.h"
#include "platform/engine/pool.h"
#include "platform/physics/physics.h"
#include "track/track_layout.h"

namespace zv {

class CollectibleController;
class CollectiblePools;

// The level's side of a pick-up (gate choices reach it through the planes' PlaneContext).
class RewardSink {
  public:
    virtual ~RewardSink() = default;
    virtual void OnCollect(CollectibleController& collectible) = 0;
};

class CollectibleController : public Component, public ContactListener {
  public:
    static constexpr float kTurnDegreesPerSecond = 45;

    explicit CollectibleController(CollectibleType type_ = CollectibleType::Diamond)
        : type(type_) {}

    CollectibleType type;
    // The note whose plane placed it; a plane's PlacedCollectible tag, when there is one, is
    // the newer word and is copied here on pick-up.
    int32_t index = -1;
    std::function<void()> onDespawn;
    // Set by the pools that make it; without a pool a taken collectible is just hidden.
    const CollectiblePools* owner = nullptr;
    ObjectPool* pool = nullptr;

    // What touching it does: tell the level, go back to the pool, run onDespawn. A
    // collectible that is already gone (two bodies in one step) is not taken twice.
    void Collect();

  protected:
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
};

// One pool per collectible kind, made from scene-set templates on first use. A template must
// carry a CollectibleController (one of the right type is added when it has none) and a
// trigger collider; the defaults are small glowing gems, a star and a jetpack.
class CollectiblePools {
  public:
    static constexpr float kLift = 1.8f;  // above the plane's origin

    explicit CollectiblePools(Engine& engine);
    ~CollectiblePools();

    // Scene-set templates; change them before the first Spawn of their kind.
    Prefab diamond, diamond10x, star, jetpack;

    // Told of every pick-up of every collectible these pools made; may be set at any time.
    RewardSink* sink = nullptr;

    // `type` Diamond, DiamondMulti, Star or JetPack; any other kind takes the diamond template.
    CollectibleController& Spawn(CollectibleType type, const Vec3& position, const Quat& rotation,
                                 int32_t noteIndex, Transform* parent = nullptr);
    // The diamonds a plane carries, at `at` (planes pass their position raised by kLift): the
    // triple-value kind with probability `multiChance` (1 on wall planes, 0.7 mid-air, 0.1 in
    // vertical worlds, else 0).
    std::vector<CollectibleController*> PlaceDiamonds(const Vec3& at, int count, int32_t noteIndex,
                                                      double multiChance, Random& random);
    // The star at `at`, turned to face the runner.
    CollectibleController& PlaceStar(const Vec3& at, int32_t noteIndex);
    ObjectPool* PoolFor(CollectibleType type);
    // A collectible made outside the pools reports its pick-ups here too.
    void Adopt(CollectibleController& collectible) const { collectible.owner = this; }

  private:
    Engine& engine_;
    std::map<CollectibleType, std::unique_ptr<ObjectPool>> pools_;
};

// Default templates. One made outside the pools (the jump-start plane's own jetpack) tells
// the level of its pick-up through `owner`'s sink; without an owner it is only hidden.
GameObject& MakeDiamondObject(Engine& engine, Transform* parent, CollectibleType type,
                              const CollectiblePools* owner = nullptr);
GameObject& MakeStarObject(Engine& engine, Transform* parent,
                           const CollectiblePools* owner = nullptr);
GameObject& MakeJetpackObject(Engine& engine, Transform* parent,
                              const CollectiblePools* owner = nullptr);

// Star notes: one third of the way, two thirds, and the last note.
std::set<int32_t> StarNotes(const std::vector<midi::NoteEvent>& simplified);

// Diamond notes: up to `count` candidates that are not stars, in the first half of the song
// unless gates are hidden, on the notes with the longest gap to the next note.
std::set<int32_t> DiamondNotes(const std::vector<NoteTriple>& triples,
                               const std::set<int32_t>& starNotes, bool gatesHidden,
                               double durationMs, int count);

}  // namespace zv

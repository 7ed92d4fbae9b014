// Building a level's world: its background, sky and fog, the glass colour, the scenery
// streamers and the world's own objects, and the behaviour components themed worlds bring
// with them, which retune the layout (width, speed, plane length, control scheme) and may
// replace the note position function with the lane or the vertical one.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "track/level_tuning.h"
#include "track/plane_context.h"
#include "track/scenery.h"
#include "track/track_layout.h"
#include "track/world_attribute.h"

namespace zv {

class Camera;
class Engine;
class VirtualCamera;

// What a world needs from the level it is built into; the level controller implements it.
// The hooks without a body default to "the scene has no such thing".
class WorldHost {
  public:
    WorldHost() = default;
    WorldHost(const WorldHost&) = delete;
    WorldHost& operator=(const WorldHost&) = delete;
    virtual ~WorldHost();

    virtual LevelTuning& Tuning() = 0;
    // The level's note position function; a world may replace it.
    virtual NotePositionGetter& PositionGetter() = 0;
    // The level's own position rule (x by the control scheme, y 0, z from the tick).
    virtual Vec3 DefaultNotePosition(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                                     const Vec3& previousPosition, float expectedX,
                                     int planeNumber) = 0;
    virtual bool AutoPlay() const = 0;
    virtual double SongDurationMs() const = 0;

    // The object that travels with the character (with "RightLine" and "LeftLine").
    virtual Transform* Projection() { return nullptr; }
    // The character's root, once it is created.
    virtual Transform* Character() { return nullptr; }
    // The game and win cameras become the vertical-controls camera.
    virtual void UseVerticalCamera() {}
    virtual VirtualCamera* GameCamera() { return nullptr; }
    // The character's lane in the lane world, -1 to 1.
    virtual int SwipePos() const { return 0; }
    virtual void SetSwipePos(int /*lane*/) {}
    virtual Material* DefaultGlassMaterial() { return nullptr; }
    virtual void SetBackgroundColor(Color /*c*/) {}
    virtual Camera* MainCamera();

    // The host whose world is being built, or was built last; behaviour components made by
    // the world find it here.
    static WorldHost* Current() { return current_; }
    static void SetCurrent(WorldHost* host) { current_ = host; }

  private:
    static inline WorldHost* current_ = nullptr;
};

// What building a world left in the scene.
struct BuiltWorld {
    WorldPtr attribute;
    Color backgroundColor = Color::White();
    std::vector<EnvironmentPooler*> poolers;
    std::vector<GameObject*> objects;    // made from `objects`
    std::vector<GameObject*> projected;  // made under the projection
    // The static box a fallen runner lands on, for a world with a solid floor.
    GameObject* ground = nullptr;
};

// How far the floor's collider reaches: as wide and long as the drawn ground, and thick
// enough that a body falling from flight height cannot pass through it in one step.
inline constexpr float kGroundExtent = 320;
inline constexpr float kGroundAhead = 60;  // its middle, ahead of the character
inline constexpr float kGroundThickness = 4;

// Keeps its object level with the character along the track (z only); it carries the
// projected objects of a level that has no projection of its own.
class TrackFollower : public Component {
  public:
    std::function<Vec3()> target;

  protected:
    void LateUpdate() override;
};

// Builds `world` into the current scene for `host`: background and fog colour (one of the
// world's colours at random), sky, light, glass colour, a scenery streamer per poolable
// object, then the world's objects (whose behaviour components act at once), the projected
// ones and the floor's collider. Without a projection from the host the projected objects
// ride on a follower of the character. A null world builds nothing.
BuiltWorld BuildWorld(Engine& engine, WorldHost& host, const WorldPtr& world);
// Chooses the world (see ChooseWorld) and builds it.
BuiltWorld InitializeWorld(Engine& engine, WorldHost& host, const WorldSet& worlds,
                           const WorldChoiceInput& choice);

// The world's colours for the planes: perfect flash, passive colour, note gradient.
void ApplyWorldToPlaneAssets(const WorldAttribute& world, PlaneAssets& assets);
// A plane template whose planes stand in `context` (every NotePlane it makes is given it).
Prefab WithPlaneContext(Prefab plane, PlaneContext* context);

// --- position rules of the themed worlds

// Milliseconds at each end of the song that are eased toward the centre.
inline float EdgeFadeMs(bool autoPlay) {
    return autoPlay ? 1000.f : 3000.f;
}

// The height of a note in the vertical world: it follows the expected value at no more than
// 5 units per second, eased toward 0 at both ends of the song.
float VerticalNoteY(float noteMs, float previousMs, float previousY, float expected, bool autoPlay,
                    double durationMs);

// The three lanes of the lane world at -W/2, 0 and +W/2. Keeps the lane it is in and since
// when: a lane is held for at least one second and left after three.
class LaneRule {
  public:
    float X(float noteMs, float previousX, float expectedX, float playableWidth, bool autoPlay);
    int currentLane() const { return currentLane_; }
    float laneTime() const { return laneTime_; }

  private:
    int currentLane_ = -1;
    float laneTime_ = 0;
};

// --- behaviour components (each acts when its object is made, unless it says otherwise)

// Shared by the components: finds the host that is building the world.
class WorldBehaviour : public Component {
  public:
    WorldHost* host = nullptr;

  protected:
    void Awake() override;
    bool wantsUpdate() const override { return false; }
    // Hides "RightLine" and "LeftLine" under the projection.
    void HideGuideLines();
    virtual void Apply(WorldHost& /*h*/) {}
};

// The vertical world: steered up and down, the notes stacked over a band of 8 units.
class StarTrailWorldCreator : public WorldBehaviour {
  public:
    // The character the world flies instead of the runner; none keeps the runner hidden.
    Prefab characterTemplate;
    GameObject* character() const { return character_; }

  protected:
    void Apply(WorldHost& h) override;
    void Start() override;

  private:
    GameObject* character_ = nullptr;
};

// The lane world: three lanes, swiped between.
class RailsWorldGenerator : public WorldBehaviour {
  public:
    // A swipe: a horizontal one that is not about zero moves one lane its way.
    void HandleDelta(Vec2 delta);
    const LaneRule& lanes() const { return *lanes_; }

  protected:
    void Apply(WorldHost& h) override;
    // Binds the swipe gesture (a swipe or a drag, by touch or mouse) to HandleDelta.
    void Start() override;

  private:
    std::shared_ptr<LaneRule> lanes_ = std::make_shared<LaneRule>();
    Subscription swipe_;
};

class PlatformerWorldCreator : public WorldBehaviour {
  protected:
    void Apply(WorldHost& h) override;
};

class BlocksWorldGenerator : public WorldBehaviour {
  protected:
    void Apply(WorldHost& h) override;
};

class RainbowWorldGenerator : public WorldBehaviour {
  protected:
    void Apply(WorldHost& h) override;
};

// Marks a camera whose depth the toon outline pass reads.
class ToonDepthPass : public Component {
  protected:
    bool wantsUpdate() const override { return false; }
};

class SummerWorldCreator : public WorldBehaviour {
  protected:
    void Start() override;
};

}  // namespace zv

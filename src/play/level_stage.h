// The track the level is played on: the planes' view of the level (its context), the plane
// and collectible templates, the reward HUD and the three plane streamers. The level
// controller owns one in the play scene; the headless layout runs without it.
#pragma once
#include <cstdint>

#include "track/collectibles.h"
#include "track/plane_context.h"
#include "track/plane_streamer.h"
#include "track/plane_templates.h"
#include "track/reward_hud.h"
#include "track/track_layout.h"
#include "track/world_attribute.h"

namespace zv {

class FinalStage;
class LevelController;
class NotePlane;

// The planes' context, answered from the level controller, the players and the character.
class LevelPlaneContext : public PlaneContext {
  public:
    explicit LevelPlaneContext(LevelController& level);

    Color GetNoteColor(const midi::NoteEvent& note) const override;
    float SongTimeMs() const override;
    bool SongPlaying() const override;
    void PlayStreamEvent(const midi::NoteEvent& note) override;

    Vec3 CharacterPosition() const override;
    bool CharacterErrorState() const override;
    Rigidbody* CharacterBone(std::string_view path) override;
    Rigidbody* CharacterBody() override;
    void OnWrongNoteStepped() override;

    bool GameStarted() const override;
    bool GameEnded() const override;
    bool ShouldDieImmediately() const override;
    bool CatMode() const override;
    bool VrMode() const override;
    bool PianoTiles() const override;
    void LoseLevel() override;
    void WinLevel() override;
    void PlaySuccess(bool isPerfect) override;
    void OnChooseOperation(const Operation& op) override;
    void SetFailJoint(GameObject& joint) override;
    void SetActiveRegion(int32_t noteIndex) override;

    // The joint that holds the character to what it missed, until the revive removes it.
    GameObject* failJoint = nullptr;
    // What the planes judged themselves (tapped tiles, missed notes).
    int wrongSteps = 0, perfects = 0, goods = 0;

  private:
    LevelController& level_;
};

class LevelStage : public LayoutHooks, public RewardSink {
  public:
    // Makes the templates, the pools and the streamers (under `parent`) and installs them on
    // the context. `level` must outlive the stage.
    LevelStage(Engine& engine, LevelController& level, Transform* parent = nullptr);
    ~LevelStage() override;
    LevelStage(const LevelStage&) = delete;
    LevelStage& operator=(const LevelStage&) = delete;

    // Call once the level's mode is known (before the layout): copies the mode's flags and
    // the song into the context.
    void Prepare();

    LevelPlaneContext context;
    PlaneTemplates templates;
    CollectiblePools pools;
    RewardHud rewardHud;
    TileGenerator* mainNotePlaneGenerator = nullptr;
    TileGenerator* midAirNotePlaneGenerator = nullptr;
    BackgroundTileGenerator* backgroundGenerator = nullptr;
    FinalStage* finalStage = nullptr;  // lays out its tiles when the finish has a stage
    NotePlane* startPlane = nullptr;
    NotePlane* finishPlane = nullptr;
    // The arch over the last note of a level that runs on into the final stage; made with
    // the first layout, hidden when the track ends on its finish plane.
    GameObject* finishLine = nullptr;

    NotePlane* MainPlane(int32_t index) const;
    NotePlane* MidAirPlane(int32_t index) const;
    NotePlane* BackgroundPlane(int32_t index) const;

    // The world's planes, start and finish and colours replace the defaults.
    void ApplyWorld(const WorldAttribute& world);

    // Every streamer follows the character from where it stands now (after a revive).
    void ForgetPositions();

    // --- layout hooks
    void CreateStartPlane(TrackLayout& layout, const StartSection& s) override;
    void LayOutFinish(TrackLayout& layout, const FinishLayout& f) override;
    void HandToStreamers(TrackLayout& layout) override;

    // --- pick-ups go to the level's score
    void OnCollect(CollectibleController& collectible) override;

  private:
    NotePlane* PlaceFixed(const Prefab& prefab, const char* name, Vec3 at, float length,
                          float zOffset);

    Engine& engine_;
    LevelController& level_;
    GameObject* root_ = nullptr;
    // The world's templates wrapped to stand in `context` (the pools key on these addresses).
    Prefab worldNote_, worldDouble_, worldStart_, worldFinish_;
};

}  // namespace zv

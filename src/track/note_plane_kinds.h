// The kinds of note plane: the ordinary tile, the option gate, the tile between glass panes,
// the interchangeable shapes of the themed worlds, the zig-zag wall, the piano tile, the
// flight planes, the final-stage row, the start and finish, and the dim background tile.
// Each sizes its own meshes for its note and judges landings in its own way.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "track/note_plane.h"

namespace zv {

class BoxCollider;
class Text;
class Image;

class SingleNotePlane : public NotePlane {
  public:
    void Initialize() override;
};

// One half of a gate: its tile and its sign.
struct GateHalf {
    MeshRenderer* mesh = nullptr;
    GameObject* sign = nullptr;     // shown 1.6 units above the half
    Text* amount = nullptr;         // the amount
    Image* icon = nullptr;          // the operation's sprite
    MeshRenderer* board = nullptr;  // the sign's background, in the positive or negative colour
};

// The option gate: land on the left or the right half to apply its operation.
class DoubleNotePlane : public NotePlane {
  public:
    static constexpr Color kGateColor{0.2509804f, 0.56078434f, 1, 1};
    GateHalf left, right;
    MaterialPtr secondMaterial;  // the right half's
    OperationPair operations;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
};

// A centre tile between two glass panes; a miss can chain the character to a pane.
class TripleNotePlane : public NotePlane {
  public:
    static constexpr const char* kLeftForearm =
        "spine.001/spine.002/spine.003/shoulder.L/upper_arm.L/forearm.L";
    static constexpr const char* kRightForearm =
        "spine.001/spine.002/spine.003/shoulder.R/upper_arm.R/forearm.R";

    MeshRenderer* leftPane = nullptr;
    MeshRenderer* rightPane = nullptr;
    Prefab jointTemplate;  // an object with a kinematic body and a hinge joint

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
    // The character's body hit a pane: it shatters.
    void HandleSideCollisionEnter(GameObject& pane);

    GameObject* lastJoint() const { return joint_; }

  private:
    MaterialPtr leftMaterial_, rightMaterial_;
    std::vector<GameObject*> glass_;
    GameObject* joint_ = nullptr;
};

// Chains the character's forearm to `at`: the joint object comes from `jointTemplate`.
GameObject* ChainForearm(NotePlane& plane, const Prefab& jointTemplate, bool rightSide, Vec3 at,
                         Quat rotation, Transform* parent);

// One shape of `shapes`, chosen at random each time; its catch size sets the widths.
class MultiNotePlane : public NotePlane {
  public:
    std::vector<NoteShape*> shapes;
    Prefab jointTemplate;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
    NoteShape* current() const { return current_; }

  protected:
    NoteShape* current_ = nullptr;
    std::map<NoteShape*, MaterialPtr> materials_;
};

// A block-puzzle shape: coloured tiles with darker outlines.
class BlockNotePlane : public NotePlane {
  public:
    std::vector<BlockShape*> shapes;
    Prefab jointTemplate;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
    BlockShape* current() const { return current_; }

  private:
    BlockShape* current_ = nullptr;
    std::map<BlockShape*, std::pair<MaterialPtr, MaterialPtr>> materials_;  // tiles, outlines
};

// A train car of `shapes`; a fatal miss throws the character forward.
class TrainNotePlane : public NotePlane {
  public:
    std::vector<GameObject*> shapes;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;

  private:
    GameObject* current_ = nullptr;
};

// The vertical worlds: judged on height; collectibles one unit to the right.
class VerticalCubePlane : public NotePlane {
  public:
    void Initialize() override;
    void InitializeStar() override;
    void InitializeDiamonds() override;
    NoteReadCallback OnReadNote() override;
    float GetDiff() override;
};

// The zig-zag tile with a wall on the other side of the track.
class WallNotePlane : public NotePlane {
  public:
    MeshRenderer* wall = nullptr;
    BoxCollider* wallCollider = nullptr;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
    float GetDiff() override;
    void UpdateNoteOffset() override { noteOffset = 0; }
    void InitializeDiamonds() override;
    void HandleCollisionEnter(GameObject& wallObject);

  private:
    // The note is judged once: by the read, or by a hit of the wall before it.
    void HitWall();
    bool judged_ = false;
    MaterialPtr wallMaterial_;
};

// Judged by taps, not by landings; an untapped tile loses the level behind the character.
class PianoTilesNotePlane : public NotePlane {
  public:
    static constexpr float kPerfectMs = 80;
    static constexpr float kErrorDistance = 5;

    bool clicked = false;
    bool errored = false;
    BoxCollider* tapBox = nullptr;

    void Initialize() override;
    NoteReadCallback OnReadNote() override { return {false, false}; }
    void HandlePointerClick(Vec3 worldPoint);

  protected:
    void Update() override;
};

// A floating plane of the flight, half transparent.
class MidAirPlane : public NotePlane {
  public:
    MultiParticleSystem* mps = nullptr;
    ParticleEmitter* psParent = nullptr;
    ParticleEmitter* psBigNova = nullptr;
    ParticleEmitter* psGlow = nullptr;

    void Initialize() override;
    NoteReadCallback OnReadNote() override;
    void InitializeDiamonds() override;
    void UpdateNoteOffset() override { noteOffset = 0; }
};

// Offers the jetpack that starts the flight.
class JumpStartPlane : public NotePlane {
  public:
    GameObject* jetpackCollectible = nullptr;

    void Initialize() override;
    NoteReadCallback OnReadNote() override { return {true, true}; }
    void UpdateNoteOffset() override { noteOffset = 0; }
};

class JumpEndPlane : public NotePlane {
  public:
    void Initialize() override;
};

// One tile of a final-stage row: a coloured centre with empty fillers on both sides.
class FinalStagePlane : public NotePlane {
  public:
    Color color = Color::White();
    float offsetX = 0;
    MeshRenderer* leftFiller = nullptr;
    MeshRenderer* rightFiller = nullptr;
    BoxCollider* tileCollider = nullptr;
    BoxCollider* leftCollider = nullptr;
    BoxCollider* rightCollider = nullptr;

    void Initialize() override;
    void HandleColorfulNoteTriggerEnter(Collider& other);
    void HandleEmptyNoteTriggerEnter(Collider& other);

  private:
    MaterialPtr leftMaterial_, rightMaterial_;
};

class StartPlane : public NotePlane {
  public:
    void Initialize() override;
};

class FinishPlane : public NotePlane {
  public:
    void Initialize() override;
};

// The themed start is scenery of its own.
class PlatformerStartPlane : public NotePlane {
  public:
    void Initialize() override {}
};

// A dim tile for a note of the song's other tracks.
class BackgroundPlane : public NotePlane {
  public:
    void Initialize() override;
};

}  // namespace zv

// The scene data of the plane family, authored in code: the palette, the procedural tile
// meshes and shapes, the materials, the landing particle systems, the shattered glass and
// the chain joint, and one template (prefab) per plane class with the pools the streamers
// take planes from. Install() hands all of it to a PlaneContext.
#pragma once
#include <array>
#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/mesh.h"
#include "platform/engine/pool.h"
#include "track/note_plane_kinds.h"
#include "track/plane_context.h"
#include "track/track_layout.h"

namespace zv {

class Engine;

// A night-arcade palette: saturated tiles over a deep blue track.
struct PlanePalette {
    Gradient noteGradient = Gradient({{0.f, Color::FromHex("#FF3D7F")},
                                      {0.35f, Color::FromHex("#FFB02E")},
                                      {0.7f, Color::FromHex("#2EE6D6")},
                                      {1.f, Color::FromHex("#7A5CFF")}});
    Color perfectColor = Color::FromHex("#FFFFFF");
    Color passiveNoteColor = Color::FromHex("#1B1F3B");
    Color glass = Color::FromHex("#BFEFFFB0");
    Color paneError = Color::FromHex("#FF2E4D");
    Color finish = Color::FromHex("#F2EEFF");
    Color start = Color::FromHex("#E9E4FF");
    Color wall = Color::FromHex("#2A2F55");
    Color positiveOperation = Color::FromHex("#2ED47A");
    Color negativeOperation = Color::FromHex("#FF4D6D");
    Color spark = Color::FromHex("#FFF6C8");
};

// Shared meshes, so that every tile of one shape is drawn in one batch.
namespace plane_meshes {
// The tile: a slab 1 wide, 0.1 high and 1 long with softly rounded edges.
const std::shared_ptr<Mesh>& Tile();
// A glass pane: the tile's slab, for the side panes of the triple plane.
const std::shared_ptr<Mesh>& Pane();
// A standing board for the gate signs and the zig-zag wall.
const std::shared_ptr<Mesh>& Board();
const std::shared_ptr<Mesh>& Cube();
const std::shared_ptr<Mesh>& Disc();
// A shard of glass: a thin wedge.
const std::shared_ptr<Mesh>& Shard();
}  // namespace plane_meshes

class PlaneTemplates {
  public:
    // `context` must outlive the templates; every plane they make stands in it.
    PlaneTemplates(Engine& engine, PlaneContext& context, PlanePalette palette = {});
    ~PlaneTemplates();
    PlaneTemplates(const PlaneTemplates&) = delete;
    PlaneTemplates& operator=(const PlaneTemplates&) = delete;

    const PlanePalette& palette() const { return palette_; }
    MaterialPtr noteMaterial, finishMaterial, paneErrorMaterial, glassMaterial, startMaterial;

    // One per plane class. The streamers' kinds map onto them in Install().
    Prefab singleNote, doubleNote, tripleNote, multiNote, blockNote, trainNote, verticalCube,
        wallNote, pianoTiles, midAir, jumpStart, jumpEnd, finalStage, start, finish,
        platformerStart, background;
    Prefab fracturedGlass, joint;

    // The pool of a template, made on first use (and kept with these templates).
    ObjectPool& PoolOf(const Prefab& prefab, const char* name);
    // The plane kinds' pools as Install() wires them.
    ObjectPool& PoolFor(MidiEventPlaneType type);
    ObjectPool& BackgroundPool();

    // Gives the context the materials, colours, particle systems and plane pools (the note
    // and double-note kinds take `noteKind` and `doubleKind`: a world's own choice).
    void Install(const Prefab* noteKind = nullptr, const Prefab* doubleKind = nullptr);

    ParticleEmitter* notesPs() const { return notesPs_; }
    ParticleEmitter* glowPs() const { return glowPs_; }
    ParticleEmitter* sparkPs() const { return sparkPs_; }

  private:
    void MakeParticles();
    void MakePrefabs();

    Engine& engine_;
    PlaneContext& context_;
    PlanePalette palette_;
    ParticleEmitter* notesPs_ = nullptr;
    ParticleEmitter* glowPs_ = nullptr;
    ParticleEmitter* sparkPs_ = nullptr;
    GameObject* effects_ = nullptr;
    std::weak_ptr<int> effectsLife_;
    struct OwnedPool {
        const Prefab* prefab;
        std::unique_ptr<ObjectPool> pool;
    };
    std::vector<OwnedPool> pools_;
    std::array<const Prefab*, 7> kinds_{};
};

}  // namespace zv

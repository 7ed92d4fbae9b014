// What note planes and their streamers need from the level they stand in: the tuning, the
// song, the look (materials, colours, particle systems), the object pools of the plane and
// collectible templates, and the few calls into play (the character, scoring, losing and
// winning). The level controller owns one and overrides the hooks; tests override only what
// they look at. Every hook's default is the quiet answer of a level that is not being played.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/material.h"
#include "platform/engine/math.h"
#include "platform/os/haptics.h"
#include "track/gate_operation.h"
#include "track/level_song.h"
#include "track/level_tuning.h"
#include "track/track_layout.h"

namespace zv {

class GameObject;
class ObjectPool;
class ParticleEmitter;
class Rigidbody;
class Transform;

struct PlaneAssets {
    MaterialPtr noteMaterial;       // tiles take a copy and colour it
    MaterialPtr finishMaterial;     // the final-stage fillers
    MaterialPtr paneErrorMaterial;  // shattered glass, a missed piano tile
    // Landing feedback: the note burst, its glow, and the sparks at the character.
    ParticleEmitter* notesPs = nullptr;
    ParticleEmitter* glowPs = nullptr;
    ParticleEmitter* sparkPs = nullptr;
    // Collectible templates.
    ObjectPool* diamond = nullptr;
    ObjectPool* diamond10x = nullptr;
    ObjectPool* star = nullptr;
    // From the world.
    Color perfectColor = Color::White();
    Color passiveNoteColor = Color::Black();
    Gradient noteGradient;
    // The gate signs.
    Color positiveOperationColor = Color::FromHex("#2ED47A");
    Color negativeOperationColor = Color::FromHex("#FF4D6D");
    std::vector<std::string> operationSprites{"op_add", "op_subtract", "op_divide", "op_multiply"};
    // What the streamers take planes from: one pool per plane kind, and the background tile.
    std::array<ObjectPool*, 7> planePools{};
    ObjectPool* backgroundPlane = nullptr;
};

class PlaneContext {
  public:
    // `tuning` (and `song`, when given) must outlive the context.
    explicit PlaneContext(const LevelTuning& tuning, LevelSong* song = nullptr)
        : tuning_(&tuning), song_(song) {}
    virtual ~PlaneContext() = default;
    PlaneContext(const PlaneContext&) = delete;
    PlaneContext& operator=(const PlaneContext&) = delete;

    const LevelTuning& tuning() const { return *tuning_; }
    LevelSong* song() const { return song_; }
    void SetSong(LevelSong* song) { song_ = song; }

    PlaneAssets assets;
    // True in the piano-tiles and zig-zag modes, where tiles run up to the next note.
    bool tilesReachNext = false;
    // Background tile materials by note number; the first track to use a number decides.
    std::map<int32_t, MaterialPtr> bgNoteMaterialPair;

    // --- the song
    float effectiveUnitsPerTick() const;
    float GetNoteLength(const midi::NoteEvent& note) const;
    int64_t AbsoluteTick(const midi::NoteEvent& note) const;
    MaterialPtr GetBackgroundMaterial(const midi::NoteEvent& note);
    // The pair for a gate note: the level's gate table at the note's place among the song's
    // option notes.
    virtual OperationPair GateOperations(const midi::NoteEvent& note) const;
    virtual Color GetNoteColor(const midi::NoteEvent& /*note*/) const { return Color::White(); }
    // Milliseconds of song at the player's current tick.
    virtual float SongTimeMs() const { return 0; }
    // Playing and not paused.
    virtual bool SongPlaying() const { return false; }
    // Sounds a single event on the stream player (a missed note, a final-stage tile).
    virtual void PlayStreamEvent(const midi::NoteEvent& /*note*/) {}

    // --- the character
    virtual Vec3 CharacterPosition() const { return Vec3(0); }
    virtual bool CharacterErrorState() const { return false; }
    // A bone's rigid body by its path under the character ("spine.001/.../forearm.L").
    virtual Rigidbody* CharacterBone(std::string_view /*path*/) { return nullptr; }
    virtual Rigidbody* CharacterBody() { return nullptr; }
    virtual void OnWrongNoteStepped() {}

    // --- the level
    virtual bool GameStarted() const { return false; }
    virtual bool GameEnded() const { return false; }
    virtual bool ShouldDieImmediately() const { return false; }
    virtual bool CatMode() const { return false; }
    virtual bool VrMode() const { return false; }
    virtual bool PianoTiles() const { return false; }
    virtual void LoseLevel() {}
    virtual void WinLevel() {}
    virtual void PlaySuccess(bool /*isPerfect*/) {}
    virtual void OnChooseOperation(const Operation& /*op*/) {}
    // The joint that chains the character to what it missed; the revive removes it.
    virtual void SetFailJoint(GameObject& /*joint*/) {}
    virtual void SetActiveRegion(int32_t /*noteIndex*/) {}

    // --- haptics
    virtual bool HapticsEnabled() const;
    virtual void PlayHaptic(os::HapticPreset preset) { os::Haptics::Instance().Play(preset); }

  private:
    const LevelTuning* tuning_;
    LevelSong* song_;
};

}  // namespace zv

// Lays a song's notes out as a track: where each note's plane stands, what kind it is, the
// note regions the play loop follows, the start section before the first note, the
// background notes and the finish. Later steps of building (gates, collectibles, flights,
// the final stage, the streamers) plug in through LayoutHooks at fixed points.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <vector>
#include "platform/engine/enum_names.h"

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"
#include "track/control_type.h"
#include "track/level_song.h"
#include "track/level_tuning.h"

namespace zv {

enum class MidiEventPlaneType : int {
    Note = 0,
    DoubleNote = 1,
    PianoTilesNote = 2,
    JumpStart = 3,
    JumpEnd = 4,
    MidAir = 5,
    ZigZag = 6,
};
ZV_ENUM_NAMES(MidiEventPlaneType, {MidiEventPlaneType::Note, "Note"},
              {MidiEventPlaneType::DoubleNote, "DoubleNote"},
              {MidiEventPlaneType::PianoTilesNote, "PianoTilesNote"},
              {MidiEventPlaneType::JumpStart, "JumpStart"},
              {MidiEventPlaneType::JumpEnd, "JumpEnd"}, {MidiEventPlaneType::MidAir, "MidAir"},
              {MidiEventPlaneType::ZigZag, "ZigZag"});
// The names the layout reports use ("Note", "DoubleNote", ...); empty for no value.
const char* PlaneTypeName(MidiEventPlaneType type);

// One plane to be created by a streamer. Its note is the song's own (a simplified note the
// level keeps for as long as it is laid out), not a copy: a copy was most of its size.
struct MidiEventData {
    const midi::NoteEvent& listEvent() const { return *note; }
    // `n` must outlive this description and its copies.
    void SetNote(const midi::NoteEvent& n) { note = &n; }

    const midi::NoteEvent* note = &kNoNote;
    Vec3 position{0};
    MidiEventPlaneType type = MidiEventPlaneType::Note;
    int32_t numberOfDiamonds = 0;
    bool star = false;

    MidiEventData Clone() const { return *this; }

    static inline const midi::NoteEvent kNoNote{};
};

// The span of one note and where the next one starts.
struct NoteRegion {
    int64_t startTicks = 0;
    int64_t endTicks = 0;
    int64_t nextStartTicks = 0;  // 0 for the last note
    int32_t nextIndex = 0;       // 0 for the last note
    int32_t index = 0;           // set when the next note is placed, so 0 on the last region
};

// Note regions by note Index (-1: the start region) in one sorted array: a layout adds them
// in note order, and a hash map's nodes cost more than the regions themselves.
class NoteRegionMap {
  public:
    using value_type = std::pair<int32_t, NoteRegion>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void reserve(size_t n) { items_.reserve(n); }

    iterator find(int32_t key);
    const_iterator find(int32_t key) const;
    size_t count(int32_t key) const { return find(key) != end() ? 1 : 0; }
    // The first region at or after `key`.
    const_iterator lower_bound(int32_t key) const { return begin() + ptrdiff_t(Position(key)); }
    // Throws std::out_of_range for a key without a region.
    NoteRegion& at(int32_t key);
    const NoteRegion& at(int32_t key) const;
    // The key's region, made empty when it has none; may move the others.
    NoteRegion& operator[](int32_t key);

  private:
    size_t Position(int32_t key) const;  // where `key` is or would go
    std::vector<value_type> items_;
};

// Places a note relative to the one before it (a themed world may install its own).
using NotePositionGetter =
    std::function<Vec3(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                       const Vec3& previousPosition, float expectedX, int planeNumber)>;

// What the level controller decided for this level; building only reads it.
struct LayoutModes {
    ControlType controlType = ControlType::Default;
    bool pianoTiles = false;  // the effective mode is PIANO_TILES
    bool zigZag = false;      // the effective mode is ZIG_ZAG
    bool autoPlay = false;
    bool zenMode = false;
    bool userLevel = false;
    bool hideOptions = false;
    bool hideMidAir = false;
    bool hideStars = false;
    bool disableFinal = false;
    bool showBackgroundEvents = false;
    float difficulty = 1;
    float maxHorizontalSpeed = 5;  // the level's
};

// A simplified note with its neighbours (itself at either end), as references into the list
// it was made from: three notes' worth of copies per note was most of a layout's memory.
struct NoteTriple {
    const midi::NoteEvent& previous;
    const midi::NoteEvent& note;
    const midi::NoteEvent& next;
};

struct StartSection {
    Vec3 planePosition{0};
    float planeLength = 0;
};

// Where the track ends. Without a final stage the finish plane runs to the song's end (at
// least 4 units); with one it leads to the final stage's start.
struct FinishLayout {
    bool finalStage = false;
    bool finishLineVisible = true;
    float finishLineZ = 0;
    Vec3 finishStartPos{0};
    Vec3 finishPlanePosition{0};
    float finishPlaneLength = 0;
    float finishPlaneZOffset = 0;
};

class TrackLayout;

// The calls into the parts of building that run inside the layout sequence. Every default
// does nothing, so a layout without them is a plain track.
class LayoutHooks {
  public:
    virtual ~LayoutHooks() = default;
    virtual void RehashOperations(TrackLayout&) {}
    virtual void GenerateOptionsEvents(TrackLayout&, const std::vector<NoteTriple>&) {}
    virtual void GenerateMidAirEndPoints(TrackLayout&, const std::vector<NoteTriple>&) {}
    // Fill TrackLayout::starNotes / diamondNotes (note Index).
    virtual void MarkStars(TrackLayout&, const std::vector<NoteTriple>&) {}
    virtual void MarkDiamonds(TrackLayout&, const std::vector<NoteTriple>&, int /*count*/) {}
    virtual void CreateStartPlane(TrackLayout&, const StartSection&) {}
    // The finish plane and line; with a final stage also its run-up, sections and tiles.
    virtual void LayOutFinish(TrackLayout&, const FinishLayout&) {}
    virtual void MidAirPass(TrackLayout&) {}
    virtual void HandToStreamers(TrackLayout&) {}
};

class TrackLayout {
  public:
    static constexpr const char* kNoNotesMessage =
        "There is no note to be played. Make sure you have active tracks with notes.";

    // `song` and `tuning` must outlive the layout.
    TrackLayout(LevelSong& song, const LevelTuning& tuning);
    // The source of the layout's random choices (the engine's); a private seed-1 source
    // until one is set.
    void SetRandom(Random* random) { random_ = random ? random : &ownRandom_; }

    void SetHooks(LayoutHooks* hooks) { hooks_ = hooks ? hooks : &none_; }

    // The start plane and the start region; false (nothing built) without a simplified note.
    bool GenerateStartSection();
    // The whole layout from `modes`; false, after telling the player, for a song without
    // playable notes.
    bool GenerateTilesNew();

    Vec3 GetNotePositionFromPrevious(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                                     const Vec3& previousPosition, float expectedX,
                                     int planeNumber);
    float GetNoteXFromPrevious(const midi::NoteEvent& note, const midi::NoteEvent& previous,
                               float previousX, float expectedX, int planeNumber);
    // Low notes take the gradient's start, high notes its end; white for an unknown note.
    Color GetNoteColor(const midi::NoteEvent& note, const Gradient& noteGradient) const;

    // The simplified notes split into the phrases whose pitches spread over the band.
    std::vector<std::vector<const midi::NoteEvent*>> Phrases() const;

    // Read at each step: the controller refreshes it before building.
    LayoutModes modes;
    NotePositionGetter notePositionGetter;
    // Tick gap to milliseconds as the song player counts it; the initial tempo when unset.
    std::function<double(double ticks)> ticksToMs;

    // --- results
    std::vector<MidiEventData> planes;        // the main streamer's list
    std::vector<MidiEventData> midAirPlanes;  // the mid-air streamer's list
    std::vector<midi::NoteEvent> backgroundEvents;
    NoteRegionMap noteRegionMap;  // key -1: the start region
    NoteRegion activeRegion;
    int diamondBudget = 0;
    std::set<int32_t> starNotes, diamondNotes;
    int32_t midAirStartIndex = -1, midAirEndIndex = -1;
    std::optional<float> mainExitDistance;
    std::optional<StartSection> startSection;
    std::optional<FinishLayout> finish;
    bool laidOut = false;

    LevelSong& song() { return song_; }
    const LevelTuning& tuning() const { return tuning_; }

  private:
    void Thin();
    void ComputeCaps();
    // The notes the reward and gate steps choose from, handed to the hooks while laying out.
    std::vector<NoteTriple> Triples() const;
    void ComputePitchRanks();
    void PlaceNotes(const std::vector<std::vector<const midi::NoteEvent*>>& phrases);
    void CollectBackground();
    void LayOutFinish();
    void Weave();
    double GapMs(double ticks) const;

    // Tile length in ticks of each simplified note once the caps are known, by list position:
    // the later passes read it instead of looking the caps up again.
    std::vector<int64_t> tileTicks_;
    int64_t TileTicks(const midi::NoteEvent& n) const;

    LevelSong& song_;
    const LevelTuning& tuning_;
    Random ownRandom_{1};
    Random* random_ = &ownRandom_;
    LayoutHooks none_;
    LayoutHooks* hooks_ = &none_;
};

}  // namespace zv

// The song of one level as level building sees it: the loaded file, every timed event, the
// playable notes, the one-note-per-instant list the track is laid out from, the song's
// weighted tempo and pitch ranges, and the conversions between ticks, milliseconds and
// world units that every later step uses.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/midi/song.h"
#include "track/level_tuning.h"

namespace zv {

class LevelSong {
  public:
    // Reads the bytes; returns the reader's error (empty on success). On failure nothing
    // changes.
    std::string Load(std::span<const uint8_t> bytes);
    // Takes a song that is already loaded (the song player's).
    void Adopt(std::shared_ptr<midi::Song> song);
    bool loaded() const { return song_ != nullptr; }
    midi::Song& song() { return *song_; }
    const midi::Song& song() const { return *song_; }
    std::shared_ptr<midi::Song> shared() const { return song_; }

    // Every timed event from tick 0 to the end, the player's full list; each is made from the
    // song's compact record when read. Empty without a song.
    const midi::NoteEvents& listEvents() const;

    // Fills averageTempo, trackMinMax, filteredNoteEvents, channelPatchMap and the first form
    // of simplifiedNoteEvents from listEvents(), or from `events` in their place.
    void PrepareEventAndChannelData(const std::vector<int>& activeTracks);
    void PrepareEventAndChannelData(const std::vector<int>& activeTracks,
                                    const std::vector<midi::NoteEvent>& events);

    // A real note: a note-on with a velocity and a length.
    static bool IsValidNoteOnEvent(const midi::NoteEvent& e);

    // Past this many notes a track would need more memory than a player's machine should
    // give a song (every note becomes a tile with its objects), and nobody could play it.
    static constexpr size_t kMaxPlayableNotes = 2'000'000;
    // Why the song cannot be played for its size, for the player; empty when it can.
    static std::string TooLargeToPlay(const midi::Song& song);
    midi::FileEventRef GetEvent(const midi::NoteEvent& e) { return song_->GetEvent(e); }
    midi::FileEvent GetEvent(const midi::NoteEvent& e) const { return song_->GetEvent(e); }
    // Milliseconds from the song start to `tick`, following the tempo map.
    float GetRealtimeMs(int64_t tick) const;
    double durationMs() const { return song_ ? song_->durationMs : 0; }
    int ticksPerQuarter() const { return song_ ? song_->ticksPerQuarter : 480; }

    // The scale inputs: the level's speed and the tuning in force. The tuning must outlive
    // this object (the level controller owns both).
    void SetScale(const LevelTuning* tuning, float levelSpeed) {
        tuning_ = tuning;
        speed_ = levelSpeed;
    }
    // World units per tick; one factor for the whole song, from its weighted tempo.
    float effectiveUnitsPerTick() const;
    // The longest tile in this song's ticks.
    int32_t EffectiveMaxNodeLength() const;
    int64_t GetNoteLengthTicks(const midi::NoteEvent& e) const;
    float GetMaxNoteLengthTicks(const midi::NoteEvent& e) const;
    // In world units. `tilesReachNext` is true in the piano-tiles and zig-zag modes, where
    // every tile but the last runs to its cap.
    float GetNoteLength(const midi::NoteEvent& e, bool tilesReachNext) const;

    std::vector<midi::NoteEvent> filteredNoteEvents;
    std::vector<midi::NoteEvent> simplifiedNoteEvents;
    std::vector<midi::NoteEvent> optionNoteEvents;
    int32_t averageTempo = 120;
    std::vector<std::pair<float, float>> trackMinMax;
    std::map<int32_t, int32_t> channelPatchMap;  // channel -> index of its last program change
    std::unordered_map<int32_t, int64_t> maxLengthMap;
    std::map<int32_t, int32_t> notePositionMap;  // note number -> rank above the lowest
    float globalMax = 1;

  private:
    template <class Events>
    void Prepare(const std::vector<int>& activeTracks, const Events& events);

    std::shared_ptr<midi::Song> song_;
    const LevelTuning* tuning_ = nullptr;
    float speed_ = 1;
    LevelTuning defaults_;
    const LevelTuning& tuning() const { return tuning_ ? *tuning_ : defaults_; }
};

}  // namespace zv

/*
 * Turns a loaded song into the note lists and scale factors that a level is laid out from. Load or
 * Adopt supplies the song, then Prepare derives tempo, pitch ranges and the filtered and
 * simplified notes. The length functions combine those results with the tuning and speed from
 * SetScale and with maxLengthMap, so their answers change when any of these do.
 */
#include "track/level_song.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/midi/reader.h"

namespace zv {

std::string LevelSong::Load(std::span<const uint8_t> bytes) {
    midi::ReadResult r = midi::ReadSong(bytes);
    if (!r)
        return r.error.empty() ? "unreadable song" : r.error;
    Adopt(std::shared_ptr<midi::Song>(std::move(r.song)));
    return {};
}

void LevelSong::Adopt(std::shared_ptr<midi::Song> song) {
    song_ = std::move(song);
}

const midi::NoteEvents& LevelSong::listEvents() const {
    // An empty song that lives on, so a reference can be returned even when nothing is loaded.
    static const midi::Song none;
    return song_ ? song_->events : none.events;
}

// In MIDI a note-on with velocity 0 means note-off, so it doesn't count as a note.
bool LevelSong::IsValidNoteOnEvent(const midi::NoteEvent& e) {
    return e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0;
}

std::string LevelSong::TooLargeToPlay(const midi::Song& song) {
    size_t notes = 0;
    for (const midi::NoteEvent& e : song.events)
        notes += IsValidNoteOnEvent(e) ? 1 : 0;
    if (notes <= kMaxPlayableNotes)
        return {};
    return "This song is too large to play: it has " + std::to_string(notes) +
           " notes, and a level can have at most " + std::to_string(kMaxPlayableNotes) + ".";
}

void LevelSong::PrepareEventAndChannelData(const std::vector<int>& activeTracks) {
    Prepare(activeTracks, listEvents());
}

void LevelSong::PrepareEventAndChannelData(const std::vector<int>& activeTracks,
                                           const std::vector<midi::NoteEvent>& events) {
    Prepare(activeTracks, events);
}

template <class Events>
void LevelSong::Prepare(const std::vector<int>& activeTracks, const Events& events) {
    if (!song_)
        return;
    // Weighted toward the slowest tempo, so a short fast passage does not squeeze the track.
    uint32_t slowUs = 0, fastUs = std::numeric_limits<uint32_t>::max();
    // More microseconds per quarter means slower, so the maximum is the slowest tempo. 500000 and
    // 250000 give 120 and 240 beats per minute, and the weighted tempo is 102 + 36 = 138. Without
    // segments averageTempo keeps its earlier value.
    for (const midi::TempoSegment& s : song_->tempoMap.Segments()) {
        slowUs = std::max(slowUs, s.MicrosecondsPerQuarterNote);
        fastUs = std::min(fastUs, s.MicrosecondsPerQuarterNote);
    }
    if (slowUs > 0 && fastUs > 0) {
        const int slowBpm = int(60'000'000u / slowUs);
        const int fastBpm = int(60'000'000u / fastUs);
        averageTempo = int32_t(0.85 * double(slowBpm) + 0.15 * double(fastBpm));
    }
    // The scale functions divide by this, so it must stay positive.
    if (averageTempo <= 0)
        averageTempo = 1;

    trackMinMax.assign(size_t(std::max(song_->trackCount, 0)), {0.f, 0.1f});
    // The start values lie outside the note numbers 0 to 127, so a second value still at -1 marks
    // a track without notes. Such a track keeps 0 to 0.1, and one with only note 60 gets 60 to
    // 60.1, so no range has zero width.
    std::vector<std::pair<int, int>> range(trackMinMax.size(), {128, -1});
    for (const midi::FileEvent& f : song_->fileEvents) {
        if (f.commandCode != midi::kNoteOn || f.track < 0 || size_t(f.track) >= range.size())
            continue;
        auto& r = range[size_t(f.track)];
        r.first = std::min(r.first, int(f.noteNumber));
        r.second = std::max(r.second, int(f.noteNumber));
    }
    for (size_t t = 0; t < range.size(); ++t)
        if (range[t].second >= 0) {
            const float lo = float(range[t].first);
            trackMinMax[t] = {lo, std::max(lo + 0.1f, float(range[t].second))};
        }

    filteredNoteEvents.clear();
    channelPatchMap.clear();
    for (const midi::NoteEvent& e : events) {
        // Program changes are recorded whatever their track; a later one on the same channel
        // replaces the earlier.
        if (e.Command == midi::kProgramChange)
            channelPatchMap[e.Channel] = e.Index;
        if (IsValidNoteOnEvent(e) && std::find(activeTracks.begin(), activeTracks.end(),
                                               int32_t(e.Track)) != activeTracks.end())
            filteredNoteEvents.push_back(e);
    }

    // One note per instant: of a chord the highest note stays, of equal notes the first.
    simplifiedNoteEvents.clear();
    // Each note is compared only with the last one kept, which relies on the events being in time
    // order. Pitches 60, 67 and 64 at times 5.000, 5.004 and 5.008 leave just 67.
    for (const midi::NoteEvent& e : filteredNoteEvents) {
        if (simplifiedNoteEvents.empty() ||
            std::fabs(e.RealTime - simplifiedNoteEvents.back().RealTime) >= 0.01f)
            simplifiedNoteEvents.push_back(e);
        else if (e.Value > simplifiedNoteEvents.back().Value)
            simplifiedNoteEvents.back() = e;
    }
    // The lists live as long as the level: no room left over from growing them.
    filteredNoteEvents.shrink_to_fit();
    simplifiedNoteEvents.shrink_to_fit();
}

float LevelSong::GetRealtimeMs(int64_t tick) const {
    if (!song_)
        return 0;
    return float(song_->tempoMap.MsAt(double(tick)));
}

// At tempo 120 and 480 ticks per quarter both ratios are 1. Doubling the tempo or the tick
// resolution halves the units per tick, because each tick then lasts half as long.
float LevelSong::effectiveUnitsPerTick() const {
    return tuning().unitsPerMillisecond * speed_ * (120.f / float(averageTempo)) *
           (480.f / float(ticksPerQuarter()));
}

// Divides by the same ratios, so the longest tile keeps its world length: a maxNodeLength of 480
// at tempo 240, 480 ticks per quarter and speed 1 becomes 960 ticks, each half as long in the
// world.
int32_t LevelSong::EffectiveMaxNodeLength() const {
    const double v = double(tuning().maxNodeLength) / (120.0 / double(averageTempo)) /
                     (480.0 / double(ticksPerQuarter())) / double(speed_);
    return int32_t(v);
}

// An entry in maxLengthMap, keyed by event index, replaces the file's length unless showZFighting
// is set. Otherwise the file's length is cut to the longest tile.
int64_t LevelSong::GetNoteLengthTicks(const midi::NoteEvent& e) const {
    if (!tuning().showZFighting)
        if (auto it = maxLengthMap.find(e.Index); it != maxLengthMap.end())
            return it->second;
    return std::min<int64_t>(GetEvent(e).NoteLength, EffectiveMaxNodeLength());
}

// Unlike GetNoteLengthTicks, this ignores showZFighting and doesn't cut the file's length when the
// map has no entry.
float LevelSong::GetMaxNoteLengthTicks(const midi::NoteEvent& e) const {
    if (auto it = maxLengthMap.find(e.Index); it != maxLengthMap.end())
        return float(it->second);
    return float(GetEvent(e).NoteLength);
}

float LevelSong::GetNoteLength(const midi::NoteEvent& e, bool tilesReachNext) const {
    // The last simplified note has no next tile to reach, so it takes the ordinary length.
    const bool last = !simplifiedNoteEvents.empty() && simplifiedNoteEvents.back().Index == e.Index;
    if (tilesReachNext && !last)
        return GetMaxNoteLengthTicks(e) * effectiveUnitsPerTick();
    return float(GetNoteLengthTicks(e)) * effectiveUnitsPerTick();
}

}  // namespace zv

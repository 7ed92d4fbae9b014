/*
 * Turns a parsed MIDI song into a flat list of events, edits that list, and writes it back as file
 * bytes. Events refer to one another by id, never by address, and Find turns an id into a position
 * through an index that is rebuilt on demand. Add, Remove and Sort mark that index stale, and they
 * also invalidate pointers obtained from Find. SetLength and MoveNote change ticks in place, so
 * list order and millisecond times match the ticks again only after Sort and Retime.
 */
#include "editor/editor_song.h"

#include <algorithm>
#include <cmath>

#include "platform/midi/reader.h"
#include "platform/midi/writer.h"

namespace zv::editor {

// Works in two passes because a note can come before its partner: the first copies events and
// records which id each file index received, the second turns partner indexes into ids.
EditorSong EditorSong::FromSong(const midi::Song& song, std::optional<double> cutMs) {
    EditorSong s;
    s.trackCount = song.trackCount;
    s.format = song.format;
    s.ticksPerQuarter = song.ticksPerQuarter;
    s.microsecondsPerQuarter = song.initialTempo;
    // The fraction is dropped, so 119.9 becomes 119.
    s.bpm = int(song.InitialBpm());
    std::vector<int> idOfIndex(song.fileEvents.size(), -1);
    std::vector<int32_t> indexOfId;
    s.events.reserve(song.events.size());
    for (const midi::NoteEvent& n : song.events) {
        const midi::FileEvent& f = song.GetEvent(n);
        if (f.commandCode == midi::kMeta && f.metaType == midi::kMetaEndOfTrack)
            continue;
        // The limit is exclusive: with a cut at 1000, an event at exactly 1000 ms is left out.
        if (cutMs && double(n.RealTime) >= *cutMs)
            continue;
        TrackEvent e;
        e.id = s.nextId_++;
        indexOfId.push_back(n.Index);
        e.track = f.track;
        e.tick = f.absoluteTime;
        e.realTime = n.RealTime;
        e.command = f.commandCode;
        // Channels are 1-based in the source and 0-based here, so 10 becomes 9; a 0 stays 0
        // instead of wrapping to 255.
        e.channel = f.channel > 0 ? uint8_t(f.channel - 1) : 0;
        e.key = f.noteNumber;
        e.velocity = f.velocity;
        e.program = f.patch;
        e.value = f.value;
        e.metaType = f.metaType;
        if (f.commandCode == midi::kMeta || f.commandCode == midi::kSysEx ||
            f.commandCode == midi::kSysExEscape)
            e.data = std::string(song.Text(f));
        idOfIndex[size_t(n.Index)] = e.id;
        s.events.push_back(std::move(e));
    }
    // Pairs whose other half was cut stay unlinked. Ids are positions here.
    for (TrackEvent& e : s.events) {
        // Goes back from the new id to the source event, since skipped events make ids and file
        // indexes differ. A skipped partner still holds -1 in the table, which is the unlinked
        // value.
        const midi::FileEvent& f = song.fileEvents[size_t(indexOfId[size_t(e.id)])];
        if (f.pair >= 0 && size_t(f.pair) < idOfIndex.size())
            e.pair = idOfIndex[size_t(f.pair)];
    }
    return s;
}

std::optional<EditorSong> EditorSong::Read(std::span<const uint8_t> bytes, std::string* error,
                                           std::optional<double> cutMs) {
    midi::ReadResult r = midi::ReadSong(bytes);
    if (!r) {
        // The caller may pass null when it doesn't need the message; on success the string is left
        // untouched.
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    return FromSong(*r.song, cutMs);
}

void EditorSong::Reindex() const {
    // One slot per id ever issued; ids no longer in the list keep -1. Find compares this size with
    // the id counter to notice ids issued since the last rebuild.
    where_.assign(size_t(std::max(nextId_, 0)), -1);
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].id >= 0 && events[i].id < nextId_)
            where_[size_t(events[i].id)] = int32_t(i);
    whereValid_ = true;
}

TrackEvent* EditorSong::Find(int id) {
    if (id < 0 || id >= nextId_)
        return nullptr;
    auto lookup = [&]() -> TrackEvent* {
        const int32_t i = where_[size_t(id)];
        return i >= 0 && size_t(i) < events.size() && events[size_t(i)].id == id
                   ? &events[size_t(i)]
                   : nullptr;
    };
    // A hit is accepted only if the event at that position carries the id, so an outdated position
    // leads to a rebuild rather than the wrong event.
    if (whereValid_ && where_.size() == size_t(nextId_))
        if (TrackEvent* e = lookup())
            return e;
    // Stale, or the id is gone: look again from the list itself.
    Reindex();
    return lookup();
}

const TrackEvent* EditorSong::Find(int id) const {
    // Sharing the non-const lookup is possible because it changes only the mutable index, not the
    // events.
    return const_cast<EditorSong*>(this)->Find(id);
}

int EditorSong::Add(TrackEvent e) {
    e.id = nextId_++;
    // Track indexes start at 0, so an event on track 3 needs a count of at least 4.
    trackCount = std::max(trackCount, e.track + 1);
    // Kept in time order so the list reads like the file at any moment.
    auto at = std::upper_bound(events.begin(), events.end(), e.tick,
                               [](int64_t t, const TrackEvent& x) { return t < x.tick; });
    const int id = e.id;
    events.insert(at, std::move(e));
    whereValid_ = false;
    return id;
}

int EditorSong::AddNote(int64_t start, int64_t length, int key, int velocity, int track,
                        int channel) {
    TrackEvent on;
    on.track = track;
    on.tick = start;
    on.command = midi::kNoteOn;
    on.channel = uint8_t(std::clamp(channel, 0, 15));
    on.key = uint8_t(std::clamp(key, 0, 127));
    // At least 1, because a note-on with velocity 0 counts as a note-off.
    on.velocity = uint8_t(std::clamp(velocity, 1, 127));
    TrackEvent off = on;
    off.command = midi::kNoteOff;
    off.velocity = 0;
    // A length of 0 at tick 480 puts the note-off at 481.
    off.tick = start + std::max<int64_t>(length, 1);
    const int onId = Add(on);
    const int offId = Add(off);
    // Looked up by id only after both insertions, since the second can shift or reallocate the
    // list.
    Find(onId)->pair = offId;
    Find(offId)->pair = onId;
    Find(onId)->realTime = GetExactTimeAt(start);
    Find(offId)->realTime = GetExactTimeAt(off.tick);
    return onId;
}

void EditorSong::Remove(int id) {
    // The partner keeps the dead id, which Find answers with null, so its length then reads 0. Ids
    // are not reused, so the link can't reach a later event.
    std::erase_if(events, [id](const TrackEvent& e) { return e.id == id; });
    whereValid_ = false;
}

int64_t EditorSong::Length(const TrackEvent& on) const {
    const TrackEvent* off = on.pair >= 0 ? Find(on.pair) : nullptr;
    return off ? off->tick - on.tick : 0;
}

void EditorSong::SetLength(int onId, int64_t length) {
    TrackEvent* on = Find(onId);
    if (!on)
        return;
    if (TrackEvent* off = on->pair >= 0 ? Find(on->pair) : nullptr)
        off->tick = on->tick + std::max<int64_t>(length, 1);
}

void EditorSong::MoveNote(int onId, int64_t start) {
    TrackEvent* on = Find(onId);
    if (!on)
        return;
    // Measured before the start changes. A note at 100 to 340 moved to -50 becomes 0 to 240.
    const int64_t length = Length(*on);
    on->tick = std::max<int64_t>(start, 0);
    if (TrackEvent* off = on->pair >= 0 ? Find(on->pair) : nullptr)
        off->tick = on->tick + length;
}

namespace {

// At one tick: note-offs, everything else, note-ons; the off of a zero-length note stays
// behind its on.
int OrderAtTick(const EditorSong& s, const TrackEvent& e) {
    if (e.command == midi::kNoteOff || (e.command == midi::kNoteOn && e.velocity == 0)) {
        const TrackEvent* on = e.pair >= 0 ? s.Find(e.pair) : nullptr;
        // Rank 0 lets a key end before it is struck again at the same tick; rank 3 keeps an empty
        // note from ending before it starts.
        return on && on->tick == e.tick ? 3 : 0;
    }
    return e.command == midi::kNoteOn ? 2 : 1;
}

}  // namespace

void EditorSong::Sort() {
    std::vector<std::pair<int, size_t>> order(events.size());
    // Ranks are worked out first because they look up partners, which needs the list intact; the
    // events are moved out only after the ordering is settled.
    for (size_t i = 0; i < events.size(); ++i)
        order[i] = {OrderAtTick(*this, events[i]), i};
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        const TrackEvent &x = events[a.second], &y = events[b.second];
        if (x.tick != y.tick)
            return x.tick < y.tick;
        return a.first < b.first;
    });
    std::vector<TrackEvent> sorted;
    sorted.reserve(events.size());
    for (const auto& o : order)
        sorted.push_back(std::move(events[o.second]));
    events = std::move(sorted);
    whereValid_ = false;
}

double EditorSong::GetExactTimeAt(int64_t ticks) const {
    struct Entry {
        int64_t start;
        double ratio, cumulative;
    };
    std::vector<Entry> map;
    for (const TrackEvent& e : events) {
        if (!e.IsMeta(midi::kMetaTempo))
            continue;
        // The ratio is milliseconds per tick, and the cumulative value is the time at which this
        // tempo starts.
        Entry n{e.tick, double(e.value) / ticksPerQuarter / 1000.0, 0};
        if (!map.empty())
            n.cumulative =
                map.back().cumulative + map.back().ratio * double(n.start - map.back().start);
        map.push_back(n);
    }
    if (map.empty())
        return double(ticks) * microsecondsPerQuarter / ticksPerQuarter / 1000.0;
    if (map.size() > 1)
        std::stable_sort(map.begin(), map.end(),
                         [](const Entry& a, const Entry& b) { return a.start < b.start; });
    size_t i = 0;
    // Finds the last tempo starting before the tick. At 480 ticks per quarter, with 500000 from
    // tick 0 and 250000 from 960, tick 1440 gives 1000 + 250 = 1250 ms.
    while (i + 1 < map.size() && map[i + 1].start < ticks)
        ++i;
    return map[i].cumulative + map[i].ratio * double(ticks - map[i].start);
}

void EditorSong::Retime() {
    for (TrackEvent& e : events)
        e.realTime = GetExactTimeAt(e.tick);
}

double EditorSong::TicksToMs(int64_t ticks) const {
    // Uses the single stored tempo and ignores tempo events, unlike GetExactTimeAt: 960 ticks at
    // 480 per quarter and 500000 give 1000 ms.
    return double(ticks) * microsecondsPerQuarter / ticksPerQuarter / 1000.0;
}

std::vector<uint8_t> EditorSong::Bytes() const {
    // Sorting a copy leaves the live list's order alone.
    EditorSong sorted = *this;
    sorted.Sort();
    // The division field has 15 bits for ticks per quarter; its top bit selects a different time
    // format.
    midi::SongWriter w(std::clamp(ticksPerQuarter, 1, 0x7FFF));
    for (int t = 0; t < std::max(trackCount, 1); ++t)
        w.AddTrack();
    for (const TrackEvent& e : sorted.events) {
        if (e.track < 0 || e.track >= int(w.TrackCount()))
            continue;
        midi::SongWriter::Track& track = w.TrackAt(size_t(e.track));
        const int64_t tick = std::max<int64_t>(e.tick, 0);
        // The command fills the high four bits and the channel the low four: 0x90 on channel 2
        // gives 0x92.
        const uint8_t status = uint8_t(e.command | (e.channel & 0x0F));
        switch (e.command) {
            case midi::kNoteOff:
            case midi::kNoteOn:
            case midi::kKeyPressure:
            case midi::kControlChange:
                track.Raw(tick, {status, uint8_t(e.key & 0x7F), uint8_t(e.velocity & 0x7F)});
                break;
            case midi::kProgramChange:
                track.Raw(tick, {status, uint8_t(e.program & 0x7F)});
                break;
            case midi::kChannelPressure:
                track.Raw(tick, {status, uint8_t(e.velocity & 0x7F)});
                break;
            case midi::kPitchBend:
                // Low seven bits first: 8192 is sent as 0x00, 0x40.
                track.Raw(tick, {status, uint8_t(e.value & 0x7F), uint8_t((e.value >> 7) & 0x7F)});
                break;
            case midi::kMeta:
                if (e.metaType == midi::kMetaTempo) {
                    // A tempo is stored in three bytes, hence the upper bound.
                    track.TempoMicroseconds(tick, uint32_t(std::clamp(e.value, 1, 0xFFFFFF)));
                } else if (e.metaType != midi::kMetaEndOfTrack) {
                    track.Meta(tick, e.metaType & 0x7F, e.data);
                }
                break;
            case midi::kSysEx:
            case midi::kSysExEscape:
                if (e.command == midi::kSysEx)
                    track.SysEx(tick, std::vector<uint8_t>(e.data.begin(), e.data.end()));
                break;
            default:
                break;
        }
    }
    return w.Bytes();
}

}  // namespace zv::editor

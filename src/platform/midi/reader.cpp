/*
 * Turns the bytes of a MIDI file into a `Song`, then expands its compact records into the event
 * structs callers see. `Reader::Read` checks the header and walks the chunks, handing each MTrk
 * chunk to `ParseTrack`, which appends records, payload bytes and set-tempo changes. Once the
 * whole tempo map is known, `Read` stamps times and, for several tracks, merges the records. A
 * record's `aux` depends on its command: the partner's index for a note, the payload offset for
 * sysex and meta, the value for pitch bend. `NoteAt` and `FileAt` rely on that.
 */
#include "platform/midi/reader.h"

#include "platform/engine/regular_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zv::midi {

namespace {

// Text beyond 255 characters is cut off by snprintf, not written past the buffer.
std::string Format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Bytes 01 E0 give 1 * 256 + 224 = 480.
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Ticks per second of an SMPTE division, or 0 when it is not one.
double SmpteRate(int fps, int ticksPerFrame) {
    // 29 stands for the 29.97 drop-frame rate, so 29 with 100 ticks per frame gives 2997 ticks a
    // second, not 2900.
    const double rate = fps == 29 ? 29.97 : fps;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
        return 0;
    return rate * ticksPerFrame;
}

}  // namespace

// Ticks beyond this cannot be merged with the track number packed beside them; no real song
// comes near (it is thousands of years at any tempo).
constexpr int64_t kMaxTick = (int64_t(1) << 47) - 1;

namespace {

bool IsNote(uint8_t command) {
    return command == kNoteOn || command == kNoteOff;
}
bool HasPayload(uint8_t command) {
    return command == kSysEx || command == kSysExEscape || command == kMeta;
}
// `at` is the offset of the first payload byte, so the size sits in the four bytes before it, in
// the machine's own byte order as `ParseTrack` copied it. Payloads have any length, so the size
// may be unaligned and is read with memcpy. Call it only for records where `HasPayload` holds;
// elsewhere `aux` is no offset.
uint32_t PayloadSize(const std::vector<uint8_t>& data, int32_t at) {
    uint32_t n;
    std::memcpy(&n, data.data() + at - 4, 4);
    return n;
}

// Microseconds per quarter note from a set-tempo payload's three bytes.
uint32_t TempoOf(const uint8_t* p) {
    // The caller makes sure three bytes are there. 07 A1 20 gives 500000, which is 120 beats per
    // minute.
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

}  // namespace

// Appends one track's events to `ev` and their payloads to `data`, and returns an empty string on
// success. Both vectors are shared by all tracks, so the indices and offsets put in `aux` count
// from the start of the vectors, not of the track. The only successful way out is an end-of-track
// event. `base` serves just to report byte positions within the file.
std::string Reader::ParseTrack(int track, const uint8_t* base, const uint8_t* p, const uint8_t* end,
                               std::vector<StoredEvent>& ev, std::vector<uint8_t>& data) {
    auto offset = [base](const uint8_t* at) { return size_t(at - base); };
    // Reads a variable-length number, seven bits a byte with the high bit meaning that more
    // follow: 83 60 gives 3 * 128 + 96 = 480. A fourth byte that still has the high bit set is an
    // error, so the result never exceeds 0x0FFFFFFF. `q` moves on even when the read fails.
    auto varLen = [end](const uint8_t*& q, uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (q == end)
                return false;
            const uint8_t b = *q++;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    };
    // Note-ons waiting for their note-off, chained per channel and key through their `aux`
    // (the pair they do not have yet) and unchained when the track ends.
    std::fill(std::begin(head_), std::end(head_), -1);
    // Resets note-ons that never got a note-off. Without this, their `aux` would still name the
    // next waiting note-on and be taken for a pair. Error returns skip it, as `out` is unspecified
    // then.
    auto finish = [&] {
        for (int32_t h : head_) {
            for (int32_t i = h; i >= 0;) {
                const int32_t next = ev[size_t(i)].aux;
                ev[size_t(i)].aux = -1;
                i = next;
            }
        }
    };
    int64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        const uint8_t* at = p;
        uint32_t delta;
        if (!varLen(p, delta)) {
            return Format("track %d: bad or truncated delta time at byte %zu", track, offset(at));
        }
        // One delta adds less than 2^28 and the limit is checked after each, so the 64-bit sum
        // cannot overflow.
        tick += delta;
        if (tick > kMaxTick)
            return Format("track %d: tick %lld is absurdly late", track, (long long)tick);
        if (p == end)
            return Format("track %d: truncated event at byte %zu", track, offset(at));
        // `ev` already holds the earlier tracks' events, so the limit applies to the whole file.
        if (ev.size() >= options_.maxEvents) {
            return Format("too many events (more than %zu)", options_.maxEvents);
        }
        // This reference stays good for the rest of the pass because nothing else grows `ev`
        // before the next event.
        StoredEvent& e = ev.emplace_back();
        e.tick = tick;
        e.track = uint16_t(track);
        const uint8_t* statusAt = p;
        uint8_t status = *p;
        // Running status: a channel event may leave out its status byte and reuse the last one.
        // Only statuses below 0xF0 are remembered, and sysex and meta events leave the remembered
        // one in place. Zero means none seen yet, which no real status can be.
        if (status & 0x80) {
            ++p;
            if (status < 0xF0)
                running = status;
        } else if (running) {
            status = running;
        } else {
            return Format("track %d: data byte 0x%02X without a status byte at byte %zu", track,
                          status, offset(statusAt));
        }

        if (status < 0xF0) {
            const int kind = status >> 4;
            // Program change and channel pressure carry one data byte, the other channel events
            // two.
            const int need = (kind == 0xC || kind == 0xD) ? 1 : 2;
            if (end - p < need) {
                return Format("track %d: truncated event at byte %zu", track, offset(statusAt));
            }
            const uint8_t a = p[0], b = need == 2 ? p[1] : 0;
            // Tests both data bytes at once; `b` is 0 when the event has only one.
            if ((a | b) & 0x80) {
                return Format("track %d: status byte inside an event at byte %zu", track,
                              offset(statusAt));
            }
            p += need;
            // Records keep channels as 1..16; `NoteAt` turns them back to 0..15.
            e.channel = uint8_t((status & 0x0F) + 1);
            e.command = uint8_t(status & 0xF0);
            e.a = a;
            e.b = b;
            switch (kind) {
                // A note-on with velocity 0 is a note-off by MIDI convention. It has to be changed
                // here, before the pairing below looks at the command.
                case 0x9:
                    if (b == 0)
                        e.command = kNoteOff;
                    break;
                // The program is kept twice: `FileAt` reports `patch`, `NoteAt` reports `a`.
                case 0xC:
                    e.patch = a;
                    break;
                // The pressure moves to `b`, where `NoteAt` looks for it and where `FileAt` shows
                // it as the velocity.
                case 0xD:
                    e.a = 0;
                    e.b = a;
                    break;
                case 0xE:
                    // Fourteen bits, low seven first: 00 40 gives 64 * 128 = 8192, the centre.
                    e.aux = a | b << 7;
                    break;
            }
            if (IsNote(e.command)) {
                const int32_t idx = int32_t(ev.size() - 1);
                // In 0..2047, as `a` is known to be below 128. Channel nibble 9 with note 36 gives
                // 9 * 128 + 36 = 1188.
                const int key = (status & 0x0F) * 128 + a;
                if (e.command == kNoteOn) {
                    // Appends to this key's queue. `tail_` is read only while the queue has a
                    // head, so it needs no reset between tracks.
                    if (head_[key] < 0) {
                        head_[key] = idx;
                    } else {
                        ev[size_t(tail_[key])].aux = idx;
                    }
                    tail_[key] = idx;
                } else if (head_[key] >= 0) {
                    // First in, first out: the oldest sounding note of this key ends.
                    const int32_t on = head_[key];
                    StoredEvent& o = ev[size_t(on)];
                    // The head must move on before `aux` is overwritten, since `aux` holds the
                    // link to the next waiting note. With note-ons at 5 and 7 and a note-off at 9,
                    // the head becomes 7, then 5 and 9 point at each other.
                    head_[key] = o.aux;
                    o.aux = idx;
                    e.aux = on;
                }
            }
            continue;
        }

        if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
            if (status == 0xFF) {
                if (p == end) {
                    return Format("track %d: truncated meta event at byte %zu", track,
                                  offset(statusAt));
                }
                e.a = *p++;
            }
            uint32_t len;
            const uint8_t* lenAt = p;
            if (!varLen(p, len)) {
                return Format("track %d: bad or truncated length at byte %zu", track,
                              offset(lenAt));
            }
            // Checked before any copying, so a false length can neither read past the track nor
            // make `data` grow.
            if (len > size_t(end - p)) {
                return Format(
                    "track %d: event at byte %zu claims %u bytes but the track has %zu left", track,
                    offset(statusAt), len, size_t(end - p));
            }
            e.command = status;
            // Stores the size just ahead of the payload, in the form `PayloadSize` reads back.
            // `aux` is taken between the two inserts so that it points past the size.
            const uint8_t* size = reinterpret_cast<const uint8_t*>(&len);
            data.insert(data.end(), size, size + 4);
            e.aux = int32_t(data.size());
            data.insert(data.end(), p, p + len);
            if (status == 0xFF && e.a == kMetaTempo) {
                // Longer payloads are accepted and only their first three bytes count.
                if (len < 3) {
                    return Format("track %d: set-tempo event with %u data bytes at byte %zu", track,
                                  len, offset(statusAt));
                }
                tempos_.push_back({tick, TempoOf(p)});
            }
            p += len;
            // The end-of-track event is itself kept as a record, so its tick counts towards the
            // song's length.
            if (status == 0xFF && e.a == kMetaEndOfTrack) {
                finish();
                return {};  // anything after it is ignored
            }
            continue;
        }
        // What gets here is 0xF1..0xF6 or 0xF8..0xFE, which have no place in a file's track.
        return Format("track %d: unexpected status byte 0x%02X at byte %zu", track, status,
                      offset(statusAt));
    }
    return Format("track %d has no end-of-track event", track);
}

std::string Reader::Read(std::span<const uint8_t> bytes, Song& out) {
    const uint8_t* base = bytes.data();
    const size_t size = bytes.size();
    if (size > options_.maxBytes) {
        return Format("file too large: %zu bytes (the limit is %zu)", size, options_.maxBytes);
    }
    // 14 bytes are the 8-byte chunk header and the 6 bytes of fields read below. This also keeps
    // `size - 8` from wrapping.
    if (size < 14 || std::memcmp(base, "MThd", 4) != 0) {
        return "not a MIDI file: it does not start with an MThd header";
    }
    const uint32_t headerLen = Be32(base + 4);
    if (headerLen < 6)
        return Format("header chunk too short: %u bytes", headerLen);
    if (headerLen > size - 8) {
        return Format("header chunk claims %u bytes but the file has %zu", headerLen, size - 8);
    }
    const int format = Be16(base + 8);
    const int declared = Be16(base + 10);
    const uint16_t division = Be16(base + 12);
    if (format > 2)
        return Format("unknown MIDI file format %d", format);
    if (declared == 0)
        return "the header declares no tracks";
    if (format == 0 && declared != 1) {
        return Format("format 0 file declares %d tracks (it must have one)", declared);
    }

    out.format = format;
    out.smpte = (division & 0x8000) != 0;
    double smpteRate = 0;
    if (out.smpte) {
        // The high byte holds the negated frame rate. Division 0xE728 has 0xE7 = -25 and 0x28 =
        // 40, so 25 frames of 40 ticks, 1000 ticks a second.
        out.smpteFramesPerSecond = -int(int8_t(division >> 8));
        out.smpteTicksPerFrame = division & 0xFF;
        smpteRate = SmpteRate(out.smpteFramesPerSecond, out.smpteTicksPerFrame);
        if (smpteRate == 0) {
            return Format("bad SMPTE division: %d frames per second, %d ticks per frame",
                          out.smpteFramesPerSecond, out.smpteTicksPerFrame);
        }
    } else {
        out.smpteFramesPerSecond = out.smpteTicksPerFrame = 0;
        if (division == 0)
            return "the header gives 0 ticks per quarter note";
    }

    // A single track is parsed straight into the song; several are parsed into working memory,
    // grouped by track, and merged into it.
    const bool merge = declared > 1;
    std::vector<StoredEvent>& parsed = merge ? raw_ : out.records;
    parsed.clear();
    // Writer-made files spend about four bytes an event; fresh memory grows from there.
    parsed.reserve(std::min(size / 4, options_.maxEvents));
    tempos_.clear();
    trackBegin_.clear();
    out.data.clear();
    size_t pos = 8 + headerLen;
    // Counts only MTrk chunks, and stops at the declared number; bytes after the last of them are
    // not looked at.
    while (int(trackBegin_.size()) < declared) {
        if (pos == size) {
            return Format("file ends after %zu of %d tracks", trackBegin_.size(), declared);
        }
        if (size - pos < 8)
            return Format("truncated chunk header at byte %zu", pos);
        const uint8_t* id = base + pos;
        const uint32_t len = Be32(base + pos + 4);
        const bool printable =
            std::all_of(id, id + 4, [](uint8_t c) { return c >= 32 && c < 127; });
        if (!printable)
            return Format("garbage at byte %zu where a chunk should start", pos);
        // Keeps `pos` from passing `size`, which the unsigned subtractions above depend on.
        if (len > size - pos - 8) {
            return Format("chunk '%.4s' at byte %zu claims %u bytes but only %zu remain", id, pos,
                          len, size - pos - 8);
        }
        if (std::memcmp(id, "MTrk", 4) == 0) {
            trackBegin_.push_back(parsed.size());
            const int track = int(trackBegin_.size()) - 1;
            std::string err =
                ParseTrack(track, base, base + pos + 8, base + pos + 8 + len, parsed, out.data);
            if (!err.empty())
                return err;
        }
        pos += 8 + size_t(len);  // other chunk types are skipped
    }
    // An end mark, so that track t spans `trackBegin_[t]` up to `trackBegin_[t + 1]` for the last
    // track too.
    trackBegin_.push_back(parsed.size());
    const int tracks = declared;
    out.trackCount = tracks;
    const size_t n = parsed.size();

    // Tempo map from every track's set-tempo events.
    if (out.smpte) {
        // Set-tempo events have no effect on timing here, though they stay among the records.
        out.tempoMap = TempoMap::Fixed(smpteRate);
    } else {
        out.tempoMap = TempoMap(division);
        // Changes were gathered track by track. The stable sort keeps those that share a tick in
        // track order.
        std::stable_sort(
            tempos_.begin(), tempos_.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        for (const TempoChange& t : tempos_)
            out.tempoMap.Add(t.tick, t.us);
    }
    out.ticksPerQuarter = out.tempoMap.TicksPerQuarter();
    out.initialTempo = out.tempoMap.Segments().front().MicrosecondsPerQuarterNote;

    const TempoMap& map = out.tempoMap;
    const std::vector<TempoSegment>& segs = map.Segments();
    size_t seg = 0;
    int64_t lastTick = -1;
    float lastMs = 0;
    // Events come in tick order, so the tempo segment only moves forward and events sharing a
    // tick (chords) share one time.
    auto timeOf = [&](int64_t tick) {
        // Ticks must not decrease from call to call, as `seg` never goes back. The comparison is
        // strict: with a segment starting at 960, an event at 960 is still timed from the segment
        // before, and 961 from the new one. Starting `lastTick` at -1 makes the first event
        // compute its time.
        if (tick != lastTick) {
            while (seg + 1 < segs.size() && segs[seg + 1].fromTick < tick)
                ++seg;
            lastMs =
                float(segs[seg].cumul + map.Span(segs[seg], double(tick - segs[seg].fromTick)));
            lastTick = tick;
        }
        return lastMs;
    };

    // One track is already in play order, so its note pairs hold final indices and only the times
    // are missing.
    if (!merge) {
        for (StoredEvent& e : out.records)
            e.ms = timeOf(e.tick);
    } else {
        out.records.resize(n);
        // Places raw event r at position i. A note-on leaves its new position in its raw `aux`
        // for the note-off, which always comes later in the same track.
        auto emit = [&](size_t r, size_t i) {
            StoredEvent& src = raw_[r];
            StoredEvent& e = out.records[i];
            e = src;
            e.ms = timeOf(e.tick);
            // Say a note-on at raw 10 goes to position 30: raw 10's `aux` becomes 30. Its
            // note-off, whose raw `aux` is 10, later goes to 34; it reads 30 from raw 10 and sets
            // its own `aux` to 30 and that of record 30 to 34. Other commands must be left out,
            // because their `aux` is not an index.
            if (IsNote(e.command) && e.aux >= 0) {
                if (e.command == kNoteOn) {
                    e.aux = -1;  // set by the note-off
                    src.aux = int32_t(i);
                } else {
                    const int32_t on = raw_[size_t(src.aux)].aux;
                    e.aux = on;
                    out.records[size_t(on)].aux = int32_t(i);
                }
            }
        };
        // Merge by (tick, track) with a tree of losers over the tracks' next events: each node
        // keeps the key that lost there, so a replay compares one key per level.
        size_t leaves = 1;
        // Rounded up to a power of two so that node i has children 2i and 2i + 1 and track t's
        // leaf is `leaves + t`. Three tracks get four leaves; the spare one keeps UINT64_MAX and
        // never wins against a real event.
        while (leaves < size_t(tracks))
            leaves *= 2;
        cur_.assign(trackBegin_.begin(), trackBegin_.end() - 1);
        auto keyOf = [&](size_t t) {
            // Tick above, track below, so one comparison orders by both: tick 480 in track 2 gives
            // 480 * 65536 + 2 = 31457282. `kMaxTick` keeps real keys below 2^63, so UINT64_MAX can
            // mark a finished track.
            return cur_[t] < trackBegin_[t + 1] ? uint64_t(raw_[cur_[t]].tick) << 16 | uint64_t(t)
                                                : UINT64_MAX;
        };
        // Winners first (bottom half), then each node keeps the larger of its children's winners.
        tree_.assign(2 * leaves, UINT64_MAX);
        for (size_t t = 0; t < size_t(tracks); ++t)
            tree_[leaves + t] = keyOf(t);
        winners_.assign(2 * leaves, UINT64_MAX);
        std::copy(tree_.begin() + ptrdiff_t(leaves), tree_.end(),
                  winners_.begin() + ptrdiff_t(leaves));
        // Runs from the bottom up, since a node needs its children's winners. There are at least
        // two tracks here, so node 1, the root, is always filled.
        for (size_t i = leaves - 1; i >= 1; --i) {
            winners_[i] = std::min(winners_[2 * i], winners_[2 * i + 1]);
            tree_[i] = std::max(winners_[2 * i], winners_[2 * i + 1]);
        }
        uint64_t winner = winners_[1];
        for (size_t i = 0; i < n;) {
            // The low 16 bits are the track. While `i < n` some event is left, so the winner is a
            // real key.
            const size_t t = size_t(winner & 0xFFFF);
            // The next best key is among the losers on the winner's path: the winning track's
            // events before it go out in one run, without a replay each.
            uint64_t second = UINT64_MAX;
            for (size_t node = (leaves + t) >> 1; node; node >>= 1)
                second = std::min(second, tree_[node]);
            // If this track has ticks 0, 10 and 20 and the best other key is at tick 15, then 0
            // and 10 go out before the tree is touched again. Keys of different tracks never tie.
            // A finished track yields UINT64_MAX, which is not below `second`, so the run ends
            // there too.
            do {
                emit(cur_[t]++, i++);
                winner = keyOf(t);
            } while (winner < second);
            // Plays the track's new key up to the root. At each node the larger key stays as the
            // loser and the smaller goes on, so what leaves the root is the smallest key of all
            // tracks.
            for (size_t node = (leaves + t) >> 1; node; node >>= 1) {
                const uint64_t loser = tree_[node];
                const bool swap = loser < winner;
                tree_[node] = swap ? winner : loser;
                winner = swap ? loser : winner;
            }
        }
    }
    out.TickLast = n ? out.records.back().tick : 0;
    // Worked out afresh in double; the records' own times are rounded to float.
    out.durationMs = map.MsAt(double(out.TickLast));
    return {};
}

// Builds the player's view of record `i` on each call. The index is not checked; `EventView::at`
// does that for callers who need it.
NoteEvent SongFacts::NoteAt(size_t i) const {
    const StoredEvent& r = records[i];
    NoteEvent ne;
    ne.Track = r.track;
    ne.Tick = r.tick;
    ne.Index = int32_t(i);
    ne.RealTime = r.ms;
    ne.Command = r.command;
    // Events without a channel also give 0, so the command has to tell them from the first
    // channel.
    ne.Channel = r.channel ? r.channel - 1 : 0;
    switch (r.command) {
        case kNoteOn:
            ne.Value = r.a;
            ne.Velocity = r.b;
            if (r.aux >= 0) {
                const int64_t off = records[size_t(r.aux)].tick;
                // Uses the tempo map, not the stored float times, so tempo changes during the note
                // count and precision holds late in a song. Adding 0.5 before the cut rounds to
                // the nearest millisecond: 500.6 becomes 501.
                ne.Duration =
                    int64_t(tempoMap.MsAt(double(off)) - tempoMap.MsAt(double(r.tick)) + 0.5);
                ne.Length = int32_t(std::min<int64_t>(off - r.tick, INT32_MAX));
            } else {
                // Marks a note-on that never found its note-off.
                ne.Duration = -1;
            }
            break;
        case kNoteOff:
        case kKeyPressure:
        case kControlChange:
            ne.Value = r.a;
            ne.Velocity = r.b;
            break;
        case kProgramChange:
            ne.Value = r.a;
            break;
        case kChannelPressure:
            ne.Value = r.b;
            break;
        case kPitchBend:
            ne.Value = r.aux;
            break;
        case kMeta:
            ne.Meta = r.a;
            if (r.a == kMetaTempo && PayloadSize(data, r.aux) >= 3)
                ne.Value = int32_t(TempoOf(data.data() + r.aux));
            break;
        default:
            break;
    }
    return ne;
}

// Builds the file's view of record `i`, with channels left as 1..16. Payload events and pitch
// bends return early because their `aux` must not be read as a note's partner.
FileEvent SongFacts::FileAt(size_t i) const {
    const StoredEvent& r = records[i];
    FileEvent f;
    f.absoluteTime = r.tick;
    f.track = r.track;
    f.commandCode = r.command;
    f.channel = r.channel;
    f.patch = r.patch;
    if (HasPayload(r.command)) {
        f.dataOffset = uint32_t(r.aux);
        f.dataSize = PayloadSize(data, r.aux);
        if (r.command == kMeta) {
            f.metaType = r.a;
            if (r.a == kMetaTempo && f.dataSize >= 3)
                f.value = int32_t(TempoOf(data.data() + r.aux));
        }
        return f;
    }
    if (r.command == kPitchBend) {
        f.value = r.aux;
        return f;
    }
    // A program change shows its number through `patch` alone, not as a note.
    if (r.command != kProgramChange) {
        f.noteNumber = r.a;
        f.velocity = r.b;
    }
    if (IsNote(r.command)) {
        // Partner indices refer to the merged order, so they can be used directly with `FileAt`
        // and `NoteAt`.
        f.pair = r.aux;
        if (r.command == kNoteOn && r.aux >= 0) {
            f.NoteLength =
                int32_t(std::min<int64_t>(records[size_t(r.aux)].tick - r.tick, INT32_MAX));
        }
    }
    return f;
}

// The working memory goes away with this local `Reader`; keeping one `Reader` and calling `Read`
// avoids allocating it for every song.
std::string ReadInto(std::span<const uint8_t> bytes, Song& out, const ReadOptions& options) {
    Reader reader(options);
    return reader.Read(bytes, out);
}

ReadResult ReadSong(std::span<const uint8_t> bytes, const ReadOptions& options) {
    ReadResult r;
    auto song = std::make_unique<Song>();
    // On failure the half-filled song is dropped and `r.song` stays null, which is what
    // `ReadResult`'s bool tests.
    r.error = ReadInto(bytes, *song, options);
    if (r.error.empty())
        r.song = std::move(song);
    return r;
}

std::string LoadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                          size_t maxBytes) {
    std::string error;
    switch (ReadRegularFileInto(path, maxBytes, bytes, error)) {
        case FileProblem::None:
            return {};
        case FileProblem::TooLarge:
            return "file too large: " + error;
        default:
            return "cannot open " + error;
    }
}

ReadResult ReadSongFile(const std::filesystem::path& path, const ReadOptions& options) {
    std::vector<uint8_t> bytes;
    // The size limit is applied while loading, then again by `Read` on the bytes.
    std::string error = LoadFileBytes(path, bytes, options.maxBytes);
    if (!error.empty())
        return {nullptr, std::move(error)};
    return ReadSong(bytes, options);
}

// Scans the whole song. The merge keeps each track's own order, so rising indices are also file
// order.
std::vector<int32_t> Song::TrackEvents(int track) const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].track == track)
            out.push_back(int32_t(i));
    }
    return out;
}

std::string_view Song::Text(const FileEvent& e) const {
    // The sum is made in size_t, so with 64-bit sizes it cannot wrap. An event without a payload,
    // or one whose range does not fit this song's data, gives an empty view.
    if (e.dataSize == 0 || size_t(e.dataOffset) + e.dataSize > data.size())
        return {};
    // Points into `data` without copying, so the view lasts only as long as that storage is
    // unchanged.
    return {reinterpret_cast<const char*>(data.data() + e.dataOffset), e.dataSize};
}

std::string Song::TrackName(int track) const {
    // Stops at the first track-name event even if its text is empty.
    for (size_t i = 0; i < records.size(); ++i) {
        const StoredEvent& r = records[i];
        if (r.track == track && r.command == kMeta && r.a == kMetaTrackName)
            return std::string(Text(FileAt(i)));
    }
    return {};
}

size_t Song::MemoryBytes() const {
    // Counts capacity, not size, so room kept from an earlier, larger song is included.
    return sizeof(Song) + records.capacity() * sizeof(StoredEvent) + data.capacity() +
           tempoMap.Segments().capacity() * sizeof(TempoSegment);
}

}  // namespace zv::midi

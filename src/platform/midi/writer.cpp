/*
 * Builds a Standard MIDI File in memory and saves it. Track methods check their arguments,
 * throwing std::invalid_argument on bad ones, and store each event as finished bytes with a tick,
 * a rank and an insertion number. Calls may therefore come in any tick order: Encode sorts by
 * those three, then writes delta times and the end-of-track event. Bytes puts the header in front
 * of the encoded tracks, and Save writes the result to disk. FromSong fills a writer from a loaded
 * song.
 */
#include "platform/midi/writer.h"

#include "platform/midi/song.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace zv::midi {

namespace {

// Ranks for events on the same tick. Offs go first so that a key repeated on that tick ends before
// it starts again, and program or controller changes go before the notes they should affect.
constexpr int kOffOrder = 0;
constexpr int kOtherOrder = 1;
constexpr int kOnOrder = 2;
constexpr int kLateOffOrder = 3;  // the off of a zero-length note still follows its on
// Largest delta a variable-length quantity can carry.
constexpr int64_t kMaxDelta = 0x0FFFFFFF;

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::invalid_argument(std::string("midi writer: ") + what);
}

void CheckTick(int64_t tick) {
    Check(tick >= 0, "tick must not be negative");
}
void CheckChannel(int channel) {
    Check(channel >= 0 && channel <= 15, "channel must be 0-15");
}
void Check7(int value, const char* what) {
    Check(value >= 0 && value <= 127, what);
}

void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    // Seven bits are taken at a time from the low end, then written in reverse, with the top bit
    // set on all but the last byte. 200 becomes 0x81 0x48. Five bytes cover any 32-bit value.
    buf[n++] = v & 0x7F;
    while (v >>= 7)
        buf[n++] = 0x80 | (v & 0x7F);
    while (n)
        out.push_back(buf[--n]);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> MetaBytes(int type, std::string_view data) {
    std::vector<uint8_t> b{0xFF, uint8_t(type)};
    PutVarLen(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace

SongWriter::Track& SongWriter::Track::Add(int64_t tick, int order, std::vector<uint8_t> bytes) {
    CheckTick(tick);
    // The sequence number records the order of calls, which settles ties in Encode.
    events_.push_back({tick, order, uint32_t(events_.size()), std::move(bytes)});
    return *this;
}

SongWriter::Track& SongWriter::Track::Note(int64_t tick, int channel, int key, int velocity,
                                           int64_t lengthTicks) {
    Check(lengthTicks >= 0, "note length must not be negative");
    // A note-on with velocity 0 means note-off in MIDI, so the note would never start. NoteOn
    // checks the upper limit.
    Check(velocity > 0, "a note needs a velocity of 1-127");
    NoteOn(tick, channel, key, velocity);
    CheckTick(tick + lengthTicks);
    return Add(tick + lengthTicks, lengthTicks == 0 ? kLateOffOrder : kOffOrder,
               {uint8_t(0x80 | channel), uint8_t(key), 0});
}

SongWriter::Track& SongWriter::Track::NoteOn(int64_t tick, int channel, int key, int velocity) {
    CheckChannel(channel);
    Check7(key, "key must be 0-127");
    Check7(velocity, "velocity must be 0-127");
    return Add(tick, kOnOrder, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
}

SongWriter::Track& SongWriter::Track::NoteOff(int64_t tick, int channel, int key, int velocity) {
    CheckChannel(channel);
    Check7(key, "key must be 0-127");
    Check7(velocity, "velocity must be 0-127");
    return Add(tick, kOffOrder, {uint8_t(0x80 | channel), uint8_t(key), uint8_t(velocity)});
}

SongWriter::Track& SongWriter::Track::Program(int64_t tick, int channel, int program) {
    CheckChannel(channel);
    Check7(program, "program must be 0-127");
    return Add(tick, kOtherOrder, {uint8_t(0xC0 | channel), uint8_t(program)});
}

SongWriter::Track& SongWriter::Track::Controller(int64_t tick, int channel, int controller,
                                                 int value) {
    CheckChannel(channel);
    Check7(controller, "controller must be 0-127");
    Check7(value, "controller value must be 0-127");
    return Add(tick, kOtherOrder, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)});
}

SongWriter::Track& SongWriter::Track::PitchBend(int64_t tick, int channel, int value) {
    CheckChannel(channel);
    Check(value >= 0 && value <= 16383, "pitch bend must be 0-16383");
    // The low seven bits go first: the centre value 8192 is written as 0x00 0x40.
    return Add(tick, kOtherOrder,
               {uint8_t(0xE0 | channel), uint8_t(value & 0x7F), uint8_t(value >> 7)});
}

SongWriter::Track& SongWriter::Track::Tempo(int64_t tick, double bpm) {
    Check(bpm > 0 && std::isfinite(bpm), "tempo must be a positive number of beats per minute");
    double us = std::round(60'000'000.0 / bpm);
    // Checked while still a double, before the cast could overflow. 120 BPM gives 500000; the
    // three-byte limit puts the slowest tempo near 3.58 BPM.
    Check(us >= 1 && us <= 0xFFFFFF, "tempo out of range");
    return TempoMicroseconds(tick, uint32_t(us));
}

SongWriter::Track& SongWriter::Track::TempoMicroseconds(int64_t tick, uint32_t us) {
    Check(us >= 1 && us <= 0xFFFFFF, "microseconds per quarter note must be 1-16777215");
    // Highest byte first: 500000 is 0x07 0xA1 0x20. The explicit length below matters because a
    // byte may be zero.
    const char data[3] = {char(us >> 16), char(us >> 8), char(us)};
    return Add(tick, kOtherOrder, MetaBytes(0x51, std::string_view(data, 3)));
}

SongWriter::Track& SongWriter::Track::TimeSignature(int64_t tick, int numerator, int denominator,
                                                    int clocksPerClick,
                                                    int thirtySecondsPerQuarter) {
    Check(numerator >= 1 && numerator <= 255, "time signature numerator must be 1-255");
    int power = 0;
    // The file stores the denominator as a power of two: 8 gives 3. For 6 the loop also stops at
    // 3, but 8 is not 6, so it is rejected. The largest accepted value is 256.
    while ((1 << power) < denominator && power < 8)
        ++power;
    Check(denominator >= 1 && (1 << power) == denominator,
          "time signature denominator must be a power of two");
    Check(clocksPerClick >= 0 && clocksPerClick <= 255 && thirtySecondsPerQuarter >= 0 &&
              thirtySecondsPerQuarter <= 255,
          "time signature values must be 0-255");
    const char data[4] = {char(numerator), char(power), char(clocksPerClick),
                          char(thirtySecondsPerQuarter)};
    return Add(tick, kOtherOrder, MetaBytes(0x58, std::string_view(data, 4)));
}

SongWriter::Track& SongWriter::Track::KeySignature(int64_t tick, int sharps, bool minor) {
    Check(sharps >= -7 && sharps <= 7, "key signature must have -7..7 sharps");
    // Flats are negative and stored in two's complement, so -3 becomes 0xFD.
    const char data[2] = {char(int8_t(sharps)), char(minor ? 1 : 0)};
    return Add(tick, kOtherOrder, MetaBytes(0x59, std::string_view(data, 2)));
}

SongWriter::Track& SongWriter::Track::Marker(int64_t tick, std::string_view text) {
    return Meta(tick, 0x06, text);
}

SongWriter::Track& SongWriter::Track::Text(int64_t tick, std::string_view text) {
    return Meta(tick, 0x01, text);
}

SongWriter::Track& SongWriter::Track::Lyric(int64_t tick, std::string_view text) {
    return Meta(tick, 0x05, text);
}

SongWriter::Track& SongWriter::Track::Meta(int64_t tick, int type, std::string_view data) {
    Check7(type, "meta type must be 0-127");
    // Encode adds the end-of-track event itself, and one in the middle would end the track early
    // for a reader.
    Check(type != 0x2F, "end of track is written by the writer (use EndAt)");
    Check(data.size() <= kMaxDelta, "meta data too long");
    return Add(tick, kOtherOrder, MetaBytes(type, data));
}

SongWriter::Track& SongWriter::Track::SysEx(int64_t tick, const std::vector<uint8_t>& data) {
    Check(data.size() <= kMaxDelta, "sysex data too long");
    std::vector<uint8_t> b{0xF0};
    // The length counts the bytes after it, without the leading 0xF0. The data is written as
    // given, so a closing 0xF7 has to be part of it.
    PutVarLen(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return Add(tick, kOtherOrder, std::move(b));
}

SongWriter::Track& SongWriter::Track::EndAt(int64_t tick) {
    CheckTick(tick);
    // The end can move later but not earlier. An end before the last event has no effect, as
    // Encode uses whichever is later.
    end_ = std::max(end_, tick);
    return *this;
}

SongWriter::Track& SongWriter::Track::Raw(int64_t tick, std::vector<uint8_t> bytes) {
    Check(!bytes.empty() && (bytes[0] & 0x80), "a raw event starts with its status byte");
    // The bytes go to the file unchanged, so they must form one complete event. Being ranked with
    // the other events, a raw note-off is not moved ahead of them.
    return Add(tick, kOtherOrder, std::move(bytes));
}

void SongWriter::Track::Encode(std::vector<uint8_t>& out) const {
    std::vector<const Event*> sorted;
    sorted.reserve(events_.size());
    for (const Event& e : events_)
        sorted.push_back(&e);
    // std::sort is not stable, so the sequence number is what keeps equal events in call order.
    // Sorting pointers leaves events_ untouched in this const method.
    std::sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
        if (a->tick != b->tick)
            return a->tick < b->tick;
        if (a->order != b->order)
            return a->order < b->order;
        return a->seq < b->seq;
    });

    // The four zero bytes hold the place of the chunk length, known once the events are written.
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const size_t start = out.size();
    int64_t now = 0;
    auto delta = [&](int64_t tick) {
        // Gaps longer than one delta can hold are bridged with empty text events.
        while (tick - now > kMaxDelta) {
            // A gap of 300000000 ticks becomes a bridge of 268435455 and a final delta of
            // 31564545.
            PutVarLen(out, uint32_t(kMaxDelta));
            out.insert(out.end(), {0xFF, 0x01, 0x00});
            now += kMaxDelta;
        }
        PutVarLen(out, uint32_t(tick - now));
        now = tick;
    };
    if (!name_.empty()) {
        // The name goes out before the sorted events, so it is the track's first event at tick 0.
        delta(0);
        std::vector<uint8_t> b = MetaBytes(0x03, name_);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (const Event* e : sorted) {
        delta(e->tick);
        out.insert(out.end(), e->bytes.begin(), e->bytes.end());
    }
    delta(std::max(end_, now));
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    const uint32_t len = uint32_t(out.size() - start);
    // Fills in the length just before `start`, highest byte first. It leaves out the eight bytes
    // of the chunk header.
    for (int i = 0; i < 4; ++i)
        out[start - 4 + i] = uint8_t(len >> (24 - 8 * i));
}

SongWriter::SongWriter(int ticksPerQuarter) : ticksPerQuarter_(ticksPerQuarter) {
    // The division field has 16 bits, and its top bit would mark SMPTE time, which leaves 15 for
    // ticks per quarter.
    Check(ticksPerQuarter >= 1 && ticksPerQuarter <= 0x7FFF, "ticks per quarter must be 1-32767");
}

SongWriter::Track& SongWriter::AddTrack(std::string name) {
    // The header stores the track count in 16 bits.
    Check(tracks_.size() < 0xFFFF, "too many tracks");
    tracks_.push_back(Track(std::move(name)));
    return tracks_.back();
}

SongWriter SongWriter::FromSong(const Song& song) {
    SongWriter w(std::clamp(song.ticksPerQuarter, 1, 0x7FFF));
    // Tracks are created up front so that an event's track number is its index and empty tracks
    // are kept. For SMPTE songs, 500000 is the tempo that TempoMap::Fixed also reports.
    for (int t = 0; t < song.trackCount; ++t)
        w.AddTrack();
    // SMPTE time is fixed; its tempo events never changed it and must not start to.
    if (song.smpte && !w.tracks_.empty())
        w.tracks_.front().TempoMicroseconds(0, 500000);
    // Channel events go through Raw instead of NoteOn or NoteOff, so they all share one rank and
    // those on the same tick keep the song's order within their track.
    for (const FileEvent& f : song.fileEvents) {
        if (f.track < 0 || size_t(f.track) >= w.tracks_.size())
            continue;
        Track& track = w.tracks_[size_t(f.track)];
        const int64_t tick = f.absoluteTime;
        // File events count channels from 1 and use 0 for none, so a note-on for channel 10 gets
        // status 0x99.
        const uint8_t status = uint8_t(f.commandCode | (f.channel ? f.channel - 1 : 0));
        switch (f.commandCode) {
            case kNoteOff:
            case kNoteOn:
            case kKeyPressure:
            case kControlChange:
                track.Raw(tick, {status, f.noteNumber, f.velocity});
                break;
            case kProgramChange:
                track.Raw(tick, {status, f.patch});
                break;
            case kChannelPressure:
                track.Raw(tick, {status, f.velocity});
                break;
            case kPitchBend:
                track.Raw(tick, {status, uint8_t(f.value & 0x7F), uint8_t((f.value >> 7) & 0x7F)});
                break;
            case kMeta:
                if (f.metaType == kMetaEndOfTrack) {
                    track.EndAt(tick);
                } else if (!(song.smpte && f.metaType == kMetaTempo)) {
                    // Goes straight to Add, because Meta would throw on a type above 127 where
                    // this masks it. Tempo events of SMPTE songs are left out by the condition
                    // above.
                    track.Add(tick, kOtherOrder, MetaBytes(f.metaType & 0x7F, song.Text(f)));
                }
                break;
            case kSysEx:
            case kSysExEscape: {
                const std::string_view d = song.Text(f);
                // Starts with the event's own command byte, since SysEx would write 0xF0 for the
                // escape form too.
                std::vector<uint8_t> b{f.commandCode};
                PutVarLen(b, uint32_t(d.size()));
                b.insert(b.end(), d.begin(), d.end());
                track.Raw(tick, std::move(b));
                break;
            }
            default:
                break;
        }
    }
    return w;
}

std::vector<uint8_t> SongWriter::Bytes() const {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    Put32(out, 6);
    const uint16_t n = uint16_t(tracks_.size());
    // Format 1, then the track count and the division, each with its high byte first: six bytes,
    // as announced above.
    out.insert(out.end(), {0, 1, uint8_t(n >> 8), uint8_t(n), uint8_t(ticksPerQuarter_ >> 8),
                           uint8_t(ticksPerQuarter_)});
    for (const Track& t : tracks_)
        t.Encode(out);
    return out;
}

bool SongWriter::Save(const std::filesystem::path& path, std::string* error) const {
    const std::vector<uint8_t> bytes = Bytes();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f)
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered data, so a write that fails at that point still shows in the
    // test below. Leaving it to the destructor would hide the failure.
    if (f)
        f.close();
    if (!f) {
        if (error)
            *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace zv::midi

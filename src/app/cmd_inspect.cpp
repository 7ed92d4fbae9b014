// `zorvane inspect FILE.mid... [--json]`: reads songs the way the game does and prints what
// the game sees of them, with the tracks --tracks chooses from.
#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/args.h"
#include "platform/midi/general_midi.h"
#include "platform/midi/reader.h"

namespace zv::app {

namespace {

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
void AppendNum(std::string& out, double v) {
    // A non-finite value becomes 0, so the document stays parseable but a reader can't tell it
    // from a real zero.
    if (!std::isfinite(v)) {
        out += '0';
        return;
    }
    // The longest shortest-form double takes 24 characters, as in -1.7976931348623157e+308, so 32
    // can't run out and r.ec needs no check. to_chars writes no terminator; r.ptr marks the end.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendInt(std::string& out, int64_t v) {
    // The lowest int64_t takes 20 characters with its sign, so this buffer holds every value.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string Num(double v) {
    std::string s;
    AppendNum(s, v);
    return s;
}

void PrintFacts(const std::string& file, const midi::Song& s) {
    int64_t noteOns = 0;
    // Counts note-ons of any velocity, while PrintTracks skips those with velocity 0, so this
    // total can exceed the sum of the track lines.
    for (const midi::NoteEvent& e : s.events)
        noteOns += e.Command == midi::kNoteOn;
    std::printf("%s: format %d, %d tracks, %d ticks per quarter%s, %.1f ms, last tick %" PRId64
                ", initial tempo %.2f BPM, %zu tempo segments, %zu events, %" PRId64 " notes\n",
                file.c_str(), s.format, s.trackCount, s.ticksPerQuarter, s.smpte ? " (SMPTE)" : "",
                s.durationMs, s.TickLast, s.InitialBpm(), s.tempoMap.Segments().size(),
                s.events.size(), noteOns);
}

// One line per track: what `--tracks` picks from.
void PrintTracks(const midi::Song& s) {
    struct Track {
        int notes = 0;
        int channel = -1;  // of its first note
        // Falls back to the channel's program at the first note when the track has sent none by
        // then; -1 means neither was seen.
        int program = -1;  // its own first program change
    };
    // A negative count cast straight to size_t would ask for a huge vector.
    std::vector<Track> tracks(size_t(std::max(s.trackCount, 0)));
    // Latest program sent on each channel by whichever track, following event order. If track 0
    // sets program 40 on channel 2 and track 1 then plays there without a change of its own, track
    // 1 is listed with 40.
    std::array<int, 16> channelProgram;
    channelProgram.fill(-1);
    std::array<int, 16> programAtFirstNote;
    programAtFirstNote.fill(-1);
    for (const midi::NoteEvent& e : s.events) {
        // Track and Channel index the arrays below, so events outside either range are dropped
        // first.
        if (e.Track < 0 || size_t(e.Track) >= tracks.size() || e.Channel < 0 || e.Channel > 15)
            continue;
        Track& t = tracks[size_t(e.Track)];
        if (e.Command == midi::kProgramChange) {
            channelProgram[size_t(e.Channel)] = e.Value;
            if (t.program < 0)
                t.program = e.Value;
        } else if (e.Command == midi::kNoteOn && e.Velocity > 0) {
            // The post-increment counts every sounding note but lets only the first one fix the
            // channel and the fallback program.
            if (t.notes++ == 0) {
                t.channel = e.Channel;
                if (t.program < 0)
                    t.program = channelProgram[size_t(e.Channel)];
            }
        }
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const std::string name = s.TrackName(int(i));
        std::string instrument = "-";
        // Channels are zero-based here, so 9 is General MIDI's percussion channel 10, where a
        // program number doesn't name a melodic instrument. This test must come before the program
        // lookup.
        if (t.channel == 9)
            instrument = "Percussion";
        else if (t.notes > 0)
            instrument = midi::GeneralMidiProgramName(std::max(t.program, 0));
        // Shown one-based, as musicians count: stored channel 0 prints as 1.
        const std::string channel = t.channel < 0 ? "-" : std::to_string(t.channel + 1);
        std::printf("  track %zu  %-24s channel %-3s %-28s %d notes\n", i,
                    name.empty() ? "(no name)" : name.c_str(), channel.c_str(), instrument.c_str(),
                    t.notes);
    }
}

void PrintJson(const midi::Song& s) {
    std::string out;
    // A rough 160 bytes per event saves regrowth on long songs; longer output still fits, as the
    // string grows.
    out.reserve(256 + s.events.size() * 160);
    out += "{\"format\":" + std::to_string(s.format) +
           ",\"tracks\":" + std::to_string(s.trackCount) +
           ",\"ticksPerQuarter\":" + std::to_string(s.ticksPerQuarter) +
           ",\"durationMs\":" + Num(s.durationMs) + ",\"tickLast\":" + std::to_string(s.TickLast) +
           ",\"tempoMap\":[";
    bool first = true;
    for (const midi::TempoSegment& t : s.tempoMap.Segments()) {
        out += first ? "" : ",";
        first = false;
        out += "{\"fromTick\":" + std::to_string(t.fromTick) + ",\"cumul\":" + Num(t.cumul) +
               ",\"ratio\":" + Num(t.ratio) +
               ",\"MicrosecondsPerQuarterNote\":" + std::to_string(t.MicrosecondsPerQuarterNote) +
               "}";
    }
    out += "],\"events\":[";
    first = true;
    // Each key literal carries its own quotes, colon and leading comma, so "Track", the first in
    // the object, is the one without a comma.
    auto field = [&out](const char* key, int64_t v) {
        out += key;
        AppendInt(out, v);
    };
    for (const midi::NoteEvent& e : s.events) {
        out += first ? "{" : ",{";
        field("\"Track\":", e.Track);
        field(",\"Tick\":", e.Tick);
        field(",\"Index\":", e.Index);
        out += ",\"RealTime\":";
        AppendNum(out, double(e.RealTime));
        field(",\"Command\":", e.Command);
        field(",\"Meta\":", e.Meta);
        field(",\"Value\":", e.Value);
        field(",\"Channel\":", e.Channel);
        field(",\"Velocity\":", e.Velocity);
        field(",\"Duration\":", e.Duration);
        field(",\"Length\":", e.Length);
        out += '}';
        first = false;
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunInspect(Args& args) {
    const bool json = args.Flag("--json");
    // Accepted but ignored, since the command runs the same with or without it.
    args.Flag("--headless");
    const std::vector<std::string> files = args.Positional();
    if (files.empty())
        throw std::invalid_argument("inspect needs at least one MIDI file");
    // Each song prints as a complete JSON document, so two files would leave output that isn't one
    // valid document.
    if (json && files.size() > 1)
        throw std::invalid_argument("inspect --json takes one file");
    // One bad file sets this to 1 for the whole run, yet the remaining files are still read and
    // printed.
    int status = 0;
    // One reader and one song for every file: their memory is reused from song to song.
    midi::Reader reader;
    midi::Song song;
    std::vector<uint8_t> bytes;
    for (const std::string& file : files) {
        std::error_code ec;
        // With an error_code the check returns false instead of throwing, so a directory or an
        // unreachable path is also reported here and the loop goes on.
        if (!std::filesystem::is_regular_file(file, ec)) {
            std::fprintf(stderr, "zorvane: %s: no such file\n", file.c_str());
            status = 1;
            continue;
        }
        // An empty string means success for both steps, so the parse runs only on bytes that
        // loaded, and the first failure is the one reported.
        std::string error = midi::LoadFileBytes(file, bytes);
        if (error.empty())
            error = reader.Read(bytes, song);
        if (!error.empty()) {
            std::fprintf(stderr, "zorvane: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
            continue;
        }
        if (json) {
            PrintJson(song);
        } else {
            PrintFacts(file, song);
            PrintTracks(song);
        }
    }
    return status;
}

}  // namespace zv::app

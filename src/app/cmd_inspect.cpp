// `zorvane inspect FILE.mid... [--json]`: reads songs the way the game does and prints what
// the game sees of them, with the tracks --tracks chooses from.
#include <algorithm>
#include <array>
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
std::string Num(double v) {
    if (!std::isfinite(v))
        return "0";
    char buf[40];
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

void PrintFacts(const std::string& file, const midi::Song& s) {
    int64_t noteOns = 0;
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
        int program = -1;  // its own first program change
    };
    std::vector<Track> tracks(size_t(std::max(s.trackCount, 0)));
    std::array<int, 16> channelProgram;
    channelProgram.fill(-1);
    std::array<int, 16> programAtFirstNote;
    programAtFirstNote.fill(-1);
    for (const midi::NoteEvent& e : s.events) {
        if (e.Track < 0 || size_t(e.Track) >= tracks.size() || e.Channel < 0 || e.Channel > 15)
            continue;
        Track& t = tracks[size_t(e.Track)];
        if (e.Command == midi::kProgramChange) {
            channelProgram[size_t(e.Channel)] = e.Value;
            if (t.program < 0)
                t.program = e.Value;
        } else if (e.Command == midi::kNoteOn && e.Velocity > 0) {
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
        if (t.channel == 9)
            instrument = "Percussion";
        else if (t.notes > 0)
            instrument = midi::GeneralMidiProgramName(std::max(t.program, 0));
        const std::string channel = t.channel < 0 ? "-" : std::to_string(t.channel + 1);
        std::printf("  track %zu  %-24s channel %-3s %-28s %d notes\n", i,
                    name.empty() ? "(no name)" : name.c_str(), channel.c_str(), instrument.c_str(),
                    t.notes);
    }
}

void PrintJson(const midi::Song& s) {
    std::string out;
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
    char buf[320];
    for (const midi::NoteEvent& e : s.events) {
        std::snprintf(buf, sizeof buf,
                      "%s{\"Track\":%" PRId64 ",\"Tick\":%" PRId64
                      ",\"Index\":%d,\"RealTime\":%s,\"Command\":%d,\"Meta\":%d,\"Value\":%d,"
                      "\"Channel\":%d,\"Velocity\":%d,\"Duration\":%" PRId64 ",\"Length\":%d}",
                      first ? "" : ",", e.Track, e.Tick, e.Index, Num(double(e.RealTime)).c_str(),
                      e.Command, e.Meta, e.Value, e.Channel, e.Velocity, e.Duration, e.Length);
        out += buf;
        first = false;
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunInspect(Args& args) {
    const bool json = args.Flag("--json");
    args.Flag("--headless");
    const std::vector<std::string> files = args.Positional();
    if (files.empty())
        throw std::invalid_argument("inspect needs at least one MIDI file");
    if (json && files.size() > 1)
        throw std::invalid_argument("inspect --json takes one file");
    int status = 0;
    for (const std::string& file : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            std::fprintf(stderr, "zorvane: %s: no such file\n", file.c_str());
            status = 1;
            continue;
        }
        const midi::ReadResult r = midi::ReadSongFile(file);
        if (!r) {
            std::fprintf(stderr, "zorvane: %s: %s\n", file.c_str(), r.error.c_str());
            status = 1;
            continue;
        }
        if (json) {
            PrintJson(*r.song);
        } else {
            PrintFacts(file, *r.song);
            PrintTracks(*r.song);
        }
    }
    return status;
}

}  // namespace zv::app

// `zorvane layout FILE.mid [--mode NAME] [--tracks 0,1] [--completes N] [--autopilot]
// [--background] [--speed X] [--seed S] [--json]`: lays a song out as the play scene would and
// prints a summary, or the whole track as JSON.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/args.h"
#include "app/cli.h"
#include "platform/midi/reader.h"
#include "play/headless_layout.h"
#include "play/level_controller.h"

namespace zv::app {

namespace {

// A few lines a person reads: what the layout made of the song.
void PrintSummary(const std::string& file, const HeadlessLayoutSummary& s) {
    std::printf("%s: %zu tiles (%zu in the simplified track), %zu background notes\n", file.c_str(),
                s.planes, s.simplified, s.background);
    std::printf("rewards: %zu stars, %zu diamonds, %zu gates, %s\n", s.stars, s.diamonds, s.gates,
                s.flight ? "a flight" : "no flight");
    std::printf("average tempo %g BPM, %g world units per tick, control type %d\n",
                double(s.averageTempo), double(s.effectiveUnitsPerTick), s.controlType);
}

}  // namespace

int RunLayout(Args& args) {
    HeadlessLayoutOptions options;
    const bool json = args.Flag("--json");
    args.Flag("--headless");
    if (auto m = args.Value("--mode"))
        options.mode = RequireLayoutMode(*m);
    if (auto t = args.IntList("--tracks"))
        options.tracks = *t;
    if (auto n = args.Number("--completes")) {
        if (*n < 0)
            throw std::invalid_argument("--completes must be 0 or more");
        options.completes = int(*n);
    }
    options.json = json;
    options.autopilot = args.Flag("--autopilot");
    options.backgroundTracks = args.Flag("--background");
    if (auto s = ReadSpeed(args))
        options.speed = float(*s);
    if (auto s = args.Number("--seed"))
        options.seed = uint64_t(*s);
    const std::vector<std::string> files = args.Positional();
    if (files.size() != 1)
        throw std::invalid_argument("layout takes one MIDI file");

    const std::vector<uint8_t> bytes = ReadNamedFile(files[0]);
    if (options.tracks)
        if (midi::ReadResult song = midi::ReadSong(bytes))
            CheckTracks(*song.song, *options.tracks);
    const HeadlessLayoutResult r = LayOutHeadless(bytes, options);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    if (json)
        std::fwrite(r.json.data(), 1, r.json.size(), stdout);
    else
        PrintSummary(files[0], r.summary);
    return 0;
}

}  // namespace zv::app

// `zorvane layout FILE.mid [--mode NAME] [--tracks 0,1] [--completes N] [--autopilot]
// [--background] [--speed X] [--seed S] --json`: lays a song out as the play scene would and
// prints the track as JSON.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/args.h"
#include "play/headless_layout.h"
#include "play/level_controller.h"

namespace zv::app {

int RunLayout(Args& args) {
    HeadlessLayoutOptions options;
    args.Flag("--json");  // the only output form
    args.Flag("--headless");
    if (auto m = args.Value("--mode"))
        options.mode = RequireLayoutMode(*m);
    if (auto t = args.IntList("--tracks"))
        options.tracks = *t;
    if (auto n = args.Number("--completes"))
        options.completes = int(*n);
    options.autopilot = args.Flag("--autopilot");
    options.backgroundTracks = args.Flag("--background");
    if (auto s = args.Number("--speed")) {
        if (!(*s > 0))
            throw std::invalid_argument("--speed must be positive");
        options.speed = float(*s);
    }
    if (auto s = args.Number("--seed"))
        options.seed = uint64_t(*s);
    const std::vector<std::string> files = args.Positional();
    if (files.size() != 1)
        throw std::invalid_argument("layout takes one MIDI file");

    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s\n", LevelController::kUnreadableMessage);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const HeadlessLayoutResult r = LayOutHeadless(bytes, options);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    std::fwrite(r.json.data(), 1, r.json.size(), stdout);
    return 0;
}

}  // namespace zv::app

// `zorvane play (FILE.mid | --level N) [--tracks 0,1] [--mode NAME] [--autopilot]
// [--steer follow|left|right|centre] [--speed X] [--seed S] --headless --json`: plays a level
// to its end in the real play scene on a fixed clock and prints how it went.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/args.h"
#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "play/headless_layout.h"
#include "play/headless_play.h"
#include "play/level_controller.h"

namespace zv::app {

namespace {

bool LoadCatalogue(Engine& engine) {
    Task<bool> load = LevelGroupController::LoadLevelGroupAsync();
    engine.RunUntil([&] { return load.IsDone(); }, 600);
    return load.IsDone() && !load.IsFaulted() && load.Result();
}

}  // namespace

int RunPlay(Args& args) {
    args.Flag("--json");  // the only output form
    if (!args.Flag("--headless"))
        throw std::invalid_argument("play runs headless here: add --headless");
    HeadlessPlayOptions options;
    options.autopilot = args.Flag("--autopilot");
    if (auto s = args.Value("--steer")) {
        auto steer = ParseSteer(*s);
        if (!steer)
            throw std::invalid_argument("--steer takes follow, left, right or centre");
        options.steer = *steer;
    }
    std::optional<LevelMode> mode;
    if (auto m = args.Value("--mode")) {
        mode = ParseLayoutMode(*m);
        if (!mode)
            throw std::invalid_argument("unknown mode: " + *m);
    }
    std::optional<std::vector<int>> tracks = args.IntList("--tracks");
    std::optional<float> speed;
    if (auto s = args.Number("--speed")) {
        if (!(*s > 0))
            throw std::invalid_argument("--speed must be positive");
        speed = float(*s);
    }
    uint64_t seed = 1;
    if (auto s = args.Number("--seed"))
        seed = uint64_t(*s);
    const std::optional<double> levelNumber = args.Number("--level");
    const std::vector<std::string> files = args.Positional();
    if (files.size() + (levelNumber ? 1 : 0) != 1)
        throw std::invalid_argument("play takes one MIDI file or --level N");

    auto clock = std::make_unique<FixedClock>(options.frameSeconds);
    Engine engine(std::move(clock), seed);
    LevelInfo level;
    if (levelNumber) {
        if (!LoadCatalogue(engine)) {
            std::fprintf(stderr, "the level catalogue could not be loaded\n");
            return 1;
        }
        const auto& levels = LevelGroupController::levelGroup.levelInfos;
        const int n = int(*levelNumber);
        if (n < 0 || size_t(n) >= levels.size())
            throw std::invalid_argument("--level must be below " + std::to_string(levels.size()));
        level = levels[size_t(n)];
    } else {
        std::ifstream in(files[0], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s\n", LevelController::kUnreadableMessage);
            return 1;
        }
        auto bytes = std::make_shared<std::vector<uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                            std::istreambuf_iterator<char>());
        level.name = files[0];
        level.localId = "file:" + files[0];
        level.levelInfoType = LevelInfoType::Remote;
        if (midi::ReadResult r = midi::ReadSong(*bytes))
            level.activeTracks = ImportTracks(*r.song);
        level.file.bytes = std::move(bytes);
    }
    if (tracks)
        level.activeTracks = *tracks;
    if (mode)
        level.mode = *mode;
    if (speed)
        level.speed = *speed;
    options.level = level;

    const HeadlessPlayResult r = PlayHeadless(engine, options);
    if (!r.started) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    const std::string json = r.Json();
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace zv::app

// `zorvane play (FILE.mid | --level N | --local ID | --code CODE) [--tracks 0,1] [--mode NAME]
// [--autopilot] ...`: with --headless --json it plays the level to its end in the real play scene
// on a fixed clock and prints how it went; without, it opens the game window on the level's play
// scene.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/args.h"
#include "app/cli.h"
#include "app/online_run.h"
#include "app/window_run.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "dashboard/dashboard.h"
#include "editor/local_levels.h"
#include "online/leaderboard.h"
#include "online/level_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/net/http.h"
#include "play/game_controller.h"
#include "play/headless_layout.h"
#include "play/headless_play.h"
#include "play/level_controller.h"
#include "play/play_scene.h"
#include "services/services_install.h"
#include "shell/scene_controller.h"
#include "shell/shell_hooks.h"
#include "shell/shell_scenes.h"

namespace zv::app {

namespace {

// The window's play: the shell's scenes with the level handed over as the dashboard's song
// button would, opened on "Home", where the player presses start (or the auto-pilot does).
int PlayInWindow(const WindowRun& run, bool autopilot, LevelControllerMode mode,
                 const std::function<std::pair<int, int>(Engine&, LevelInfo&)>& resolve) {
    // The auto-pilot is this run's, not the player's setting: the level reads a copy.
    auto profile = std::make_shared<UserSettingsData>();
    ShellScenes builders;
    if (autopilot)
        builders.home = [profile](Engine& engine) {
            PlayScene& scene = BuildPlayScene(engine, SceneController::CurrentPlayRequest());
            *profile = UserSettings::Instance();
            profile->autopilot = true;
            // Nobody watches to be taught: the tutorials would hold the start for ever.
            for (int t = int(TutorialType::FirstPlay); t <= int(TutorialType::ZigZagMode); ++t)
                profile->completedTutorials[TutorialType(t)] = true;
            scene.level->profile = profile.get();
        };
    bool armed = false;
    Subscription opened;
    return RunInWindow(
        run,
        [&](Engine& engine) -> int {
            LevelInfo level;
            const auto [code, index] = resolve(engine, level);
            if (code)
                return code;
            RegisterGameScenes(engine, builders);
            EnsureShellServices(engine).sceneController->SetPlayRequest({level, index, mode});
            opened = engine.sceneLoaded.Subscribe(
                [&](const std::string& name) { armed = autopilot && name == scenes::kHome; });
            engine.LoadScene(scenes::kHome);
            return 0;
        },
        [&](Engine&) {
            LevelController* l = LevelController::instance;
            if (!armed || !l || !l->song.loaded() || GameController::gameStarted ||
                GameController::gameEnded)
                return;
            armed = false;
            l->Play();
        });
}

}  // namespace

int RunPlay(Args& args) {
    args.Flag("--json");  // the only output form
    const bool headless = args.Flag("--headless");
    std::optional<WindowRun> window;
    if (headless)
        RefuseWindowOptions(args);
    else
        window = ReadWindowRun(args);
    HeadlessPlayOptions options;
    options.autopilot = args.Flag("--autopilot");
    if (auto s = args.Value("--steer")) {
        if (!headless)
            throw std::invalid_argument("--steer is for headless runs: the player steers");
        auto steer = ParseSteer(*s);
        if (!steer)
            throw std::invalid_argument("--steer takes follow, left, right or centre");
        options.steer = *steer;
    }
    std::optional<LevelMode> mode;
    if (auto m = args.Value("--mode"))
        mode = RequireLayoutMode(*m);
    std::optional<std::vector<int>> tracks = args.IntList("--tracks");
    const std::optional<double> speed = ReadSpeed(args);
    uint64_t seed = 1;
    if (auto s = args.Number("--seed"))
        seed = uint64_t(*s);
    const std::optional<double> levelNumber = args.Number("--level");
    if (levelNumber && (*levelNumber < 0 || *levelNumber != double(int64_t(*levelNumber))))
        throw std::invalid_argument("--level must be a whole number, 0 or more");
    const std::optional<std::string> localId = args.Value("--local");
    const std::optional<std::string> code = args.Value("--code");
    const std::vector<std::string> files = args.Positional();
    if (files.size() + (levelNumber ? 1 : 0) + (localId ? 1 : 0) + (code ? 1 : 0) != 1)
        throw std::invalid_argument(
            "play takes one MIDI file, --level N, --local ID or --code CODE");
    // The player's level is found before any window opens.
    std::optional<LevelInfo> local;
    if (localId) {
        const LevelInfo* found = editor::FindLocalLevel(*localId);
        if (!found)
            throw std::invalid_argument("no level of the player has the id " + *localId +
                                        " ('zorvane levels' lists them)");
        local = *found;
    }
    // Named files are checked before any window opens.
    std::shared_ptr<std::vector<uint8_t>> fileBytes;
    if (!files.empty())
        fileBytes = std::make_shared<std::vector<uint8_t>>(ReadNamedFile(files[0]));

    // The level as it will be played: from the catalogue (which needs a running engine) or
    // from a file; `index` is its catalogue position, -1 for a file.
    int index = -1;
    auto resolve = [&](Engine& engine, LevelInfo& level) -> int {
        if (code) {
            // Read by code as the search field does; the read and the reports count the play.
            Task<std::optional<LevelInfo>> read = LevelService::Instance().Read(*code);
            AwaitWallClock(engine, [&] { return read.IsDone(); });
            if (!read.IsDone() || read.IsFaulted() || !read.Result())
                return 1;
            level = *read.Result();
            UserSettings& profile = UserSettings::Instance();
            profile.lastPlayedUserSongIds.insert(level.id);
            profile.Save();
        } else if (levelNumber) {
            if (!LoadCatalogue(engine)) {
                std::fprintf(stderr, "the level catalogue could not be loaded\n");
                return 1;
            }
            const auto& levels = LevelGroupController::levelGroup.levelInfos;
            if (*levelNumber >= double(levels.size()))
                throw std::invalid_argument("--level must be below " +
                                            std::to_string(levels.size()) +
                                            " ('zorvane songs' lists them)");
            index = int(*levelNumber);
            level = levels[size_t(index)];
        } else if (local) {
            level = *local;
        } else {
            level.localId = "file:" + files[0];
            level.levelInfoType = LevelInfoType::Remote;
            const midi::ReadResult r = midi::ReadSong(*fileBytes);
            if (r)
                level.activeTracks = ImportTracks(*r.song);
            level.name = ImportTitle(r ? r.song.get() : nullptr, files[0]);
            level.file.bytes = fileBytes;
        }
        if (tracks) {
            if (level.file.bytes)
                if (midi::ReadResult r = midi::ReadSong(*level.file.bytes))
                    CheckTracks(*r.song, *tracks);
            level.activeTracks = *tracks;
        }
        if (mode)
            level.mode = *mode;
        if (speed)
            level.speed = *speed;
        return 0;
    };

    if (window) {
        window->seed = seed;
        const LevelControllerMode playMode =
            code ? LevelControllerMode::Search : LevelControllerMode::Default;
        return PlayInWindow(*window, options.autopilot, playMode,
                            [&](Engine& engine, LevelInfo& level) {
                                const int code = resolve(engine, level);
                                return std::pair{code, index};
                            });
    }

    auto clock = std::make_unique<FixedClock>(options.frameSeconds);
    Engine engine(std::move(clock), seed);
    net::HttpClient http(engine);
    StderrMessages messages;
    // A level read by code reports its plays; the others are not the service's to count.
    if (code)
        InstallPlaySceneHooks();
    LevelInfo level;
    if (int code = resolve(engine, level))
        return code;
    options.level = level;
    options.levelIndex = index;

    if (level.file.bytes) {
        midi::ReadResult song = midi::ReadSong(*level.file.bytes);
        if (song && std::none_of(song.song->events.begin(), song.song->events.end(),
                                 [](const midi::NoteEvent& e) {
                                     return e.Command == midi::kNoteOn && e.Velocity > 0 &&
                                            e.Length > 0;
                                 })) {
            std::fprintf(stderr, "%s has no notes to play.\n", level.name.c_str());
            return 1;
        }
    }

    // The run reports what a player's would, to the analytics the player agreed to.
    InstallAnalytics();
    ShellOutcome reports;
    ShellNavigation navigation;
    options.reports = &reports;
    options.navigation = &navigation;
    const HeadlessPlayResult r = PlayHeadless(engine, options);
    // The last play report may still be on its way.
    AwaitWallClock(engine, [&] { return http.activeTransfers() == 0; });
    RemovePlaySceneHooks();
    if (!r.started) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    // A finished run's score goes to the level's board, which closes the JSON.
    std::string board = "null";
    const std::string name = UserSettings::Instance().creator.value_or("");
    if (!r.timedOut && name.find_first_not_of(" \t\r\n") != std::string::npos) {
        const int score = options.autopilot ? 0 : r.score;
        Task<ScoreResult> sent =
            LevelService::Instance().SubmitScore({level.UniqueId(), name, score});
        const bool answered =
            AwaitWallClock(engine, [&] { return sent.IsDone(); }) && !sent.IsFaulted();
        if (answered && sent.Result().nameTaken)
            std::fprintf(stderr,
                         "The user name %s belongs to another player; choose another on the "
                         "settings screen.\n",
                         name.c_str());
        else if (answered && sent.Result().board)
            board = LeaderboardJson(LeaderboardRows(*sent.Result().board, score, name));
        else
            std::fprintf(stderr, "The leaderboard could not be fetched (%s); the result is kept.\n",
                         answered ? net::HttpResultName(sent.Result().outcome) : "no answer");
    }
    std::string json = r.Json();
    json.erase(json.find_last_of('}'));
    json += ",\"leaderboard\":" + board + "}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    if (r.timedOut) {
        std::fprintf(stderr, "The run reached the time cap of %g seconds before it ended.\n",
                     options.maxSeconds);
        return 1;
    }
    if (r.saveFailed) {
        std::fprintf(stderr, "The result could not be saved to the profile.\n");
        return 1;
    }
    return 0;
}

}  // namespace zv::app

// Plays a level to its end with no window: the real play scene on a fixed clock, the start
// control pressed on the first frame, steering by auto-pilot or by a simple rule. The `play`
// command and the end-to-end tests use it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "play/play_request.h"

namespace zv {

class Engine;
class LevelNavigation;
class OutcomeShell;

enum class HeadlessSteer { Follow, Left, Right, Centre };
std::optional<HeadlessSteer> ParseSteer(const std::string& name);

struct HeadlessPlayOptions {
    LevelInfo level;         // Remote with bytes, or a catalogue record
    int levelIndex = -1;     // its catalogue position (-1: not from the catalogue)
    bool autopilot = false;  // the profile's auto-pilot for this run
    HeadlessSteer steer = HeadlessSteer::Follow;
    double maxSeconds = 1200;  // of game time, then the run is given up
    double frameSeconds = 1.0 / 60.0;
    // How the level counts as opened (an editor's preview reports no level events).
    LevelControllerMode mode = LevelControllerMode::Search;
    // Who hears the run's reports (level start and end, user properties, the mode used);
    // nobody when null.
    OutcomeShell* reports = nullptr;
    LevelNavigation* navigation = nullptr;
};

struct HeadlessPlayResult {
    bool started = false;  // the song loaded and play began
    bool won = false, lost = false;
    bool timedOut = false;    // maxSeconds passed before the run ended
    bool saveFailed = false;  // the profile could not store what the run changed
    int score = 0, diamonds = 0, stars = 0;
    int notesJudged = 0, perfects = 0, goods = 0, misses = 0;
    double songMs = 0;
    std::string message;  // the player's message when the level did not start
    // The bonus run after the last note, and the diamond multiplier it reached (1: none).
    bool finalStageReached = false;
    float multiplier = 1;
    // The lose panel opened on the revive countdown (the run then declines it).
    bool reviveOffered = false;

    // {"won","lost","score","diamonds","stars","notesJudged","perfects","goods","misses","songMs",
    //  "reviveOffered"}
    std::string Json() const;
};

// Runs on `engine`, which must have a fixed clock; builds the play scene in its scene. The
// outcome reaches the profile as in the game: the loss or win, the unlock, and what the
// result screen saves once the player declines the revive or the multiplier.
HeadlessPlayResult PlayHeadless(Engine& engine, const HeadlessPlayOptions& options);

}  // namespace zv

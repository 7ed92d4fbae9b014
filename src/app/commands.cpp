// The table of subcommands. Each command lives in its own cmd_*.cpp; a new one joins with
// one row here (its usage, summary and options are its help).
#include "app/args.h"

namespace zv::app {

// The handlers are declared here and not in headers, so each declaration has to agree with the
// definition in the command's own source. A different parameter list still compiles and shows up
// only when linking. The definitions have to sit directly in zv::app, as a static function or one
// in an unnamed namespace could not be linked from here.
int RunVersion(Args& args);
int RunHelp(Args& args);
// A handler such as this one reports misuse and failure in two ways: arguments that make no sense
// are thrown as std::invalid_argument, here for a file name given to songs, while work that fails
// prints its reason to stderr and returns 1. Success returns 0.
int RunSongs(Args& args);
int RunInspect(Args& args);
int RunRender(Args& args);
int RunLayout(Args& args);
int RunCatalogue(Args& args);
int RunPlay(Args& args);
// Returns 1 in three cases: no level of the player has the ID, the service did not answer, or it
// refused the level.
int RunPublish(Args& args);
int RunOnline(Args& args);
int RunThumbnails(Args& args);
int RunImport(Args& args);
int RunLevels(Args& args);

namespace {
// Shared by the rows of render, layout and play, so their help stays worded alike. The range and
// the default are only text here: render, for one, takes its default from speed.value_or(1.0), and
// a change there has to be repeated in this string.
constexpr CommandOption kSpeed = {"--speed X", "play speed, above 0 and at most 16 (default 1)"};
// Shared by layout and play. The numbers are the ones that inspect prints, so the help sends the
// reader there.
constexpr CommandOption kTracks = {
    "--tracks 0,1", "the tracks whose notes become tiles ('zorvane inspect FILE' lists them)"};
// Shared by layout and play. The list of names is written by hand, so a mode that is added or
// renamed has to be changed here as well; the names in brackets are second spellings of the mode
// before them.
constexpr CommandOption kMode = {
    "--mode NAME",
    "DEFAULT, PIANO_TILES (or TAP), VR_MODE, BLOCKS, PLATFORMER, RAILS, "
    "STAR_TRAIL, REAL_MUSIC (or BEATSWIPE), ZIG_ZAG"};
// Shared by layout and play, the two rows that take a seed.
constexpr CommandOption kSeed = {"--seed S", "seed of the game's random draws (default 1)"};
}  // namespace

// A row holds the name, the usage line, the summary, the handler and, where there are some, the
// options with a text for each. Rows without options, such as version or thumbnails, end after the
// handler and leave that list empty. The usage line and the option list are separate strings, so a
// new option has to be added to both.
const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends. Being local to the function, it is
    // ready even when another static object's initialiser asks for it, and the language makes that
    // first construction safe across threads.
    static const std::vector<Command> commands = {
        {"help", "help [COMMAND]", "print the usage of zorvane or of one command", RunHelp},
        {"version", "version", "print the version", RunVersion},
        {"songs",
         "songs [--json | --markdown]",
         "list the built-in songs: number (for --level), name, artist, difficulty, mode, "
         "length, price in diamonds, and the player's stars and best score",
         RunSongs,
         {{"--json", "print a JSON array instead of a table"},
          {"--markdown", "print the catalogue as the README's table (no player results)"}}},
        {"inspect",
         "inspect FILE.mid... [--json]",
         "print the song facts of MIDI files, and each track with its name, channel, "
         "instrument and note count",
         RunInspect,
         {{"--json", "print every event of one file as JSON"}}},
        {"render",
         "render FILE.mid OUT.wav [--soundfont PATH] [--speed X]",
         "render a song to WAV offline with the game's synthesizer",
         RunRender,
         {{"--soundfont PATH", "the SoundFont to play with (default: the game's choice)"}, kSpeed}},
        {"layout",
         "layout FILE.mid [--mode NAME] [--tracks 0,1] [--completes N] [--autopilot] "
         "[--background] [--speed X] [--seed S] [--json]",
         "lay a song out as a track the way the game does and print a summary, or the whole "
         "track as JSON",
         RunLayout,
         {{"--json", "print the laid-out track as JSON"},
          kMode,
          kTracks,
          {"--completes N", "the profile's count of completed levels"},
          {"--autopilot", "lay out for the auto-pilot"},
          {"--background", "with the background tracks switched on"},
          kSpeed,
          kSeed}},
        {"play",
         "play (FILE.mid | --level N | --local ID | --code CODE) [--tracks 0,1] [--mode NAME] "
         "[--autopilot] "
         "[--speed X] [--seed S] [--frames N] [--screenshot FILE.png] [--size WxH] "
         "[--headless --json [--steer follow|left|right|centre]]",
         "play a level in the window (--autopilot presses start and steers), or to its "
         "end headless, saving the outcome to the profile, and print the result as JSON "
         "(won, lost, score, diamonds, stars, notesJudged, perfects, goods, misses, songMs, "
         "reviveOffered, leaderboard: the level's board after the score went to the level "
         "service, null when none came)",
         RunPlay,
         {{"--level N", "catalogue song N, 0 or more ('zorvane songs' lists them)"},
          {"--local ID", "one of the player's own levels ('zorvane levels' lists them)"},
          {"--code CODE", "a level of the level service, read by its code"},
          kTracks,
          kMode,
          {"--autopilot", "the game plays by itself"},
          kSpeed,
          kSeed,
          {"--frames N", "window only: run N frames, then quit"},
          {"--screenshot FILE.png", "window only: write the last frame as PNG"},
          {"--size WxH", "window only: window size in screen points"},
          {"--headless", "play on a fixed clock without a window and print the result"},
          {"--steer WAY", "headless only: follow the tiles, or hold left, right or centre"}}},
        {"publish",
         "publish ID [--json]",
         "publish one of your levels to the level service and print its code (--json: id, "
         "message)",
         RunPublish,
         {{"--json", "print {\"id\", \"message\"}"}}},
        {"online",
         "online new|trending|picks [--json]",
         "list other players' levels from the level service (--json: the records, no songs)",
         RunOnline,
         {{"--json", "print the records as the service sends them, without songs"}}},
        {"import",
         "import FILE.mid... [--limit] [--json]",
         "make one of the player's own levels from each MIDI file, or name why a file is "
         "refused (exit 1 when any is)",
         RunImport,
         {{"--limit", "cut songs longer than 100 seconds"},
          {"--json", "print one object per file: file, id, name, activeTracks, or file, error"}}},
        {"levels",
         "levels [--json]",
         "list the player's own levels, newest first",
         RunLevels,
         {{"--json", "print one object per level: id, name, activeTracks, published"}}},
        {"catalogue", "catalogue validate|durations|extras|loudness FILE.json",
         "check or update a catalogue asset in place (loudness renders every song offline "
         "and sets its gain)",
         RunCatalogue},
        {"thumbnails", "thumbnails DIR",
         "draw every character of both sets into DIR as the selector's button images",
         RunThumbnails},
    };
    // Callers get a reference to the one table, so references to its rows stay valid while the
    // program runs, and const keeps anyone from changing them.
    return commands;
}

}  // namespace zv::app

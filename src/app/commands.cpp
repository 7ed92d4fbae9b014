// The table of subcommands. Each command lives in its own cmd_*.cpp.
#include "app/args.h"

namespace zv::app {

int RunVersion(Args& args);
int RunInspect(Args& args);
int RunRender(Args& args);
int RunLayout(Args& args);
int RunCatalogue(Args& args);
int RunPlay(Args& args);
int RunImport(Args& args);
int RunLevels(Args& args);

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"version", "version", "print the version", RunVersion},
        {"inspect", "inspect FILE.mid... [--json]", "print the song facts of MIDI files",
         RunInspect},
        {"render", "render FILE.mid OUT.wav [--soundfont PATH] [--speed X]",
         "render a song to WAV offline", RunRender},
        {"layout",
         "layout FILE.mid [--mode NAME] [--tracks 0,1] [--completes N] [--autopilot] "
         "[--background] [--speed X] [--seed S] --json",
         "lay a song out as a track and print it as JSON", RunLayout},
        {"play",
         "play (FILE.mid | --level N | --local ID) [--tracks 0,1] [--mode NAME] [--autopilot] "
         "[--speed X] [--seed S] [--frames N] [--screenshot FILE.png] [--size WxH] "
         "[--headless --json [--steer follow|left|right|centre]]",
         "play a level in the window (--autopilot presses start and steers), or to its "
         "end headless, saving the outcome to the profile, and print the result as JSON "
         "(won, lost, score, diamonds, stars, notesJudged, perfects, goods, misses, songMs, "
         "reviveOffered)",
         RunPlay},
        {"import", "import FILE.mid... [--limit] [--json]",
         "make one of the player's levels from each MIDI file (--limit cuts songs over 100 s)",
         RunImport},
        {"levels", "levels [--json]", "list the player's own levels", RunLevels},
        {"catalogue", "catalogue validate|durations|extras FILE.json",
         "check or update a catalogue asset in place", RunCatalogue},
    };
    return commands;
}

}  // namespace zv::app

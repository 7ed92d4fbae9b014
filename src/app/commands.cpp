// The table of subcommands. Each command lives in its own cmd_*.cpp.
#include "app/args.h"

namespace zv::app {

int RunVersion(Args& args);
int RunInspect(Args& args);
int RunRender(Args& args);
int RunLayout(Args& args);
int RunCatalogue(Args& args);
int RunPlay(Args& args);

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
         "play (FILE.mid | --level N) [--tracks 0,1] [--mode NAME] [--autopilot] "
         "[--steer follow|left|right|centre] [--speed X] [--seed S] --headless --json",
         "play a level to its end headless and print the result as JSON", RunPlay},
        {"catalogue", "catalogue validate|durations|extras FILE.json",
         "check or update a catalogue asset in place", RunCatalogue},
    };
    return commands;
}

}  // namespace zv::app

// The table of subcommands. Each command lives in its own cmd_*.cpp.
#include "app/args.h"

namespace zv::app {

int RunVersion(Args& args);

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"version", "version", "print the version", RunVersion},
    };
    return commands;
}

}  // namespace zv::app

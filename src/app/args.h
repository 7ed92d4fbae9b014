// A small command-line reader: each command takes its flags and options by name,
// what remains are its positional arguments, and leftovers are reported.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zv::app {

class Args {
  public:
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}

    // Removes `name` if present.
    bool Flag(const std::string& name);
    // Removes `name VALUE` or `name=VALUE`; throws std::invalid_argument when VALUE is missing.
    std::optional<std::string> Value(const std::string& name);
    std::optional<double> Number(const std::string& name);
    // `name 0,1,2`: whole numbers of at least 0, separated by commas.
    std::optional<std::vector<int>> IntList(const std::string& name);
    // Everything left; throws std::invalid_argument if any of it is an unknown option.
    std::vector<std::string> Positional() const;

  private:
    std::vector<std::string> words_;
};

// One option of a command's help: `{"--json", "print JSON instead of text"}`.
struct CommandOption {
    const char* name;
    const char* about;
};

struct Command {
    const char* name;
    const char* usage;    // "inspect FILE.mid... [--json]"
    const char* summary;  // what it does, for --help (wrapped there)
    int (*run)(Args& args);
    std::vector<CommandOption> options = {};  // for `zorvane help NAME`
};

// Every subcommand of `zorvane`, in the order --help lists them.
const std::vector<Command>& Commands();

// `text` broken between words into lines of at most `width` columns for output that already
// stands at column `indent`; later lines are indented as far. A longer word stands alone.
std::string Wrap(const std::string& text, size_t indent, size_t width);

}  // namespace zv::app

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

struct Command {
    const char* name;
    const char* usage;    // "inspect FILE.mid... [--json]"
    const char* summary;  // one line for --help
    int (*run)(Args& args);
};

// Every subcommand of `zorvane`, in the order --help lists them.
const std::vector<Command>& Commands();

}  // namespace zv::app

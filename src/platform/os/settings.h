// Deployment settings: service addresses, links, keys and passwords that differ between
// installs but never between runs. Every key and its built-in default is in one table
// (settings.cpp); a "settings.json" in the data folder, or a --config file, overrides them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zv {

class Settings {
  public:
    using Value = std::variant<bool, int64_t, double, std::string>;
    struct Entry {
        const char* key;
        Value value;
        const char* about;
    };

    // Every known key, with its built-in default and type.
    static const std::vector<Entry>& Defaults();

    // The settings in use: loaded on first use from the --config file when one was
    // given, else from "settings.json" in the data folder (a missing file means defaults).
    static Settings& Instance();
    // Where Instance() loads from (empty: the data folder's file); the next Instance() loads it.
    static void SetConfigFile(const std::filesystem::path& file);
    // Loads `file` now and makes it the instance. Unknown keys and values of the wrong
    // type are logged and ignored; a file that is not JSON is logged and leaves defaults.
    static void Load(const std::filesystem::path& file);
    // Defaults only, for tests; the next Instance() does not read a file.
    static void Reset();

    // Reads throw std::invalid_argument for a key missing from the table, and
    // std::logic_error for a read of the wrong type (Number accepts integers too).
    std::string Text(std::string_view key) const;
    double Number(std::string_view key) const;
    int64_t Integer(std::string_view key) const;
    bool Flag(std::string_view key) const;
    // Overrides one value (tests, command-line options); the type must match the table.
    void Set(std::string_view key, Value value);
    // Counts the changes to the settings in use (a new instance, a Set), for callers that keep
    // what they made from them.
    static uint64_t Generation();

  private:
    Settings();
    const Value& Get(std::string_view key) const;
    std::vector<Value> values_;  // parallel to Defaults()
};

}  // namespace zv

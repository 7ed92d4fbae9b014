// The encrypted key-value store: JSON entries under string keys, one file per store
// settings, sealed with AES-256-GCM under a key derived from a password. Files are
// replaced atomically; a file that fails to open is reported and kept aside, never
// overwritten. Typed records go through record_store.h.
#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::store {

struct StoreSettings {
    std::filesystem::path path;  // relative paths are under the data folder
    std::string password;

    // The store's default file and protection, from the deployment settings. Explicit
    // settings (a backup file, say) are built as {path, password}.
    static StoreSettings Default();
};

// The full path of the settings' file.
std::filesystem::path FullPath(const StoreSettings& settings);

// A file or entry that exists but cannot be read back (damaged, tampered with, or
// sealed with another password).
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class EntryStatus { Found, Missing, Damaged };

struct Entry {
    EntryStatus status = EntryStatus::Missing;
    std::string json;   // the entry's JSON text when found
    std::string error;  // why, when damaged
};

// Reads one entry. Each write keeps the file it replaces as "<name>.previous"; a damaged
// newest file is reported in the log, renamed aside ("<name>.damaged-<UTC time>") when it
// is inside the data folder, and the previous generation is read instead. Only a regular
// file is opened, and only up to 64 MiB.
// (The "store.file" setting must name a file inside the data folder; another value is
// refused with a log line and the default file is used.)
Entry Read(const std::string& key, const StoreSettings& settings = StoreSettings::Default());
// Sets one entry (valid JSON text) and rewrites the file atomically. False, with the
// reason logged, when nothing was written; the previous file is then unchanged.
bool Write(const std::string& key, const std::string& json,
           const StoreSettings& settings = StoreSettings::Default());
bool KeyExists(const std::string& key, const StoreSettings& settings = StoreSettings::Default());
bool DeleteKey(const std::string& key, const StoreSettings& settings = StoreSettings::Default());
std::vector<std::string> Keys(const StoreSettings& settings = StoreSettings::Default());

// An entry that is in the file but does not fit its record: logged, and a copy of a file
// inside the data folder is kept aside, because the next save would replace the entry.
void ReportBadEntry(const std::string& key, const StoreSettings& settings, const std::string& why);

// What the player should be told after no generation of a store file could be read (where
// the damaged copy is kept); taken once.
std::optional<std::string> TakeLossNotice();

}  // namespace zv::store

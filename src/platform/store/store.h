// The encrypted key-value store: JSON entries under string keys, one file per store
// settings, sealed with AES-256-GCM under a key derived from a password. Files are
// replaced atomically; a file that fails to open is reported and kept aside, never
// overwritten. Typed records go through record_store.h.
#pragma once
#include <filesystem>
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

// Reads one entry. A damaged file is reported in the log; one inside the data folder is
// also renamed aside ("<name>.damaged-<UTC time>"), so the next write starts afresh.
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

}  // namespace zv::store

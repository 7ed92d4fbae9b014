// Fuzz target for the readers of what the store holds: the profile, the player's level
// list and the level record, from any JSON text. Every rejection is a json::Error naming
// the member at fault; members the text lacks keep their defaults; what is read is
// written back and read again unchanged. Text that is JSON also goes through a backup
// import, which either takes it or throws store::Error and leaves the profile and the
// levels as they were.
#include <stdlib.h>  // mkdtemp

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/calendar.h"
#include "core/level_info.h"
#include "core/local_level_group.h"
#include "core/user_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/net/json_record.h"
#include "platform/os/settings.h"
#include "platform/store/store.h"

namespace {

namespace fs = std::filesystem;
using zv::json::Json;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

const fs::path& Setup() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zorvane-profile-fuzz-XXXXXX").string();
        Check(mkdtemp(tmpl.data()) != nullptr);
        static const fs::path top = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(top, ec);
        });
        zv::log::SetStderr(false);
        zv::paths::SetDataDir(tmpl);
        zv::Settings::Reset();
        zv::Settings::Instance().Set("store.kdfIterations", int64_t{1});
        zv::calendar::SetSource([] { return zv::calendar::Instant{1709834709, 7200}; });
        return fs::path(tmpl);
    }();
    return dir;
}

bool Absent(const Json& in, const std::string& name) {
    auto it = in.find(name);
    return it == in.end() || it->is_null();
}

// Every member the input lacks has the value a new record has. The local key is new
// for every record, so it is left out.
void CheckDefaults(const Json& in, const Json& read, const Json& fresh) {
    if (!in.is_object())
        return;
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        if (it.key() == "localId" || !Absent(in, it.key()))
            continue;
        auto r = read.find(it.key());
        Check(r != read.end() && *r == it.value());
    }
}

// Reads `text` into a new T; false with a clear reason on a rejection.
template <class T>
bool ReadChecked(const std::string& text, T& value) {
    try {
        zv::json::ReadInto(text, value);
        return true;
    } catch (const zv::json::Error& e) {
        const std::string why = e.what();
        Check(why.rfind("member '", 0) == 0 || why.rfind("not valid JSON: ", 0) == 0);
        return false;
    } catch (...) {
        Check(false);  // anything else would escape the store's readers
        return false;
    }
}

// What is read survives a save and a load.
template <class T>
void CheckRoundTrip(const T& value) {
    const std::string written = zv::json::Write(value);
    T again{};
    Check(ReadChecked(written, again));
    Check(zv::json::Write(again) == written);
}

void ReadRecords(const std::string& text, const Json& in) {
    zv::UserSettingsData profile;
    if (ReadChecked(text, profile)) {
        CheckRoundTrip(profile);
        CheckDefaults(in, zv::json::Encode(profile), zv::json::Encode(zv::UserSettingsData{}));
    }

    zv::LevelInfo level;
    if (ReadChecked(text, level)) {
        CheckRoundTrip(level);
        CheckDefaults(in, zv::json::Encode(level), zv::json::Encode(zv::LevelInfo{}));
    }

    zv::LocalLevelGroup group;
    if (ReadChecked(text, group)) {
        CheckRoundTrip(group);
        const Json fresh = zv::json::Encode(zv::LevelInfo{});
        if (in.is_object() && !Absent(in, "levelInfos"))
            for (size_t i = 0; i < group.levelInfos.size(); ++i)
                CheckDefaults(in["levelInfos"][i], zv::json::Encode(group.levelInfos[i]), fresh);
    }
}

// The text as both entries of a backup file, then imported.
void Import(const std::string& text) {
    // A folder of its own: a rejected entry leaves a copy of the file beside it.
    const fs::path dir = Setup() / "import";
    const fs::path file = dir / "backup.txt";
    zv::store::StoreSettings backup{file, zv::Settings::Instance().Text("backup.password")};
    std::error_code ec;
    fs::remove_all(dir, ec);
    Check(zv::store::Write(zv::UserSettings::kStoreKey, text, backup));
    Check(zv::store::Write(zv::LocalLevelGroup::keyName, text, backup));

    zv::UserSettings& current = zv::UserSettings::Instance();
    const std::string profileBefore =
        zv::json::Write(static_cast<const zv::UserSettingsData&>(current));
    const std::string levelsBefore = zv::json::Write(zv::LocalLevelGroup::Instance());
    try {
        zv::UserSettings::ImportFromFilePath(file);
    } catch (const zv::store::Error& e) {
        Check(std::string(e.what()).find("entry \"ES") == 0);
        Check(zv::json::Write(static_cast<const zv::UserSettingsData&>(current)) == profileBefore);
        Check(zv::json::Write(zv::LocalLevelGroup::Instance()) == levelsBefore);
        return;
    } catch (...) {
        Check(false);
    }
    // Taken: the profile and the levels now say what the file says.
    zv::UserSettingsData expected;
    zv::json::ReadInto(text, expected);
    Check(zv::json::Write(static_cast<const zv::UserSettingsData&>(current)) ==
          zv::json::Write(expected));
    // Start the next input from a new profile, not from what this one imported.
    zv::UserSettings::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json in = Json::parse(text, nullptr, false);
    ReadRecords(text, in);
    if (!in.is_discarded())
        Import(text);
    return 0;
}

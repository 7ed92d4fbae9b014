/*
 * Holds the program's settings as a fixed table of defaults with a parallel list of current
 * values, overridden from a JSON file and by Set. Instance loads the file on first use through
 * Load, which installs a complete object whatever the file's state. The type of a default fixes
 * the type of its setting, and FromJson and Set enforce it. SetConfigFile and Reset destroy the
 * loaded object, so references obtained earlier from Instance or Get no longer hold. Changes made
 * by Set stay in memory.
 */
#include "platform/os/settings.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/regular_file.h"

namespace zv {
namespace {

using namespace std::string_literals;

// An entry's position is also the index of its value in Settings::values_, and its literal decides
// its type: int64_t{1} is an integer, 1.0 a number, and the s suffix makes a std::string. The
// table is built during static initialisation, so static initialisers elsewhere must not rely on
// it.
const std::vector<Settings::Entry> kDefaults = {
    // Encrypted store.
    {"store.file", "zorvane.store"s, "the store's file, relative to the data folder"},
    {"store.password", "Tq4nW8zLk2Rv7Ye5Hc3Xm9Pd"s, "password of the store's default protection"},
    {"store.kdfIterations", int64_t{20000}, "PBKDF2 rounds for keys of newly written store files"},
    {"backup.password", "Rv3Kd8Mw2Xq7Lp"s, "password of backup files; the same on every install"},
    // Online services.
    {"levels.baseUrl", "http://127.0.0.1:8780"s, "the level service's base address"},
    {"storage.objectUrl", "http://127.0.0.1:8780/o/"s, "the storage bucket's object address"},
    {"links.community", ""s, "the community invite link; empty for none"},
    {"links.landing", "https://zorvane.org"s, "the game's page, named in shared level codes"},
    {"links.reviewPage", "https://zorvane.org/review"s, "the page the review question opens"},
    {"links.terms", ""s, "the terms of use; empty for the page shipped in legal/terms.html"},
    {"links.privacy", ""s, "the privacy policy; empty for the page shipped in legal/privacy.html"},
    {"http.maxAnswerBytes", int64_t{32} << 20, "largest HTTP answer accepted"},
    {"http.connectTimeoutSeconds", 30.0, "time allowed to open a connection"},
    {"http.caFile", ""s, "certificate bundle for TLS; empty for the system's"},
    // Remote configuration.
    {"remoteConfig.url", "http://127.0.0.1:8780/config"s,
     "address of the remote settings document"},
    {"remoteConfig.file", ""s, "read the remote settings document from this file instead"},
    {"remoteConfig.throttleSeconds", 3600.0,
     "pause after the server throttles without saying how long"},
    // Analytics, ads, push, platform services.
    {"analytics.apiKey", "00000000000000000000000000000000"s, "product-analytics API key"},
    {"ads.appKey", "house"s, "ad mediation app key"},
    {"ads.fillRate", 1.0, "chance that an ad request finds an ad"},
    {"ads.showFailureRate", 0.0, "chance that showing a ready ad fails"},
    {"ads.loadSeconds", 1.0, "seconds an ad takes to load"},
    {"ads.rewardedSeconds", 5.0, "countdown of a rewarded video before its reward"},
    {"ads.seed", int64_t{1}, "seed of the ad service's random draws"},
    {"push.appId", "00000000-0000-0000-0000-000000000000"s, "push-notification app id"},
    {"services.environment", "production"s, "environment name of the platform services"},
    // Sound.
    {"sound.soundFont", ""s,
     "a .sf2 file to play the songs with; empty for the system's General MIDI set"},
};

std::optional<std::filesystem::path>& configFile() {
    static std::optional<std::filesystem::path> f;
    return f;
}

std::unique_ptr<Settings>& installedSettings() {
    static std::unique_ptr<Settings> s;
    return s;
}

const char* TypeName(const Settings::Value& v) {
    // The indices follow the order of Settings::Value's alternatives: bool, int64_t, double,
    // string. FromJson and Set use the same numbers, so a reordered variant means changing all
    // three.
    switch (v.index()) {
        case 0:
            return "true or false";
        case 1:
            return "an integer";
        case 2:
            return "a number";
        default:
            return "a string";
    }
}

// The file's value in the table's type, or nothing when the types disagree.
std::optional<Settings::Value> FromJson(const nlohmann::json& j, const Settings::Value& like) {
    // Chosen by the default's type, not the JSON's. A number setting takes 30 and stores 30.0, but
    // an integer setting refuses 30.0 rather than convert it.
    switch (like.index()) {
        case 0:
            if (j.is_boolean())
                return Settings::Value(j.get<bool>());
            break;
        case 1:
            if (j.is_number_integer())
                return Settings::Value(j.get<int64_t>());
            break;
        case 2:
            if (j.is_number())
                return Settings::Value(j.get<double>());
            break;
        default:
            if (j.is_string())
                return Settings::Value(j.get<std::string>());
            break;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<Settings::Entry>& Settings::Defaults() {
    return kDefaults;
}

Settings::Settings() {
    values_.reserve(kDefaults.size());
    for (const auto& e : kDefaults)
        values_.push_back(e.value);
}

Settings& Settings::Instance() {
    auto& s = installedSettings();
    // Load installs an object on each of its return paths, and s refers to that same pointer, so
    // it is set by the time it is dereferenced.
    if (!s)
        Load(configFile() ? *configFile() : paths::DataDir() / "settings.json");
    return *s;
}

void Settings::SetConfigFile(const std::filesystem::path& file) {
    if (file.empty())
        configFile().reset();
    else
        configFile() = file;
    // Nothing is read yet; the next Instance call loads from the new place.
    installedSettings().reset();
}

void Settings::Load(const std::filesystem::path& file) {
    // Starts as a full set of defaults, so the file needs to name just the settings it changes.
    std::unique_ptr<Settings> s(new Settings());
    // A FIFO or a device in its place must not hang or flood start-up.
    FileText text = ReadRegularFile(file, 1u << 20);
    if (!text.bytes) {
        // Only a file that was asked for by name is worth a word when missing.
        if (text.problem != FileProblem::Missing || (configFile() && *configFile() == file))
            log::Error("settings: cannot read " + text.error + "; using the built-in defaults");
        installedSettings() = std::move(s);
        return;
    }
    // The false argument turns off exceptions: bad JSON comes back as a discarded value, tested
    // below.
    nlohmann::json doc = nlohmann::json::parse(*text.bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::Error("settings: " + file.string() +
                   " is not a JSON object; using the built-in defaults");
        installedSettings() = std::move(s);
        return;
    }
    // Each key is judged alone, so a mistake costs one setting. {"ads.seed": 7, "ads.sed": 8,
    // "ads.loadSeconds": "2"} sets the seed to 7, warns about the unknown key, and keeps 1.0 for
    // loadSeconds because "2" is a string.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        size_t i = 0;
        while (i < kDefaults.size() && it.key() != kDefaults[i].key)
            ++i;
        if (i == kDefaults.size()) {
            log::Warning("settings: unknown key \"" + it.key() + "\" in " + file.string());
            continue;
        }
        if (auto v = FromJson(it.value(), kDefaults[i].value)) {
            s->values_[i] = std::move(*v);
        } else {
            log::Warning("settings: \"" + it.key() + "\" in " + file.string() + " should be " +
                         TypeName(kDefaults[i].value) + "; keeping the default");
        }
    }
    installedSettings() = std::move(s);
}

void Settings::Reset() {
    configFile().reset();
    // Installs bare defaults at once, so the next Instance call reads no file. SetConfigFile with
    // an empty path differs: it leaves nothing installed, and settings.json is read again.
    installedSettings().reset(new Settings());
}

// An unknown key throws, so a misspelt name shows at once instead of reading as some default. The
// reference is to the live value: a later Set changes what it shows.
const Settings::Value& Settings::Get(std::string_view key) const {
    for (size_t i = 0; i < kDefaults.size(); ++i)
        if (key == kDefaults[i].key)
            return values_[i];
    throw std::invalid_argument("unknown setting \"" + std::string(key) + "\"");
}

std::string Settings::Text(std::string_view key) const {
    const Value& v = Get(key);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    throw std::logic_error("setting \"" + std::string(key) + "\" is not text");
}

// Widens an integer setting, so the default "ads.seed" reads as 1.0. Integer does not convert the
// other way: it throws for "ads.rewardedSeconds", although 5.0 is whole.
double Settings::Number(std::string_view key) const {
    const Value& v = Get(key);
    if (auto* d = std::get_if<double>(&v))
        return *d;
    if (auto* i = std::get_if<int64_t>(&v))
        return double(*i);
    throw std::logic_error("setting \"" + std::string(key) + "\" is not a number");
}

int64_t Settings::Integer(std::string_view key) const {
    const Value& v = Get(key);
    if (auto* i = std::get_if<int64_t>(&v))
        return *i;
    throw std::logic_error("setting \"" + std::string(key) + "\" is not an integer");
}

bool Settings::Flag(std::string_view key) const {
    const Value& v = Get(key);
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    throw std::logic_error("setting \"" + std::string(key) + "\" is not true or false");
}

void Settings::Set(std::string_view key, Value value) {
    for (size_t i = 0; i < kDefaults.size(); ++i) {
        if (key != kDefaults[i].key)
            continue;
        // An int64_t given to a number setting is widened first, so Set("ads.loadSeconds",
        // int64_t{2}) stores 2.0. A double for an integer setting fails the next check.
        if (kDefaults[i].value.index() == 2 && value.index() == 1)
            value = double(std::get<int64_t>(value));
        // Thrown before the assignment, so a failed Set leaves the old value in place.
        if (value.index() != kDefaults[i].value.index())
            throw std::logic_error("setting \"" + std::string(key) + "\" should be " +
                                   TypeName(kDefaults[i].value));
        values_[i] = std::move(value);
        return;
    }
    throw std::invalid_argument("unknown setting \"" + std::string(key) + "\"");
}

}  // namespace zv

/*
 * Turns named remote settings into typed values, with built-in defaults behind them. A read asks
 * the service first and consults the default table only when the service has no value of its own,
 * so reads work before start-up has run. Start-up goes from InitConfigService to InitRCDefaults to
 * FetchRcValues: check the configuration, register the defaults, fetch, then activate what
 * arrived. The two components at the end read their setting once, when they start.
 */
#include "core/remote_config.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/calendar.h"
#include "platform/engine/log.h"
#include "platform/os/settings.h"
#include "platform/services/analytics.h"
#include "platform/services/remote_config.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

using namespace std::string_literals;

// Strips every slash at the end, so "host/api//" becomes "host/api" and the paths appended in
// Defaults get exactly one separator.
std::string WithoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// The community link is a deployment setting; until the deployment table lists it the
// default is empty (no link to open) rather than a made-up address.
std::string CommunityLink(const Settings& s) {
    try {
        return s.Text("links.community");
    } catch (const std::invalid_argument&) {
        return {};
    }
}

// floor goes to the earlier second for negative times too: -0.5 becomes -1, where a plain cast
// would give 0.
std::string TimeText(double secondsSince1970) {
    return calendar::Format(int64_t(std::floor(secondsSince1970)), "yyyy-MM-dd HH:mm:ss") + " UTC";
}

// The built-in defaults, made again only when the settings they quote change: a run
// without the start-up that registers them (a headless one) reads them every frame.
const std::vector<RemoteConfig::Default>& KnownDefaults() {
    // One copy per thread, so no lock is needed. The returned reference stays usable until a later
    // call on the same thread rebuilds the list after a settings change.
    thread_local std::vector<RemoteConfig::Default> known;
    thread_local std::optional<uint64_t> madeAt;
    Settings::Instance();  // loads them first if need be
    // madeAt starts empty, and an empty optional differs from any number, so the first call on a
    // thread builds the list whatever the generation is.
    if (madeAt != Settings::Generation()) {
        known = RemoteConfig::Defaults();
        madeAt = Settings::Generation();
    }
    return known;
}

// The key's active value. A key the service has no value for (its defaults not yet
// registered) reads as the built-in default, never as an empty text.
services::ConfigValue Get(const char* key) {
    services::ConfigValue v = services::RemoteConfigService::Instance().GetValue(key);
    if (v.source() != services::ValueSource::Static)
        return v;
    for (const auto& d : KnownDefaults())
        if (d.key == key)
            return services::ConfigValue(RemoteConfig::DefaultText(d.value),
                                         services::ValueSource::Default);
    // Reached only for a key that is missing from Defaults as well; the caller then gets the
    // service's own Static value.
    return v;
}

double Double(const char* key) {
    return Get(key).AsDouble();
}
int Int(const char* key) {
    return static_cast<int>(Get(key).AsLong());
}
bool Bool(const char* key) {
    return Get(key).AsBool();
}
std::string String(const char* key) {
    return Get(key).AsString();
}

// An unrecognised name falls back to the key's built-in default.
template <class E>
E Named(const char* key) {
    // The text may be a name or a number: for SONG_LIST both "ALTERNATE" and "1" give ALTERNATE.
    // Unknown text for BANNER_SHOWN gives VISIBLE, its built-in default, and not the enum's zero
    // value.
    std::string text = String(key);
    if (auto v = EnumParse<E>(text))
        return *v;
    log::Warning("remote settings: \""s + key + "\" has the unknown value \"" + text +
                 "\"; using the built-in default");
    // The default has to be held as a std::string, since std::get throws for another alternative,
    // and it has to be a name or number that EnumParse accepts. E{} remains for a key without such
    // a default.
    for (const auto& d : KnownDefaults())
        if (d.key == key)
            if (auto v = EnumParse<E>(std::get<std::string>(d.value)))
                return *v;
    return E{};
}

// An empty result means the service can be used; otherwise the text is the reason to log. Either a
// url or a file is enough.
std::string DependencyStatus() {
    auto options = services::RemoteConfigService::Options::FromSettings();
    if (options.url.empty() && options.file.empty())
        return "no remote settings document is configured (remoteConfig.url, remoteConfig.file)";
    return {};
}

}  // namespace

// Builds the table afresh from the current settings, so a caller that reads often should go
// through KnownDefaults. Keys are matched by exact text with the literals in the readers below, so
// a renamed or added key has to be changed in both places.
std::vector<RemoteConfig::Default> RemoteConfig::Defaults() {
    const Settings& s = Settings::Instance();
    const std::string base = WithoutTrailingSlash(s.Text("levels.baseUrl"));
    // Ends in exactly one slash, unlike base, whose users add their own.
    const std::string objects = WithoutTrailingSlash(s.Text("storage.objectUrl")) + "/";
    // The s suffix on plain texts matters: a bare literal is a const char*, which the original
    // C++17 variant rules convert to bool in preference to std::string. The type chosen here
    // decides only the text that is registered; {id} stays in the addresses as literal text.
    return {
        {"BANNER_SHOWN", "VISIBLE"s},
        {"SONG_LIST", "DEFAULT"s},
        {"AD_INTERVAL", 50.0},
        {"FIRST_AD_DUR", 20.0},
        {"FIRST_AD_LVL", 2},
        {"REVIEW_LVL", 1},
        {"NOTIF_LVL", 2},
        {"ERROR_ENTER", 0.5},
        {"ERROR_STAY", 12.0f},
        {"PUBLISH_URL", base + "/publishV2"},
        {"READ_URL", base + "/read?file={id}"},
        {"PLAY_URL", base + "/play?file={id}"},
        {"NEW_URL", base + "/recent"},
        {"TRENDING_URL", base + "/popular"},
        {"PICKS_URL", objects + "caches%2Fpicks.json?alt=media"},
        {"SUBMIT_SCORE_URL", base + "/submitScore"},
        {"DISCORD_URL", CommunityLink(s)},
        {"SHOULD_DIE_IMMEDIATELY", false},
        {"INTER_ON_END", true},
        {"INTER_BEFORE_START", false},
        {"ENABLE_AMPLITUDE", true},
        {"ENABLE_HAPTICS", false},
        {"CHECK_NETWORK", false},
        {"DIFFICULTY", 1},
        {"FREE_COIN_PROBABILITY", 0.1},
        {"OPTION_GATES", true},
        {"FINAL_STAGE", true},
        {"GOALS", false},
        {"DIAMOND_MULTIPLIER", 3.0},
        {"AFTER_RV_DUR", 60},
        {"PIANO_TILES_SPEED", 0.85},
        {"AB_TEST", "BUILT-IN"s},
    };
}

// Both registration and the fallback in Get use this conversion, so a default reads the same
// whether or not it has reached the service.
std::string RemoteConfig::DefaultText(const Value& value) {
    return std::visit([](const auto& v) { return services::DefaultValue(v).text; }, value);
}

// The key is BANNER_SHOWN, not the method's name.
zv::BANNER_VISIBILITY RemoteConfig::BANNER_VISIBILITY() {
    return Named<zv::BANNER_VISIBILITY>("BANNER_SHOWN");
}
zv::SONG_LIST RemoteConfig::SONG_LIST() {
    return Named<zv::SONG_LIST>("SONG_LIST");
}
double RemoteConfig::AD_INTERVAL() {
    return Double("AD_INTERVAL");
}
double RemoteConfig::FIRST_AD_DUR() {
    return Double("FIRST_AD_DUR");
}
int RemoteConfig::FIRST_AD_LVL() {
    return Int("FIRST_AD_LVL");
}
int RemoteConfig::REVIEW_LVL() {
    return Int("REVIEW_LVL");
}
int RemoteConfig::NOTIF_LVL() {
    return Int("NOTIF_LVL");
}
double RemoteConfig::ERROR_ENTER() {
    return Double("ERROR_ENTER");
}
// The default is a float while the read is a double; the two meet through the text form, as with
// every other key.
double RemoteConfig::ERROR_STAY() {
    return Double("ERROR_STAY");
}
std::string RemoteConfig::PUBLISH_URL() {
    return String("PUBLISH_URL");
}
std::string RemoteConfig::READ_URL() {
    return String("READ_URL");
}
std::string RemoteConfig::PLAY_URL() {
    return String("PLAY_URL");
}
std::string RemoteConfig::NEW_URL() {
    return String("NEW_URL");
}
std::string RemoteConfig::TRENDING_URL() {
    return String("TRENDING_URL");
}
std::string RemoteConfig::PICKS_URL() {
    return String("PICKS_URL");
}
std::string RemoteConfig::SUBMIT_SCORE_URL() {
    return String("SUBMIT_SCORE_URL");
}
std::string RemoteConfig::DISCORD_URL() {
    return String("DISCORD_URL");
}
bool RemoteConfig::SHOULD_DIE_IMMEDIATELY() {
    return Bool("SHOULD_DIE_IMMEDIATELY");
}
bool RemoteConfig::INTER_ON_END() {
    return Bool("INTER_ON_END");
}
bool RemoteConfig::INTER_BEFORE_START() {
    return Bool("INTER_BEFORE_START");
}
bool RemoteConfig::ENABLE_AMPLITUDE() {
    return Bool("ENABLE_AMPLITUDE");
}
bool RemoteConfig::ENABLE_HAPTICS() {
    return Bool("ENABLE_HAPTICS");
}
bool RemoteConfig::CHECK_NETWORK() {
    return Bool("CHECK_NETWORK");
}
// Registered as the int 1 but read as a double, so the service may supply fractions such as 1.5.
double RemoteConfig::DIFFICULTY() {
    return Double("DIFFICULTY");
}
double RemoteConfig::FREE_COIN_PROBABILITY() {
    return Double("FREE_COIN_PROBABILITY");
}
bool RemoteConfig::OPTION_GATES() {
    return Bool("OPTION_GATES");
}
bool RemoteConfig::FINAL_STAGE() {
    return Bool("FINAL_STAGE");
}
bool RemoteConfig::GOALS() {
    return Bool("GOALS");
}
double RemoteConfig::DIAMOND_MULTIPLIER() {
    return Double("DIAMOND_MULTIPLIER");
}
// Another int default read as a double: 60 becomes 60.0.
double RemoteConfig::AFTER_RV_DUR() {
    return Double("AFTER_RV_DUR");
}
double RemoteConfig::PIANO_TILES_SPEED() {
    return Double("PIANO_TILES_SPEED");
}
std::string RemoteConfig::AB_TEST() {
    return String("AB_TEST");
}

// The try block also covers the awaited steps, so a std::exception from registering, fetching or
// activating ends up in the log and not with the caller.
Task<void> ConfigServiceController::InitConfigService() {
    try {
        std::string status = DependencyStatus();
        if (!status.empty()) {
            log::Error("Remote settings unavailable, dependency status: " + status);
            co_return;
        }
        // Set before the defaults and the fetch, so a non-null app says that the service is
        // configured, not that remote values have arrived. The early return above leaves app as it
        // was.
        app = &services::RemoteConfigService::Instance();
        // The standard-event service belongs to the same vendor as the remote settings.
        services::Analytics::Instance().standard().SetOptOut(false);
        co_await InitRCDefaults();
    } catch (const std::exception& e) {
        log::Error("Remote settings start-up failed: "s + e.what());
    }
}

// Defaults are registered before the fetch is awaited, so reads made while it is still running
// already find a value in the service.
Task<void> ConfigServiceController::InitRCDefaults() {
    std::vector<std::pair<std::string, services::DefaultValue>> defaults;
    for (const auto& d : RemoteConfig::Defaults())
        defaults.emplace_back(d.key, services::DefaultValue(RemoteConfig::DefaultText(d.value)));
    services::RemoteConfigService::Instance().SetDefaults(defaults);
    co_await FetchRcValues();
}

Task<void> ConfigServiceController::FetchRcValues() {
    services::RemoteConfigService& service = services::RemoteConfigService::Instance();
    co_await service.FetchAsync(kCacheExpirationSeconds);
    // A copy taken before ActivateAsync can suspend, so the time logged below belongs to the fetch
    // that was just examined.
    const services::FetchInfo info = service.info();
    switch (info.status) {
        case services::LastFetchStatus::Success:
            // Fetched values take effect only through this activation. The other outcomes skip it
            // and leave the active values as they were.
            co_await service.ActivateAsync();
            log::Info("Remote data loaded and ready (last fetch time " + TimeText(info.fetchTime) +
                      ").");
            break;
        case services::LastFetchStatus::Failure:
            if (info.reason == services::FetchFailureReason::Throttled)
                log::Warning("Fetch throttled until " + TimeText(info.throttledEndTime));
            else
                log::Warning("Fetch failed for unknown reason");
            break;
        case services::LastFetchStatus::Pending:
            log::Info("Latest Fetch call still pending.");
            break;
        case services::LastFetchStatus::NoFetchYet:
            // A fetch that reports nothing happened is treated like one that failed.
            log::Warning("Fetch failed for unknown reason");
            break;
    }
}

// Asks the service directly and not through Get, so the output shows what the service itself
// holds, without the built-in fallback.
void ConfigServiceController::DebugValues() {
    services::RemoteConfigService& service = services::RemoteConfigService::Instance();
    log::Info("Current Keys:");
    for (const std::string& key : service.Keys()) {
        services::ConfigValue v = service.GetValue(key);
        log::Info(key + " : " + services::ValueSourceName(v.source()) + " / " + v.AsString());
    }
}

// Reads the group once; the component asks for no updates, so values activated later do not change
// the label.
void RemoteConfigChecker::Start() {
    if (label)
        label->text = RemoteConfig::AB_TEST();
}

void GoalsABTestController::Start() {
    // Read once for both lists, so an activation cannot leave the two sets disagreeing. Null
    // entries are skipped.
    bool goals = RemoteConfig::GOALS();
    for (GameObject* o : goalsObjects)
        if (o)
            o->SetActive(goals);
    for (GameObject* o : nonGoalsObjects)
        if (o)
            o->SetActive(!goals);
}

}  // namespace zv

/*
 * Reports game events to four analytics services (progression, custom, standard and product), each
 * with its own event names and field layout. Public methods build the fields and go through Send,
 * which drops the event when data sharing is off and turns exceptions into log lines. Events with
 * the same name and fields everywhere take the path through Design; level ends and ad events have
 * helpers of their own because their layout differs by service. Text from outside is passed
 * through Utf8 before it is recorded. User properties and ids also go to the push service, under
 * the same consent.
 */
#include "services/analytics_controller.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/ad_measurement.h"
#include "platform/services/ads.h"
#include "platform/services/push.h"

namespace zv {
namespace {

using services::Analytics;
using services::Properties;
using services::PropertyValue;

// Text from outside (song names, search terms, server messages) may hold any bytes; the
// files are UTF-8 JSON, so a byte that starts no valid sequence becomes U+FFFD.
std::string Utf8(const std::string& s) {
    // Valid sequences are copied whole, while a bad byte is replaced alone and the scan resumes at
    // the next one. A three-byte character cut off after two bytes therefore gives two replacement
    // characters.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length, and 0 marks a byte that cannot lead.
        // For 0xC3, c >> 5 is 6, so n is 2; a continuation byte such as 0x82 matches no pattern
        // and gets 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length check against s.size() guards every s[i + k] read below, which happens only
        // while ok holds. Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, and leads above
        // 0xF4 lie beyond U+10FFFF.
        bool ok = n > 0 && i + n <= s.size() && !(n == 2 && c < 0xC2) && !(c > 0xF4);
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one from 0xA0
        // up would encode a surrogate, which UTF-8 forbids.
        if (ok && n == 3) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        // The same limits for four bytes: overlong forms after 0xF0, and code points past U+10FFFF
        // after 0xF4.
        if (ok && n == 4) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Events whose delivery errors are logged as information and not as errors. The strings must match
// the names given to Send, so renaming an event there means renaming it here.
bool Quiet(const std::string& what) {
    return what == "ad_load" || what == "ad_load_fail" || what == "ad_start" ||
           what == "ad_show_fail";
}

// Runs send with the analytics services if the player's consent allows it. The consent is read at
// each call, so a change takes effect with the next event. An exception ends the whole callback:
// if the second service throws, the ones after it get nothing for this event. Values computed
// inside the callback are covered by the catch too, unlike those the caller prepares beforehand.
template <class F>
void Send(const std::string& what, F send) {
    if (!AnalyticsController::dataSharing())
        return;
    try {
        send(Analytics::Instance());
    } catch (const std::exception& e) {
        const std::string line = "analytics " + what + ": " + e.what();
        if (Quiet(what))
            log::Info(line);
        else
            log::Error(line);
    }
}

// Empty when no engine is running, so events can be reported without one.
std::string ActiveScene() {
    Engine* e = Engine::Current();
    return e ? e->activeScene() : std::string();
}

// Spelled like the booleans in Standard, so the services see one form for both.
std::string CatMode() {
    return UserSettings::Instance().CatMode() ? "True" : "False";
}

// Custom fields for the standard service: text parameters, "screen" as its screen name.
Properties Standard(const Properties& fields) {
    Properties out;
    for (const auto& [k, v] : fields) {
        std::string text;
        // Doubles get the six decimals of std::to_string, so 1.5 is sent as "1.500000". A value
        // that is none of the first three types must be a bool, or std::get throws.
        if (const auto* s = std::get_if<std::string>(&v))
            text = *s;
        else if (const auto* i = std::get_if<int64_t>(&v))
            text = std::to_string(*i);
        else if (const auto* d = std::get_if<double>(&v))
            text = std::to_string(*d);
        else
            text = std::get<bool>(v) ? "True" : "False";
        out.push_back({k == "screen" ? "screen_name" : k, text});
    }
    return out;
}

// Sends one event under the same name to several services: progression and standard in every case,
// custom unless switched off, product only on request. Only the standard service gets the fields
// as text.
void Design(const std::string& name, const Properties& fields, bool product = false,
            bool custom = true) {
    Send(name, [&](Analytics& a) {
        a.progression().Record(name, fields);
        if (custom)
            a.custom().Record(name, fields);
        a.standard().Record(name, Standard(fields));
        if (product)
            a.product().Record(name, fields);
    });
}

// Shared end of LevelComplete and LevelFail. The time played doubles as the score, cut to whole
// seconds for progression and custom but kept exact for standard: 83.7 seconds gives 83 and 83.7.
void LevelEnd(const LevelInfo& level, double seconds, bool success) {
    const std::string name = AnalyticsController::GetLevelName(level);
    const std::string event = success ? "level_complete" : "level_fail";
    Send(event, [&](Analytics& a) {
        const Properties fields = {{"level", name}, {"duration", int64_t(seconds)}};
        a.progression().Record(success ? "complete" : "fail",
                               {{"progression01", AnalyticsController::kProgression1},
                                {"progression02", AnalyticsController::Progression2(name)},
                                {"progression03", AnalyticsController::kProgression3},
                                {"score", int64_t(seconds)}});
        a.custom().Record(event, fields);
        Properties standard = {
            {"success", int64_t(success ? 1 : 0)}, {"score", seconds}, {"level_name", name}};
        // Cat mode goes out with failures only.
        if (!success)
            standard.push_back({"cat_mode", CatMode()});
        a.standard().Record("level_end", standard);
        // The product service gets the level and duration for a failure, and the bare event for a
        // completion.
        a.product().Record(event, success ? Properties{} : fields);
    });
}

// The order matters: AdFailed and AdReward read the network as fields[1]. An empty network name
// becomes "unknown", so the field is never blank.
Properties AdFields(AdKind kind, const std::string& network) {
    return {{"type", std::string(AdKindName(kind))},
            {"network", network.empty() ? std::string("unknown") : Utf8(network)},
            {"placementId", PlacementOf(kind)}};
}

// Renames the AdFields entries for the standard service: type becomes ad_format, placementId
// becomes ad_unit_name and network becomes ad_source. The three must hold text, or std::get
// throws; a missing one gives an empty string.
Properties AdStandard(const Properties& fields) {
    auto text = [&](const char* key) {
        for (const auto& [k, v] : fields)
            if (k == key)
                return std::get<std::string>(v);
        return std::string();
    };
    return {{"ad_format", text("type")},
            {"ad_platform", std::string(AnalyticsController::kMediationName)},
            {"ad_unit_name", text("placementId")},
            {"ad_source", text("network")}};
}

// "ad_load" and "ad_start": a design event for progression, success 0 and the screen name.
void AdShown(const std::string& event, AdKind kind, const std::string& network,
             const std::string& location) {
    Send(event, [&](Analytics& a) {
        Properties fields = AdFields(kind, network);
        Properties standard = AdStandard(fields);
        // The location is added under a different key for each service, hence after the standard
        // copy has been made.
        fields.push_back({"location", Utf8(location)});
        standard.push_back({"success", int64_t(0)});
        standard.push_back({"screen_name", Utf8(location)});
        a.progression().Record(event, fields);
        a.custom().Record(event, fields);
        a.standard().Record(event, standard);
    });
}

void AdFailed(const std::string& event, AdKind kind, const std::string& network,
              const std::string& message) {
    Send(event, [&](Analytics& a) {
        Properties fields = AdFields(kind, network);
        Properties standard = AdStandard(fields);
        // Only the progression event uses the lower-case name; custom and standard keep the
        // spelling that came in. The lambda takes an unsigned char because std::tolower is
        // undefined for negative values.
        std::string lower = std::get<std::string>(fields[1].second);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        a.progression().Record("ad", {{"action", std::string("FailedShow")},
                                      {"type", std::string(AdKindName(kind))},
                                      {"network", lower},
                                      {"placement", PlacementOf(kind)}});
        fields.push_back({"message", Utf8(message)});
        // The success field belongs to show failures; a load failure goes out without it.
        if (event == "ad_show_fail")
            standard.push_back({"success", int64_t(0)});
        standard.push_back({"message", Utf8(message)});
        a.custom().Record(event, fields);
        a.standard().Record(event, standard);
    });
}

// Reports that an ad was asked for, whether or not one is then shown. The true passed to Design
// adds the product service, so intents reach all four.
void Intent(const std::string& event, const std::string& location, const std::string& section) {
    const Properties fields = {{"screen", ActiveScene()},
                               {"location", Utf8(location)},
                               {"section", section.empty() ? "default" : Utf8(section)}};
    Design(event, fields, true);
}

}  // namespace

// The switch covers each named kind, so the throw is met only by a number cast to AdKind. The ad
// helpers call this inside Send, where such an exception ends as a log line.
const char* AdKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "Interstitial";
        case AdKind::RewardedVideo:
            return "RewardedVideo";
        case AdKind::Banner:
            return "Banner";
        case AdKind::Undefined:
            return "Undefined";
    }
    throw std::invalid_argument("no such ad kind " + std::to_string(int(kind)));
}

// The desktop counts as the first platform of the pair.
std::string PlacementOf(AdKind kind) {
    // Undefined has no placement and gives an empty string, while AdKindName still has a name for
    // it.
    switch (kind) {
        case AdKind::Interstitial:
            return "Interstitial_Android";
        case AdKind::RewardedVideo:
            return "Rewarded_Android";
        case AdKind::Banner:
            return "Banner_Android";
        case AdKind::Undefined:
            return "";
    }
    throw std::invalid_argument("no such ad kind " + std::to_string(int(kind)));
}

// The level's name as the services see it: the id with a prefix for user-made levels, the title
// for remote ones, "undefined" for other types.
std::string AnalyticsController::GetLevelName(const LevelInfo& level) {
    std::string raw;
    if (level.levelInfoType == LevelInfoType::UserDefined)
        raw = "Custom_" + level.id;
    else if (level.levelInfoType == LevelInfoType::Remote)
        raw = level.name;
    else
        return "undefined";
    // Keeps ASCII letters, digits, spaces, underscores and hyphens, so the result needs no Utf8
    // pass: "Hit #1 (live)" becomes "Hit 1 live". A title written wholly in another script comes
    // out empty. Testing u < 0x80 first keeps the locale from letting other bytes through.
    std::erase_if(raw, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return !(u < 0x80 && (std::isalnum(u) || c == ' ' || c == '_' || c == '-'));
    });
    return raw;
}

void AnalyticsController::LevelStart(const LevelInfo& level) {
    // Worked out before Send, so it is computed even when sharing is off and nothing goes out.
    const std::string name = GetLevelName(level);
    Send("level_start", [&](Analytics& a) {
        a.progression().Record("start", {{"progression01", std::string(kProgression1)},
                                         {"progression02", Progression2(name)},
                                         {"progression03", std::string(kProgression3)}});
        a.custom().Record("level_start", {{"level", name}});
        a.standard().Record("level_start", {{"level_name", name}});
        a.product().Record("level_start");
    });
}

void AnalyticsController::LevelComplete(const LevelInfo& level, double seconds) {
    LevelEnd(level, seconds, true);
}

void AnalyticsController::LevelFail(const LevelInfo& level, double seconds) {
    LevelEnd(level, seconds, false);
}

void AnalyticsController::MusicGenreClick(const std::string& genre) {
    Design("music_genre_click", {{"genre", Utf8(genre)}});
}

void AnalyticsController::DashboardTabClick(bool userLevels) {
    Design("dashboard_tab_click",
           {{"tab_name", std::string(userLevels ? "user_levels" : "song_list")}});
}

void AnalyticsController::DashboardSearchClick() {
    Design("dashboard_search_click", {});
}

void AnalyticsController::DashboardSearch(const std::string& term) {
    // std::all_of is true for an empty range, so this drops both empty and blank searches. Other
    // terms are sent with their surrounding spaces.
    if (std::all_of(term.begin(), term.end(), [](unsigned char c) { return std::isspace(c); }))
        return;
    Design("dashboard_search", {{"search_term", Utf8(term)}});
}

void AnalyticsController::SongPlay(const std::string& song) {
    Design("song_play",
           {{"screen", ActiveScene()}, {"song_name", Utf8(song)}, {"cat_mode", CatMode()}});
}

void AnalyticsController::SongSpendDiamonds(const std::string& song) {
    Design("song_spend_diamonds", {{"screen", ActiveScene()}, {"song_name", Utf8(song)}});
}

void AnalyticsController::SongWatchAdsSuccess(const std::string& song) {
    Design("song_watch_ads_success", {{"screen", ActiveScene()}, {"song_name", Utf8(song)}});
}

void AnalyticsController::SuccessfulCharacterChange(int index) {
    Design("successful_character_change", {{"index", int64_t(index)}});
}

void AnalyticsController::LevelSearch(const std::string& levelId) {
    Design("level_search", {{"levelId", Utf8(levelId)}});
}

void AnalyticsController::LevelSearchFail(const std::string& levelId, const std::string& message) {
    Design("level_search_fail", {{"levelId", Utf8(levelId)}, {"message", Utf8(message)}});
}

void AnalyticsController::LevelPublish(const std::string& levelId) {
    Design("level_publish", {{"levelId", Utf8(levelId)}});
}

void AnalyticsController::ShowUsername() {
    Design("show_username", {});
}

void AnalyticsController::SetUsername() {
    Design("set_username", {});
}

void AnalyticsController::UgsFail(const std::string& message) {
    // The two flags add the product service and leave out the custom one.
    Design("ugs_fail", {{"message", Utf8(message)}}, true, false);
}

void AnalyticsController::CustomEvent(const std::string& name, const Properties& fields) {
    Properties clean;
    // Only text values are cleaned; numbers and booleans pass unchanged, and keys go through as
    // given.
    for (const auto& [k, v] : fields) {
        const auto* text = std::get_if<std::string>(&v);
        clean.push_back({k, text ? PropertyValue(Utf8(*text)) : v});
    }
    Design(Utf8(name), clean);
}

bool AnalyticsController::dataSharing() {
    // Asks the measurement service on every call and keeps no copy here, so that service stays the
    // single place where the choice is held.
    return !services::AdMeasurement::Instance().hasOptedOutOfUploads();
}

void AnalyticsController::InterstitialIntent(const std::string& location,
                                             const std::string& section) {
    Intent("interstitial_intent", location, section);
}

void AnalyticsController::RewardedIntent(const std::string& location, const std::string& section) {
    Intent("rewarded_intent", location, section);
}

void AnalyticsController::AdLoad(AdKind kind, const std::string& network,
                                 const std::string& location) {
    AdShown("ad_load", kind, network, location);
}

void AnalyticsController::AdStart(AdKind kind, const std::string& network,
                                  const std::string& location) {
    AdShown("ad_start", kind, network, location);
}

void AnalyticsController::AdLoadFail(AdKind kind, const std::string& description, int code) {
    // The load-failure notice names no network, so "mediation" takes its place. The code is joined
    // to the text: "No fill" with code 509 becomes "No fill(509)".
    AdFailed("ad_load_fail", kind, "mediation", description + "(" + std::to_string(code) + ")");
}

void AnalyticsController::AdShowFail(AdKind kind, const std::string& network,
                                     const std::string& message) {
    AdFailed("ad_show_fail", kind, network, message);
}

void AnalyticsController::AdReward(AdKind kind, const std::optional<std::string>& network) {
    Send("ad_reward", [&](Analytics& a) {
        // A missing network is treated like an empty one, and both are reported as "unknown".
        const Properties fields = AdFields(kind, network.value_or(""));
        a.progression().Record("ad", {{"action", std::string("RewardReceived")},
                                      {"type", std::string(AdKindName(kind))},
                                      {"network", std::get<std::string>(fields[1].second)},
                                      {"placement", PlacementOf(kind)}});
        a.custom().Record("ad_reward", fields);
        // The event is named "ad_rewarded" for the standard service but "ad_reward" for the custom
        // one.
        a.standard().Record("ad_rewarded", AdStandard(fields));
    });
}

int AnalyticsController::ProviderCode(const std::string& network) {
    // Ten network names of the house mediation's partners; two share a provider.
    static constexpr std::array<std::pair<const char*, int>, 10> kProviders = {{
        {"house", 1},
        {"crosspromo", 1},
        {"directdeals", 2},
        {"videoexchange", 3},
        {"openbid", 4},
        {"localnetwork", 5},
        {"brandplay", 6},
        {"studiopartners", 7},
        {"marketplace", 8},
        {"fallback", 9},
    }};
    // Compares the text exactly, case included: "openbid" gives 4, while "OpenBid" falls through
    // to 15 like any unlisted name.
    for (const auto& [name, code] : kProviders)
        if (network == name)
            return code;
    return 15;
}

void AnalyticsController::AdImpression(const services::AdInfo& info) {
    log::Info("IMPRESSION RECEIVED: " + info.network + " " + info.adUnit + " " + info.placement +
              " " + info.instanceName);
    // An empty name becomes "unknown", which is not in the provider table, so such an impression
    // is reported with provider 15.
    const std::string network = info.network.empty() ? "unknown" : Utf8(info.network);
    // An ad unit that matches none of the three strings is counted as Undefined. The kind feeds
    // only the progression event; the other services get the ad unit's own text.
    const AdKind kind = info.adUnit == "banner"           ? AdKind::Banner
                        : info.adUnit == "interstitial"   ? AdKind::Interstitial
                        : info.adUnit == "rewarded_video" ? AdKind::RewardedVideo
                                                          : AdKind::Undefined;
    Send("ad impression", [&](Analytics& a) {
        a.progression().Record("ad", {{"action", std::string("Show")},
                                      {"type", std::string(AdKindName(kind))},
                                      {"network", network},
                                      {"placement", Utf8(info.placement)}});
        a.custom().Record("ad_impression", {{"status", std::string("completed")},
                                            {"provider", int64_t(ProviderCode(network))},
                                            {"placementId", Utf8(info.adUnit)},
                                            {"placementName", Utf8(info.placement)},
                                            {"instanceName", Utf8(info.instanceName)}});
        // An impression without a known revenue is sent with the value 0, so the field is present
        // each time.
        a.standard().Record("ad_impression", {{"ad_platform", std::string(kMediationName)},
                                              {"ad_source", network},
                                              {"ad_unit_name", Utf8(info.adUnit)},
                                              {"ad_format", Utf8(info.instanceName)},
                                              {"currency", std::string("USD")},
                                              {"value", info.revenue.value_or(0.0)}});
    });
}

void AnalyticsController::SetUserProperty(const std::string& key, const std::string& value) {
    // Send makes this check itself, but the push tag below is set outside Send and would otherwise
    // go out without consent.
    if (!dataSharing())
        return;
    Send("user property", [&](Analytics& a) {
        a.standard().SetUserProperty(key, Utf8(value));
        a.product().SetUserProperty(key, Utf8(value));
    });
    services::PushService::Instance().SetTag(key, Utf8(value));
}

void AnalyticsController::SetUserId(const std::string& id) {
    // Needed for the same reason as in SetUserProperty: the push call at the end does not pass
    // through Send.
    if (!dataSharing())
        return;
    Send("user id", [&](Analytics& a) {
        a.standard().SetUserId(id);
        a.product().SetUserId(id);
    });
    services::PushService::Instance().SetExternalUserId(id);
}

}  // namespace zv

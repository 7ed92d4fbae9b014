/*
 * Fetches named settings from a file or over HTTP and serves them as text that ConfigValue
 * converts on demand. Values move in two steps: FetchAsync stores a new set through Accept, and
 * GetValue keeps serving the previous one until ActivateAsync copies it over. Both sets, their
 * times and the throttle limit are saved, so a restart continues where the last run stopped. info_
 * holds the outcome of the latest fetch, and a fetch task completes without saying whether it
 * succeeded, so callers must look there.
 */
#include "platform/services/remote_config.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/net/http.h"
#include "platform/net/json_record.h"
#include "platform/os/settings.h"
#include "platform/store/record_store.h"

namespace zv::services {
namespace {

std::unique_ptr<RemoteConfigService>& installedRemoteConfig() {
    static std::unique_ptr<RemoteConfigService> s;
    return s;
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

template <class T>
std::string Shortest(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The whole text must be a number: " 2.5 " is read, "2.5s" is refused. from_chars ignores the
// locale but does not accept a leading plus, hence the skip.
bool ReadDouble(const std::string& text, double& out) {
    std::string t = Trimmed(text);
    if (t.empty())
        return false;
    const char* b = t.data();
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

}  // namespace

const char* ValueSourceName(ValueSource source) {
    switch (source) {
        case ValueSource::Static:
            return "static";
        case ValueSource::Default:
            return "default";
        case ValueSource::Remote:
            return "remote";
    }
    return "static";
}

// Has its own float version because widening first would turn 0.1f into "0.10000000149011612"
// instead of "0.1".
DefaultValue::DefaultValue(float v) : text(Shortest(v)) {}
DefaultValue::DefaultValue(double v) : text(Shortest(v)) {}

double ConfigValue::AsDouble() const {
    double d = 0;
    return ReadDouble(text_, d) ? d : 0.0;
}

// Tries a whole number first, since a double cannot hold every integer above 2^53:
// "9007199254740993" stays exact. Other numbers go through double and lose their fraction, so
// "3.7" gives 3 and "1e3" gives 1000. Text that is no number gives 0.
int64_t ConfigValue::AsLong() const {
    std::string t = Trimmed(text_);
    int64_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size())
        return n;
    double d = 0;
    if (!ReadDouble(t, d) || !std::isfinite(d))
        return 0;
    // Converting a double outside the int64_t range is undefined, so the limits sit just inside
    // it, and "1e19" gives INT64_MAX.
    if (d >= 9.2e18)
        return INT64_MAX;
    if (d <= -9.2e18)
        return INT64_MIN;
    return int64_t(d);
}

// Any other text is false, including "2" and an empty value.
bool ConfigValue::AsBool() const {
    std::string t = Trimmed(text_);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return t == "true" || t == "1" || t == "yes" || t == "on";
}

// The saved state. `fetched` is the newest set received and `active` the one in use; comparing
// their two times tells whether a set is waiting to be activated.
struct RemoteConfigService::Persisted {
    double fetchTime = 0;
    std::map<std::string, std::string> fetched;
    double activatedFetchTime = 0;
    std::map<std::string, std::string> active;
    double throttledUntil = 0;
    template <class V>
    void Fields(V& v) {
        v("fetchTime", fetchTime);
        v("fetched", fetched);
        v("activatedFetchTime", activatedFetchTime);
        v("active", active);
        v("throttledUntil", throttledUntil);
    }
};

RemoteConfigService::Options RemoteConfigService::Options::FromSettings() {
    const Settings& s = Settings::Instance();
    Options o;
    o.url = s.Text("remoteConfig.url");
    o.file = s.Text("remoteConfig.file");
    o.store = store::StoreSettings::Default();
    o.throttleSeconds = s.Number("remoteConfig.throttleSeconds");
    return o;
}

// Loads the saved state, or an empty one, so values activated in an earlier run are available
// before any fetch.
RemoteConfigService::RemoteConfigService(Options options, net::HttpClient* http)
    : options_(std::move(options)), http_(http) {
    kept_ =
        std::make_unique<Persisted>(store::Load(options_.storeKey, Persisted{}, options_.store));
    info_.fetchTime = kept_->fetchTime;
}

// Defined here because unique_ptr needs the complete Persisted type to delete it.
RemoteConfigService::~RemoteConfigService() = default;

RemoteConfigService& RemoteConfigService::Instance() {
    auto& s = installedRemoteConfig();
    if (!s)
        s = std::make_unique<RemoteConfigService>();
    return *s;
}

void RemoteConfigService::SetInstance(std::unique_ptr<RemoteConfigService> service) {
    installedRemoteConfig() = std::move(service);
}

double RemoteConfigService::Now() const {
    if (options_.now)
        return options_.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void RemoteConfigService::Persist() {
    store::Save(options_.storeKey, *kept_, options_.store);
}

// Replaces the whole earlier list. If a key is given twice, GetValue finds the first.
void RemoteConfigService::SetDefaults(
    const std::vector<std::pair<std::string, DefaultValue>>& defaults) {
    defaults_.clear();
    for (const auto& [k, v] : defaults)
        defaults_.emplace_back(k, v.text);
}

void RemoteConfigService::Accept(const std::string& document, const std::string& where) {
    json::Json doc;
    try {
        // A parse error leaves doc null, so the object check below also records this failure. The
        // set fetched earlier stays as it was.
        doc = json::Parse(document);
    } catch (const json::Error& e) {
        log::Warning("remote config: " + where + ": " + e.what());
    }
    if (!doc.is_object()) {
        log::Warning("remote config: " + where + " is not a JSON object of settings");
        info_.status = LastFetchStatus::Failure;
        info_.reason = FetchFailureReason::Unknown;
        return;
    }
    // The new set replaces the old one, so keys absent from the document disappear.
    // {"a":"x","n":5,"z":null} stores a as x and n as 5, and skips z.
    kept_->fetched.clear();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const json::Json& v = it.value();
        if (v.is_null())
            continue;
        kept_->fetched[it.key()] = v.is_string() ? v.get<std::string>() : v.dump();
    }
    // This time drives both the cache check and the activation check, and a success also lifts any
    // throttling.
    kept_->fetchTime = Now();
    kept_->throttledUntil = 0;
    Persist();
    info_ = {LastFetchStatus::Success, FetchFailureReason::None, kept_->fetchTime, 0};
}

Task<void> RemoteConfigService::FetchAsync(double cacheExpirationSeconds) {
    // Joins the request under way instead of sending a second one.
    if (info_.status == LastFetchStatus::Pending) {
        waiting_.emplace_back();
        return waiting_.back().GetTask();
    }
    double now = Now();
    info_.fetchTime = kept_->fetchTime;
    // Tested before the cache, so a throttled call reports failure even when the fetched set is
    // still fresh.
    if (kept_->throttledUntil > now) {
        info_.status = LastFetchStatus::Failure;
        info_.reason = FetchFailureReason::Throttled;
        info_.throttledEndTime = kept_->throttledUntil;
        return Completed();
    }
    // With a fetch at 1000 and an expiry of 3600, a call at 2000 is answered from the cache and
    // one at 4600 fetches again. A fetch time in the future, as after the clock was set back, does
    // not count as fresh.
    if (kept_->fetchTime > 0 && now >= kept_->fetchTime &&
        now - kept_->fetchTime < cacheExpirationSeconds) {
        info_ = {LastFetchStatus::Success, FetchFailureReason::None, kept_->fetchTime, 0};
        return Completed();
    }
    // A configured file takes the place of HTTP, and the fetch is finished before the call
    // returns.
    if (!options_.file.empty()) {
        ++fetches_;
        std::ifstream in(options_.file, std::ios::binary);
        std::stringstream text;
        if (in)
            text << in.rdbuf();
        if (!in) {
            log::Warning("remote config: cannot read " + options_.file.string());
            info_.status = LastFetchStatus::Failure;
            info_.reason = FetchFailureReason::Unknown;
        } else {
            Accept(text.str(), options_.file.string());
        }
        return Completed();
    }
    net::HttpClient* http = http_ ? http_ : net::HttpClient::Current();
    if (!http || options_.url.empty()) {
        log::Warning(http ? "remote config: no address to fetch from"
                          : "remote config: no HTTP client");
        info_.status = LastFetchStatus::Failure;
        info_.reason = FetchFailureReason::Unknown;
        return Completed();
    }
    ++fetches_;
    info_.status = LastFetchStatus::Pending;
    info_.reason = FetchFailureReason::None;
    waiting_.emplace_back();
    // Taken before the request goes out, because the callback empties waiting_.
    Task<void> done = waiting_.back().GetTask();
    // Kept in a member, not in the callback, so an abandoned request leaves no cycle.
    auto answer = std::make_shared<Task<net::HttpResponse>>(
        http->Get(options_.url, std::weak_ptr<const void>(life_)));
    std::weak_ptr<Task<net::HttpResponse>> weak = answer;
    pendingAnswer_ = answer;
    answer->OnDone([this, weak] {
        // The local pointer keeps the response alive while r refers to it, even after
        // pendingAnswer_ is reset below.
        auto a = weak.lock();
        if (!a)
            return;
        const net::HttpResponse& r = a->Result();
        if (r.ok()) {
            Accept(r.body, options_.url);
        } else if (r.status == 429) {
            double seconds = options_.throttleSeconds;
            // A number of seconds such as "120" overrides the configured wait. The date form of
            // the header does not parse as a number, so the configured wait stays.
            if (auto after = r.Header("retry-after")) {
                double d = 0;
                if (ReadDouble(*after, d) && d >= 0)
                    seconds = d;
            }
            kept_->throttledUntil = Now() + seconds;
            Persist();
            info_.status = LastFetchStatus::Failure;
            info_.reason = FetchFailureReason::Throttled;
            info_.throttledEndTime = kept_->throttledUntil;
        } else {
            log::Warning(std::string("remote config: fetch failed: ") +
                         net::HttpResultName(r.result) + ": " + r.error);
            info_.status = LastFetchStatus::Failure;
            info_.reason = FetchFailureReason::Unknown;
        }
        // Emptied before anyone is told, so a waiter that fetches again joins a new list and not
        // the one being walked.
        auto waiting = std::move(waiting_);
        waiting_.clear();
        pendingAnswer_.reset();
        for (auto& w : waiting)
            w.SetResult();
    });
    return done;
}

// Compares times, not contents: a fresh fetch with the same values still gives true, and a second
// call without a new fetch gives false.
Task<bool> RemoteConfigService::ActivateAsync() {
    if (kept_->fetchTime <= kept_->activatedFetchTime)
        return zv::Completed(false);
    kept_->active = kept_->fetched;
    kept_->activatedFetchTime = kept_->fetchTime;
    Persist();
    return zv::Completed(true);
}

// An activated value beats a default. A fetched set that is not yet activated is not consulted.
ConfigValue RemoteConfigService::GetValue(const std::string& key) const {
    if (auto it = kept_->active.find(key); it != kept_->active.end())
        return {it->second, ValueSource::Remote};
    for (const auto& [k, v] : defaults_)
        if (k == key)
            return {v, ValueSource::Default};
    return {};
}

// Defaults come first in their given order, then the active keys that have no default, in the
// map's sorted order.
std::vector<std::string> RemoteConfigService::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : defaults_)
        keys.push_back(k);
    for (const auto& [k, v] : kept_->active)
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    return keys;
}

}  // namespace zv::services

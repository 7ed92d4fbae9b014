/*
 * Turns game events into JSON lines, one append-only file per service. Analytics owns four sinks,
 * and each keeps its own user id, user properties and opt-out flag. Record combines these with the
 * event's properties and the time, so a change to the user data affects later lines, not earlier
 * ones.
 */
#include "platform/services/analytics.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/net/json_record.h"

namespace zv::services {
namespace {

std::unique_ptr<Analytics>& installedAnalytics() {
    static std::unique_ptr<Analytics> a;
    return a;
}

// An explicit return type lets every alternative of the variant end up as one Json value.
json::Json ToJson(const PropertyValue& v) {
    return std::visit(
        [](const auto& x) -> json::Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(x))
                    return 0;  // JSON has no NaN or infinity
            }
            return x;
        },
        v);
}

// "2026-03-07T18:05:09.250Z"
std::string IsoTime(double seconds) {
    // Rounding down keeps the remainder at zero or above, also before 1970: -0.25 gives second -1
    // and 750 ms. The cast cuts rather than rounds, so millis stays below 1000 and needs no carry.
    auto whole = std::time_t(std::floor(seconds));
    int millis = int((seconds - double(whole)) * 1000);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", millis);
    return buf;
}

}  // namespace

AnalyticsSink::AnalyticsSink(std::string service, std::filesystem::path file,
                             std::function<double()> now)
    : service_(std::move(service)), file_(std::move(file)), now_(std::move(now)) {}

// Sets a flag that Record does not check; events are written without a start too.
void AnalyticsSink::Start(const std::string&) {
    started_ = true;
}

void AnalyticsSink::Record(const std::string& event, const Properties& properties) {
    if (optedOut_)
        return;
    double now =
        now_ ? now_()
             : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
    json::Json line = json::Json::object();
    line["service"] = service_;
    line["name"] = event;
    json::Json props = json::Json::object();
    // When a key occurs twice in the list, the later value wins.
    for (const auto& [k, v] : properties)
        props[k] = ToJson(v);
    line["properties"] = std::move(props);
    json::Json user = json::Json::object();
    for (const auto& [k, v] : userProperties_)
        user[k] = ToJson(v);
    line["userProperties"] = std::move(user);
    line["userId"] = userId_;
    line["time"] = IsoTime(now);
    // Opened at the first event, so a sink that records nothing creates no file. After a failed
    // open this event is dropped and the next one tries again.
    if (!out_.is_open()) {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        out_.open(file_, std::ios::app | std::ios::binary);
        if (!out_) {
            log::Warning("analytics: cannot write " + file_.string());
            return;
        }
    }
    // Invalid UTF-8 in a level name must not lose the event.
    out_ << line.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace) << '\n';
    // Hands each line to the system at once, so a later crash of the game does not lose it.
    out_.flush();
    ++written_;
}

void AnalyticsSink::SetUserProperty(const std::string& key, PropertyValue value) {
    userProperties_[key] = std::move(value);
}

void AnalyticsSink::SetUserId(const std::string& id) {
    userId_ = id;
}

Analytics::Analytics(const std::filesystem::path& folder, std::function<double()> now) {
    // The order must match AnalyticsService, whose values Get uses as indexes into sinks_.
    for (const char* name : {"progression", "custom", "standard", "product"})
        sinks_.push_back(std::make_unique<AnalyticsSink>(
            name, folder / ("analytics-" + std::string(name) + ".jsonl"), now));
}

Analytics& Analytics::Instance() {
    auto& a = installedAnalytics();
    if (!a)
        a = std::make_unique<Analytics>(paths::DataDir());
    return *a;
}

void Analytics::Reset() {
    installedAnalytics().reset();
}

}  // namespace zv::services

// The four analytics services. Each writes one JSON line per event (service, name,
// properties, user properties, user id, time) to its own file in the data folder; a
// service that is opted out writes nothing. The game shapes the events; these only record.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zv::services {

using PropertyValue = std::variant<std::string, int64_t, double, bool>;
using Properties = std::vector<std::pair<std::string, PropertyValue>>;

class AnalyticsSink {
  public:
    // `now` gives seconds since 1970; the system clock when empty.
    AnalyticsSink(std::string service, std::filesystem::path file,
                  std::function<double()> now = {});

    const std::string& service() const { return service_; }
    const std::filesystem::path& file() const { return file_; }

    // Starting is optional; a key is only remembered (the product service is started with one).
    void Start(const std::string& apiKey = "");
    bool started() const { return started_; }

    void Record(const std::string& event, const Properties& properties = {});
    void SetUserProperty(const std::string& key, PropertyValue value);
    void SetUserId(const std::string& id);
    void SetOptOut(bool optOut) { optedOut_ = optOut; }
    bool optedOut() const { return optedOut_; }
    size_t eventsWritten() const { return written_; }

  private:
    std::string service_;
    std::filesystem::path file_;
    std::function<double()> now_;
    std::ofstream out_;
    std::map<std::string, PropertyValue> userProperties_;
    std::string userId_;
    bool started_ = false;
    bool optedOut_ = false;
    size_t written_ = 0;
};

enum class AnalyticsService { Progression, CustomEvents, StandardEvents, Product };

class Analytics {
  public:
    // Files "analytics-progression.jsonl", "-custom", "-standard" and "-product" in `folder`.
    explicit Analytics(const std::filesystem::path& folder, std::function<double()> now = {});

    // The services the game uses, writing into the data folder; created on first use.
    static Analytics& Instance();
    // Drops them (tests); the next Instance() opens files in the data folder of that moment.
    static void Reset();

    AnalyticsSink& Get(AnalyticsService which) { return *sinks_[size_t(which)]; }
    AnalyticsSink& progression() { return Get(AnalyticsService::Progression); }
    AnalyticsSink& custom() { return Get(AnalyticsService::CustomEvents); }
    AnalyticsSink& standard() { return Get(AnalyticsService::StandardEvents); }
    AnalyticsSink& product() { return Get(AnalyticsService::Product); }

  private:
    std::vector<std::unique_ptr<AnalyticsSink>> sinks_;
};

}  // namespace zv::services

// Remote configuration: defaults registered by the game, values fetched from a JSON
// document (an address or a file from the deployment settings), kept with their fetch
// time in the store, and served only after activation. A fetch within the cache
// expiration of the last one makes no request.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/task.h"
#include "platform/store/store.h"

namespace zv::net {
class HttpClient;
}

namespace zv::services {

// Static: no default and no fetched value (an empty text).
enum class ValueSource { Static, Default, Remote };
const char* ValueSourceName(ValueSource source);  // "static", "default", "remote"

// One value as text, read in the type the caller wants. Text that does not read as a
// number gives 0; true, 1, yes and on (any case) read as true, anything else as false.
class ConfigValue {
  public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}
    double AsDouble() const;
    int64_t AsLong() const;  // a fractional text is truncated toward zero
    bool AsBool() const;
    const std::string& AsString() const { return text_; }
    ValueSource source() const { return source_; }

  private:
    std::string text_;
    ValueSource source_ = ValueSource::Static;
};

// A default of any of the registered types, kept as its text.
struct DefaultValue {
    DefaultValue(const char* v) : text(v) {}
    DefaultValue(std::string v) : text(std::move(v)) {}
    DefaultValue(bool v) : text(v ? "true" : "false") {}
    DefaultValue(int v) : DefaultValue(int64_t(v)) {}
    DefaultValue(int64_t v) : text(std::to_string(v)) {}
    DefaultValue(float v);
    DefaultValue(double v);
    std::string text;
};

enum class LastFetchStatus { NoFetchYet, Success, Failure, Pending };
enum class FetchFailureReason { None, Unknown, Throttled };

struct FetchInfo {
    LastFetchStatus status = LastFetchStatus::NoFetchYet;
    FetchFailureReason reason = FetchFailureReason::None;
    double fetchTime = 0;         // seconds since 1970 of the values last fetched; 0 for none
    double throttledEndTime = 0;  // seconds since 1970; while later than now, fetches fail at once
};

class RemoteConfigService {
  public:
    struct Options {
        std::string url;             // the document's address...
        std::filesystem::path file;  // ...or a file, which wins when set
        store::StoreSettings store;  // where fetched and active values are kept
        std::string storeKey = "ZVRemoteConfig";
        double throttleSeconds = 3600;  // when a throttling server names no period
        std::function<double()> now;    // seconds since 1970; the system clock when empty
        static Options FromSettings();
    };

    // Without a client the one current at fetch time is used.
    explicit RemoteConfigService(Options options = Options::FromSettings(),
                                 net::HttpClient* http = nullptr);
    ~RemoteConfigService();
    RemoteConfigService(const RemoteConfigService&) = delete;
    RemoteConfigService& operator=(const RemoteConfigService&) = delete;

    // The service the game uses; created from the deployment settings on first use.
    static RemoteConfigService& Instance();
    // Replaces it (tests); null means "create afresh on next use".
    static void SetInstance(std::unique_ptr<RemoteConfigService> service);

    // Replaces the defaults; their order is the order of Keys().
    void SetDefaults(const std::vector<std::pair<std::string, DefaultValue>>& defaults);
    // Fetches unless the last fetched values are younger than `cacheExpirationSeconds`.
    // Always completes normally; info() tells how it went. Main thread only.
    Task<void> FetchAsync(double cacheExpirationSeconds);
    // Makes the fetched values the active ones; true when there was something new.
    Task<bool> ActivateAsync();

    const FetchInfo& info() const { return info_; }
    ConfigValue GetValue(const std::string& key) const;
    // Every key with a default or an active value: defaults in their order, then the rest.
    std::vector<std::string> Keys() const;
    // Documents read (requests sent or files opened) by this service; for tests.
    int fetchesMade() const { return fetches_; }

  private:
    struct Persisted;
    double Now() const;
    void Persist();
    void Accept(const std::string& document, const std::string& where);

    Options options_;
    net::HttpClient* http_;
    std::vector<std::pair<std::string, std::string>> defaults_;
    std::unique_ptr<Persisted> kept_;
    FetchInfo info_;
    int fetches_ = 0;
    std::vector<CompletionSource<void>> waiting_;
    std::shared_ptr<void> pendingAnswer_;
    // Requests are abandoned when the service goes.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zv::services

/*
 * Runs the remote settings service against a real HTTP server on the loopback address and checks
 * which value is read at each stage. A fetch stores the server's document, activation puts it in
 * front of the defaults, and a new service over the same store carries on from there. The fixture
 * owns the server, the engine that drives the requests and a clock moved by hand, so expiry and
 * throttling need no waiting. The server's request count shows whether a fetch really went out.
 */
#include "platform/services/remote_config.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace zv::services {
namespace {

// In seconds, 21600, the same unit as the fixture's clock.
constexpr double kSixHours = 6 * 3600;

// Serves the remote settings document, counting requests; the status is the test's.
class ConfigServer {
  public:
    // Requests are answered on the server's own thread, so the counter and the status are atomic.
    // The port is bound before that thread starts, so Url() is valid once the constructor returns.
    ConfigServer() {
        server_.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = status.load();
            if (status == 429)
                res.set_header("Retry-After", "120");
            if (status == 200)
                res.set_content(document, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop has begun is ignored, and the join would wait for ever.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // The listening call returns once the server is stopped, so the stop has to come before the
    // join.
    ~ConfigServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config"; }

    std::atomic<int> requests{0};
    std::atomic<int> status{200};
    // A plain string read on the server's thread, so change it only between fetches. AD_INTERVAL
    // and GOALS override defaults, SONG_LIST and NEW_ONLY have none, and GONE is null.
    std::string document =
        R"({"AD_INTERVAL": 40, "SONG_LIST": "1", "GOALS": true, "NEW_ONLY": "x", "GONE": null})";

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class RemoteConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paths::SetDataDir(dir.path());
        Settings::Reset();
        log::SetStderr(false);
    }
    void TearDown() override { log::SetStderr(true); }

    // A fresh service over the same store: what the next start of the game sees.
    std::unique_ptr<RemoteConfigService> Start() {
        RemoteConfigService::Options o = RemoteConfigService::Options::FromSettings();
        o.url = server.Url();
        // Reads the fixture's clock at each call, so moving now also affects services already
        // started.
        o.now = [this] { return now; };
        auto s = std::make_unique<RemoteConfigService>(o, http.get());
        s->SetDefaults({{"BANNER_SHOWN", "VISIBLE"},
                        {"AD_INTERVAL", 50.0},
                        {"FIRST_AD_LVL", 2},
                        {"ERROR_STAY", 12.0f},
                        {"GOALS", false},
                        {"PIANO_TILES_SPEED", 0.85}});
        return s;
    }
    // The limit keeps an unfinished fetch from hanging the run. A failed ASSERT returns from this
    // helper only, and the calling test goes on.
    void Fetch(RemoteConfigService& s) {
        Task<void> t = s.FetchAsync(kSixHours);
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 50'000'000));
    }

    testing::TempDir dir;
    Engine engine;
    ConfigServer server;
    // Built on the engine and declared after it and the server, so it is destroyed before both.
    std::unique_ptr<net::HttpClient> http = std::make_unique<net::HttpClient>(engine);
    double now = 1'700'000'000;
};

TEST_F(RemoteConfigTest, DefaultsReadInEveryTypeWithTheirSource) {
    auto s = Start();
    EXPECT_EQ(s->info().status, LastFetchStatus::NoFetchYet);
    EXPECT_EQ(s->GetValue("BANNER_SHOWN").AsString(), "VISIBLE");
    EXPECT_DOUBLE_EQ(s->GetValue("AD_INTERVAL").AsDouble(), 50.0);
    EXPECT_DOUBLE_EQ(s->GetValue("FIRST_AD_LVL").AsDouble(), 2.0);
    EXPECT_EQ(s->GetValue("FIRST_AD_LVL").AsLong(), 2);
    EXPECT_DOUBLE_EQ(s->GetValue("ERROR_STAY").AsDouble(), 12.0);
    EXPECT_DOUBLE_EQ(s->GetValue("PIANO_TILES_SPEED").AsDouble(), 0.85);
    EXPECT_FALSE(s->GetValue("GOALS").AsBool());
    EXPECT_EQ(s->GetValue("GOALS").source(), ValueSource::Default);
    // An unknown key is no error: it reads as empty text and zero, and the Static source tells it
    // from a default.
    ConfigValue unknown = s->GetValue("NOT_A_KEY");
    EXPECT_EQ(unknown.source(), ValueSource::Static);
    EXPECT_EQ(unknown.AsString(), "");
    EXPECT_EQ(unknown.AsLong(), 0);
    EXPECT_EQ(s->Keys().front(), "BANNER_SHOWN");
    EXPECT_EQ(s->Keys().size(), 6u);
}

TEST(ConfigValue, ConvertsTextToEachType) {
    // The whole text has to be a number, apart from spaces around it: "12abc" gives 0, not 12. The
    // long drops the fraction toward zero, so -2.7 gives -2. A number other than 1 is not true
    // here, as 40 and 7 show.
    struct Case {
        const char* text;
        double d;
        int64_t l;
        bool b;
    } cases[] = {
        {"40", 40, 40, false},     {"1", 1, 1, true},      {"0.85", 0.85, 0, false},
        {"-2.7", -2.7, -2, false}, {" 7 ", 7, 7, false},   {"true", 0, 0, true},
        {"ON", 0, 0, true},        {"yes", 0, 0, true},    {"false", 0, 0, false},
        {"", 0, 0, false},         {"12abc", 0, 0, false}, {"1e3", 1000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigValue v(c.text, ValueSource::Remote);
        EXPECT_DOUBLE_EQ(v.AsDouble(), c.d);
        EXPECT_EQ(v.AsLong(), c.l);
        EXPECT_EQ(v.AsBool(), c.b);
    }
}

TEST_F(RemoteConfigTest, FetchedValuesServeOnlyAfterActivationAndSurviveARestart) {
    auto s = Start();
    Fetch(*s);
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(s->info().status, LastFetchStatus::Success);
    EXPECT_DOUBLE_EQ(s->info().fetchTime, now);
    EXPECT_DOUBLE_EQ(s->GetValue("AD_INTERVAL").AsDouble(), 50.0) << "not active yet";

    Task<bool> activated = s->ActivateAsync();
    ASSERT_TRUE(activated.IsDone());
    EXPECT_TRUE(activated.Result());
    EXPECT_DOUBLE_EQ(s->GetValue("AD_INTERVAL").AsDouble(), 40.0);
    EXPECT_EQ(s->GetValue("AD_INTERVAL").source(), ValueSource::Remote);
    EXPECT_EQ(s->GetValue("SONG_LIST").AsString(), "1");
    EXPECT_TRUE(s->GetValue("GOALS").AsBool());
    EXPECT_EQ(s->GetValue("BANNER_SHOWN").source(), ValueSource::Default);
    EXPECT_EQ(s->GetValue("GONE").source(), ValueSource::Static) << "nulls are not values";
    // SONG_LIST is last although NEW_ONLY follows it in the document, so these keys do not keep
    // the document's order.
    EXPECT_EQ(s->Keys().back(), "SONG_LIST") << "remote-only keys follow the defaults";
    EXPECT_FALSE(s->ActivateAsync().Result()) << "nothing new to activate";

    // The next start, before it fetches, runs on the values activated last time.
    auto next = Start();
    EXPECT_DOUBLE_EQ(next->GetValue("AD_INTERVAL").AsDouble(), 40.0);
}

TEST_F(RemoteConfigTest, WithinTheCacheExpirationTheCachedValuesServeWithoutARequest) {
    // The service lives just to the end of this statement, so its fetch is stored but not
    // activated.
    Fetch(*Start());
    ASSERT_EQ(server.requests, 1);
    server.document = R"({"AD_INTERVAL": 30})";

    // The fetch is now 21540 seconds old, a minute short of expiring, so the changed document
    // stays unseen.
    now += kSixHours - 60;
    auto second = Start();
    Fetch(*second);
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(second->fetchesMade(), 0);
    EXPECT_EQ(second->info().status, LastFetchStatus::Success);
    EXPECT_TRUE(second->ActivateAsync().Result()) << "the cached fetch was never activated";
    EXPECT_DOUBLE_EQ(second->GetValue("AD_INTERVAL").AsDouble(), 40.0);

    now += 120;  // past six hours since the fetch
    auto third = Start();
    Fetch(*third);
    EXPECT_EQ(server.requests, 2);
    third->ActivateAsync();
    EXPECT_DOUBLE_EQ(third->GetValue("AD_INTERVAL").AsDouble(), 30.0);
}

TEST_F(RemoteConfigTest, FailuresAndThrottlingKeepThePreviousValues) {
    auto s = Start();
    server.status = 500;
    Fetch(*s);
    EXPECT_EQ(s->info().status, LastFetchStatus::Failure);
    EXPECT_EQ(s->info().reason, FetchFailureReason::Unknown);
    EXPECT_FALSE(s->ActivateAsync().Result());
    EXPECT_DOUBLE_EQ(s->GetValue("AD_INTERVAL").AsDouble(), 50.0);

    // The plain server error set no throttle, so this fetch goes out at once.
    server.status = 429;
    Fetch(*s);
    EXPECT_EQ(s->info().status, LastFetchStatus::Failure);
    EXPECT_EQ(s->info().reason, FetchFailureReason::Throttled);
    // The end is the current time plus the 120 seconds of the Retry-After header.
    EXPECT_DOUBLE_EQ(s->info().throttledEndTime, now + 120);
    ASSERT_EQ(server.requests, 2);

    // Until the throttle ends, even after a restart, no request goes out.
    server.status = 200;
    // With 60 of the 120 seconds gone the new service still holds back; 61 more make 121, and the
    // fetch goes out.
    now += 60;
    auto next = Start();
    Fetch(*next);
    EXPECT_EQ(next->info().reason, FetchFailureReason::Throttled);
    EXPECT_EQ(server.requests, 2);
    now += 61;
    Fetch(*next);
    EXPECT_EQ(next->info().status, LastFetchStatus::Success);
    EXPECT_EQ(server.requests, 3);
}

TEST_F(RemoteConfigTest, APendingFetchIsSharedAndAFileCanStandInForTheServer) {
    auto s = Start();
    Task<void> first = s->FetchAsync(kSixHours);
    EXPECT_EQ(s->info().status, LastFetchStatus::Pending);
    // Made while the first is pending, this call joins it, and one request completes both tasks.
    Task<void> second = s->FetchAsync(kSixHours);
    ASSERT_TRUE(engine.RunUntil([&] { return first.IsDone() && second.IsDone(); }, 50'000'000));
    EXPECT_EQ(server.requests, 1);

    std::ofstream(dir / "remote.json") << R"({"FIRST_AD_LVL": 5})";
    RemoteConfigService::Options o = RemoteConfigService::Options::FromSettings();
    o.file = dir / "remote.json";
    // Another store key keeps this service's state apart from what s has fetched. With a file no
    // HTTP client is passed, and the task is done on return.
    o.storeKey = "fromFile";
    RemoteConfigService fromFile(o);
    EXPECT_TRUE(fromFile.FetchAsync(0).IsDone());
    fromFile.ActivateAsync();
    EXPECT_EQ(fromFile.GetValue("FIRST_AD_LVL").AsLong(), 5);

    o.file = dir / "missing.json";
    o.storeKey = "missing";
    RemoteConfigService missing(o);
    // A missing file shows up in info as a failed fetch; the call itself does not throw.
    missing.FetchAsync(0);
    EXPECT_EQ(missing.info().status, LastFetchStatus::Failure);
}

}  // namespace
}  // namespace zv::services

/*
 * Drives the HTTP client over real loopback sockets and checks what each kind of exchange turns
 * into. A request gives back a task, and the test steps engine frames until that task is done, so
 * answers are collected on the test's own thread. The server's handlers run on other threads and
 * share with the test just two flags, kept under a mutex, that let it hold an answer back and let
 * it go. The engine must exist before the client and keep running frames, or a waiting task would
 * not complete.
 */
#include "platform/net/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/os/settings.h"

namespace zv::net {
namespace {

// A real HTTP server on a loopback port for the length of one test.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hi there", "text/plain");
        });
        // Joins two request headers and the body with bars, so that one string comparison checks
        // all three. A header the client did not send shows up as an empty field.
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" +
                                req.get_header_value("X-Custom") + "|" + req.body,
                            "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such level", "text/plain");
        });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        // 5000 bytes with their length known beforehand, against the fixture's cap of 4096, so the
        // size can be refused from the headers.
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/plain");
        });
        // The same 5000 bytes without a length up front. Four chunks make 4000 and still fit under
        // 4096; the fifth goes over, so the client finds out only while it is reading.
        server_.Get("/big-stream", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string chunk(1000, 'y');
                for (int i = 0; i < 5; ++i)
                    sink.write(chunk.data(), chunk.size());
                sink.done();
                return true;
            });
        });
        // Parks the request until Release(). held_ is set under the mutex before the wait, so a
        // test that sees held() return true knows the request has reached the server.
        server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            held_ = true;
            // Waiting gives up the mutex, which lets held() and Release() in. The predicate covers
            // a release that came before the wait, and the ten seconds bound the wait if none
            // comes.
            cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // The system picks a free port. Binding here, before the thread starts, means port_ is set
        // by the time a test can call Url().
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop has begun is ignored, and the join would wait for ever.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // Releasing comes first: a handler still parked in /hold would keep its thread busy and hold
    // up the join.
    ~LoopbackServer() {
        Release();
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // The flag changes under the mutex, so a handler between its check and its wait cannot miss
    // the wake-up. It stays set, so later /hold requests are answered at once.
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false, released_ = false;
};

// A loopback port where nothing listens: bound, never listening, so connections are refused.
class ClosedPort {
  public:
    // The zeroed address asks for port 0, which makes the system choose one; getsockname then
    // reads back which. The socket stays open as long as the object lives, so the port is not
    // handed to another program meanwhile.
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

class HttpTest : public ::testing::Test {
  protected:
    HttpTest() : http(engine, Options()) {}
    // Static because it runs in the constructor's initializer list. The reset comes before the
    // options are read, so values left by an earlier test do not carry over, and the cap is small
    // enough for the 5000-byte answers to break it.
    static HttpOptions Options() {
        Settings::Reset();
        HttpOptions o = HttpOptions::FromSettings();
        o.maxAnswerBytes = 4096;
        return o;
    }
    // Frames until the task is done; the frames themselves take no time.
    void Pump(const std::function<bool()>& done) { ASSERT_TRUE(engine.RunUntil(done, 50'000'000)); }
    // Makes a request look like a plain call: frames run until the task is done, then its response
    // is handed back by value.
    HttpResponse Await(Task<HttpResponse> t) {
        Pump([&] { return t.IsDone(); });
        return t.Result();
    }

    Engine engine;
    LoopbackServer server;  // outlives the client, whose open connections it would wait for
    HttpClient http;
};

TEST_F(HttpTest, GetAndPostSucceedWithTheirHeadersAndBodies) {
    HttpResponse got = Await(http.Get(server.Url("/hello")));
    EXPECT_EQ(got.result, HttpResult::Success);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "hi there");
    // Sent as "X-Test" and asked for as "x-test": the lookup ignores case.
    EXPECT_EQ(got.Header("x-test"), "yes");

    HttpRequest post;
    post.method = "POST";
    post.url = server.Url("/echo");
    post.headers = {{"Content-Type", "application/json"}, {"X-Custom", "42"}};
    post.body = R"({"name":"Ode \u00e9"})";
    HttpResponse echoed = Await(http.Send(post));
    EXPECT_EQ(echoed.result, HttpResult::Success);
    EXPECT_EQ(echoed.body, "application/json|42|" + post.body);

    // PostJson adds the content type by itself; with no X-Custom header, nothing stands between
    // the two bars.
    EXPECT_EQ(Await(http.PostJson(server.Url("/echo"), "{}")).body, "application/json||{}");
    EXPECT_EQ(Await(http.Get(server.Url("/moved"))).body, "hi there") << "redirects are followed";
}

TEST_F(HttpTest, EachFailureHasItsOutcomeAndNoBody) {
    ClosedPort closed;
    struct Case {
        std::string url;
        HttpResult result;
        long status;
    } cases[] = {
        {server.Url("/missing"), HttpResult::ProtocolError, 404},
        {closed.Url(), HttpResult::ConnectionError, 0},
        {server.Url("/big"), HttpResult::DataProcessingError, 0},  // announced size over the cap
        {server.Url("/big-stream"), HttpResult::DataProcessingError, 200},  // found while reading
        {"file:///etc/passwd", HttpResult::ConnectionError, 0},
        {"ftp://127.0.0.1/x", HttpResult::ConnectionError, 0},
    };
    // One client serves all the rows in turn, so a failed request must leave it fit for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse r = Await(http.Get(c.url));
        EXPECT_EQ(r.result, c.result) << r.error;
        EXPECT_EQ(HttpResultName(r.result), HttpResultName(c.result));
        // Zero in the table means that the status is not checked, not that it must be 0.
        if (c.status) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_TRUE(r.body.empty());
        EXPECT_FALSE(r.error.empty());
        // Only an error status's own answer is kept, apart, for why it was refused.
        EXPECT_EQ(r.errorBody, c.status == 404 ? "no such level" : "");
    }
    EXPECT_STREQ(HttpResultName(HttpResult::DataProcessingError), "DataProcessingError");
}

TEST_F(HttpTest, AHeaderWithALineBreakIsRefusedUnsent) {
    log::SetStderr(false);
    HttpRequest r;
    r.url = server.Url("/hello");
    // Written out as it is, this value would become two header lines.
    r.headers = {{"X-Custom", "a\r\nX-Injected: 1"}};
    HttpResponse got = Await(http.Send(r));
    log::SetStderr(true);
    EXPECT_EQ(got.result, HttpResult::ConnectionError);
    EXPECT_EQ(http.activeTransfers(), 0u);
}

// The url is taken by value because the coroutine is suspended while the request runs; the two
// references point at locals of the test, which waits for the routine before it returns.
Routine AwaitInRoutine(HttpClient& http, std::string url, std::thread::id& resumedOn,
                       std::string& body) {
    HttpResponse r = co_await http.Get(std::move(url));
    resumedOn = std::this_thread::get_id();
    body = r.body;
}

TEST_F(HttpTest, AWaitingRoutineResumesOnTheMainThread) {
    std::thread::id resumedOn;
    std::string body;
    engine.StartRoutine(AwaitInRoutine(http, server.Url("/hello"), resumedOn, body));
    // The body doubles as the finish flag: it is empty until the routine has gone past its
    // co_await.
    Pump([&] { return !body.empty(); });
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(body, "hi there");
}

TEST_F(HttpTest, ARequestWhoseOwnerIsGoneIsAbortedAndNeverCompletes) {
    // The request gets just a weak pointer, so resetting this one shared pointer ends the owner.
    auto owner = std::make_shared<int>(0);
    Task<HttpResponse> t = http.Get(server.Url("/hold"), std::weak_ptr<const void>(owner));
    // Waiting for the handler makes sure the abort hits a transfer under way and not one still to
    // be sent.
    Pump([&] { return server.held(); });
    EXPECT_EQ(http.activeTransfers(), 1u);
    owner.reset();
    Pump([&] { return http.activeTransfers() == 0; });  // aborted while the server still holds it
    server.Release();
    // A hundred more frames give the released answer, "late", a chance to arrive and wrongly
    // complete the task.
    engine.RunFrames(100);
    EXPECT_FALSE(t.IsDone());

    // Other requests go on as before.
    EXPECT_EQ(Await(http.Get(server.Url("/hello"))).result, HttpResult::Success);
}

TEST(HttpEscape, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(EscapeUrlPart("AB12cd"), "AB12cd");
    // Escaping goes byte by byte: é is C3 A9 in UTF-8 and gives two escapes, and a space becomes
    // %20 and not a plus sign.
    EXPECT_EQ(EscapeUrlPart("a b/c?d=é"), "a%20b%2Fc%3Fd%3D%C3%A9");
    EXPECT_EQ(EscapeUrlPart("-._~"), "-._~");
}

}  // namespace
}  // namespace zv::net

// The HTTP front end with answers given later from another thread.
#include "server/http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace zv::server {
namespace {

// Keeps each request's reply for the test to give; the connection waits meanwhile.
class HeldReplies {
  public:
    // Holds the replies of `path` only, or of every request when it is empty.
    HttpHandler Handler(const std::string& path = "") {
        return [this, path](const HttpRequest& req, const HttpReply& reply) {
            if (!path.empty() && req.path != path)
                return reply(HttpResponse{});
            std::lock_guard lock(m_);
            held_.push_back({req.path, reply});
            arrived_.notify_all();
        };
    }
    // Waits for the `n`th request and returns its path and reply.
    std::pair<std::string, HttpReply> Wait(size_t n) {
        std::unique_lock lock(m_);
        arrived_.wait(lock, [&] { return held_.size() >= n; });
        return held_[n - 1];
    }

  private:
    std::mutex m_;
    std::condition_variable arrived_;
    std::vector<std::pair<std::string, HttpReply>> held_;
};

struct Running {
    explicit Running(HttpHandler h, int threads = 2) {
        HttpOptions o;
        o.threads = threads;
        server = std::make_unique<HttpServer>(o, std::move(h));
        port = server->Bind("127.0.0.1", 0);
        runner = std::thread([this] { server->Run(); });
    }
    ~Running() {
        server->Stop();
        runner.join();
    }
    std::unique_ptr<HttpServer> server;
    int port = 0;
    std::thread runner;
};

std::future<httplib::Result> GetLater(int port, const std::string& path) {
    return std::async(std::launch::async, [port, path] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(20);  // a bound on a broken test, not a pause
        return c.Get(path);
    });
}

TEST(HttpServer, AnswersGivenLaterFromAnotherThreadReachTheirOwnRequests) {
    HeldReplies held;
    Running running(held.Handler());
    auto first = GetLater(running.port, "/first");
    auto [firstPath, firstReply] = held.Wait(1);
    auto second = GetLater(running.port, "/second");
    auto [secondPath, secondReply] = held.Wait(2);
    EXPECT_EQ(firstPath, "/first");
    EXPECT_EQ(secondPath, "/second");

    // Out of order, one made on the connection's thread, and a second answer ignored.
    std::thread([r = secondReply] {
        r.Later([] {
            HttpResponse res;
            res.body = "made for the second";
            return res;
        });
    }).join();
    HttpResponse one;
    one.status = 201;
    one.body = "for the first";
    std::thread([r = firstReply, one] {
        r(one);
        r(HttpResponse{});
    }).join();

    httplib::Result a = first.get(), b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->status, 201);
    EXPECT_EQ(a->body, "for the first");
    EXPECT_EQ(b->body, "made for the second");
}

TEST(HttpServer, StopWaitsForAnAnswerStillToBeGiven) {
    HeldReplies held;
    auto running = std::make_optional<Running>(held.Handler("/slow"), 1);
    auto pending = GetLater(running->port, "/slow");
    HttpReply reply = held.Wait(1).second;
    running->server->Stop();
    // Once new connections are refused the server has stopped everything but this answer.
    while (httplib::Client("127.0.0.1", running->port).Get("/more"))
        std::this_thread::yield();
    HttpResponse res;
    res.body = "late but whole";
    reply(res);
    running.reset();  // Run has returned
    httplib::Result r = pending.get();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "late but whole");
}

TEST(HttpServer, AMakerThatThrowsAnswers500) {
    Running running([](const HttpRequest&, const HttpReply& reply) {
        reply.Later([]() -> HttpResponse { throw std::runtime_error("broken"); });
    });
    httplib::Result r = GetLater(running.port, "/x").get();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
}

}  // namespace
}  // namespace zv::server

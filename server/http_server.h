// The service's HTTP/1.1 front end: event-driven, so a connection holds no thread while
// its request trickles in. Every request must arrive whole within a deadline, with its
// header and body within their limits whatever the transfer form; a request that breaks
// a limit is answered (413, 431, 400 or 408) and its connection closed.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::server {

struct HttpRequest {
    std::string method;
    std::string target;                                       // as sent, escapes and all
    std::string path;                                         // decoded; may hold any bytes
    std::vector<std::pair<std::string, std::string>> params;  // decoded query
    std::string body;
    std::string remoteAddr;

    bool HasParam(const std::string& name) const;
    // The first value of `name`, empty when absent.
    std::string Param(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpOptions {
    size_t maxBodyBytes = 2u << 20;
    size_t maxHeaderBytes = 16u << 10;
    // From the first byte of a request (or the end of the previous answer on a kept
    // connection) to its last byte.
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds writeDeadline{10000};
    int threads = 8;  // run the handlers; connections themselves take none
    size_t maxConnections = 4096;
};

// Sends the answer to the request it was handed with: from any thread, during the handler or
// after it (the request stays valid until then); only the first answer counts. Until it is
// given the connection waits, no server thread is held, and Stop waits for it.
class HttpReply {
  public:
    using Make = std::function<HttpResponse()>;
    explicit HttpReply(std::function<void(Make)> send) : send_(std::move(send)) {}
    // Sends `res` as it is.
    void operator()(HttpResponse res) const {
        send_([r = std::move(res)]() mutable { return std::move(r); });
    }
    // Sends what `make` returns, made on the connection's own thread: work that should not
    // hold the thread that calls (a 500 if it throws).
    void Later(Make make) const { send_(std::move(make)); }

  private:
    std::function<void(Make)> send_;
};

// Called on one of the server's threads; must not throw (the server answers 500 if it does
// without having replied).
using HttpHandler = std::function<void(const HttpRequest&, const HttpReply&)>;
// Called after each answer, also for requests refused before any handler ran.
using HttpLogger = std::function<void(const HttpRequest&, const HttpResponse&,
                                      std::chrono::steady_clock::duration)>;

class HttpServer {
  public:
    HttpServer(HttpOptions options, HttpHandler handler, HttpLogger logger = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (0 picks a free port) and returns the port; throws std::runtime_error.
    int Bind(const std::string& host, int port);
    // Serves on the calling thread and `threads - 1` more until Stop.
    void Run();
    // Stops accepting, lets the answers in progress go out (also those still to be given
    // through a reply) and closes every connection; safe from any thread, also before Run.
    void Stop();

    struct Impl;  // shared with the connections, which may outlive a Stop

  private:
    std::shared_ptr<Impl> impl_;
};

// Parses one whole request from `bytes` with the limits the server applies: the request, or
// nothing with `status` and `why` set to the answer a client would get (400, 413 or 431).
// The connections run the same parser; this is its form for the fuzzer.
std::optional<HttpRequest> ParseRequest(std::string_view bytes, const HttpOptions& options,
                                        int& status, std::string& why);

// Percent-decoding of a path or query part ('+' is a space only in a query).
std::string UrlDecode(const std::string& text, bool query);

}  // namespace zv::server

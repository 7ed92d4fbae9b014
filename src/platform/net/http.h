// The HTTP client: transfers run on a platform thread (libcurl), and each request's task
// completes on the main thread through the engine. A request whose owner has gone away
// is abandoned: its transfer is aborted and its task never completes.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/task.h"

namespace zv {
class Engine;
}

namespace zv::net {

// Success: an answer with a 2xx status. ConnectionError: no answer (no route, refused,
// TLS, time-out, cut off). ProtocolError: an HTTP error status. DataProcessingError: an
// answer that could not be taken in (too large, bad encoding).
enum class HttpResult { Success, ConnectionError, ProtocolError, DataProcessingError };

// "Success", "ConnectionError", "ProtocolError" or "DataProcessingError".
const char* HttpResultName(HttpResult result);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // GET or POST
    std::string url;             // http or https only
    Headers headers;
    std::string body;
};

struct HttpResponse {
    HttpResult result = HttpResult::ConnectionError;
    long status = 0;    // the HTTP status, when an answer came
    std::string body;   // only on success
    Headers headers;    // the answer's headers, names in lower case
    std::string error;  // what went wrong, for the log and messages
    // The answer to an error status (4xx, 5xx), which may say why; never taken as data.
    std::string errorBody;
    bool ok() const { return result == HttpResult::Success; }
    // The first header of that (lower-case) name.
    std::optional<std::string> Header(const std::string& name) const;
};

struct HttpOptions {
    size_t maxAnswerBytes = size_t(32) << 20;
    double connectTimeoutSeconds = 30;
    double timeoutSeconds = 0;  // whole transfer; 0 for none
    std::string caFile;         // empty: the system's certificates
    // From the deployment settings ("http.*").
    static HttpOptions FromSettings();
};

class HttpClient {
  public:
    // Hands results to `engine`, which must outlive the client.
    explicit HttpClient(Engine& engine, HttpOptions options = HttpOptions::FromSettings());
    // Aborts every transfer still running; their tasks never complete.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client most recently created and still alive, or null.
    static HttpClient* Current();

    // Call on the main thread. With an owner (a component's lifetime(), say) the request
    // is abandoned once the owner expires.
    Task<HttpResponse> Send(HttpRequest request,
                            std::optional<std::weak_ptr<const void>> owner = std::nullopt);
    Task<HttpResponse> Get(std::string url,
                           std::optional<std::weak_ptr<const void>> owner = std::nullopt);
    // POST with "Content-Type: application/json".
    Task<HttpResponse> PostJson(std::string url, std::string body,
                                std::optional<std::weak_ptr<const void>> owner = std::nullopt);

    // Transfers queued or running; for tests and diagnostics.
    size_t activeTransfers() const;

  private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    HttpClient* previous_ = nullptr;
};

// Percent-encodes everything but unreserved characters, for one part of an address.
std::string EscapeUrlPart(const std::string& text);

}  // namespace zv::net

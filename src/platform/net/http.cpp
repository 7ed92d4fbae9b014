/*
 * Runs HTTP requests through libcurl's multi interface on one worker thread per client. Send
 * checks a request, wraps it in a Transfer and queues it under a mutex; Run takes the queue over,
 * drives the transfers, and passes finished ones through Outcome and Finish, which posts the
 * result to the engine. The mutex covers just the queue and the stop flag; apart from the atomic
 * counter, the other transfer state belongs to the worker thread until it has been joined. A
 * Transfer is owned by one unique_ptr at a time, and curl holds raw pointers into it while it
 * runs.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/os/settings.h"

namespace zv::net {
namespace {

// Returned by reference so that the constructor and destructor can assign the slot as well as read
// it.
HttpClient*& current() {
    static HttpClient* c = nullptr;
    return c;
}

// Runs ahead of the first curl_multi_init. Creating further clients, even from several threads,
// does not initialise curl again.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An empty string passes, which is why Send tests for empty header names separately.
bool Clean(const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text of nothing but blanks gives an empty string. For " a b\r\n", b is 1 and e is 3, so
// substr(1, 3) keeps "a b" with its inner space.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct Transfer {
    HttpRequest request;
    std::weak_ptr<const void> owner;
    // Needed beside the weak_ptr because an empty weak_ptr also reports expired; without it, a
    // request sent with no owner would count as abandoned at once.
    bool owned = false;
    CompletionSource<HttpResponse> source;
    size_t cap = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    Headers answerHeaders;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};

    bool abandoned() const { return owned && owner.expired(); }
    // Must run after the handle has left the multi handle. The easy handle goes first because it
    // still refers to the header list, which curl leaves for the caller to free.
    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        if (headers)
            curl_slist_free_all(headers);
    }
};

// The test comes before the append, so body never grows past cap: with a cap of 10 and 8 bytes
// held, a chunk of 3 is refused. This also catches answers that declare no length up front, and
// tooLarge lets Outcome tell this stop from other write errors.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->cap) {
        t->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

// Curl calls this once per header line. Splitting at the first colon keeps later ones in the
// value, and the blank line that ends the headers has no colon, so it is skipped. Returning
// anything but the full size would make curl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->answerHeaders.clear();  // a new answer after a redirect or a 100 Continue
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        t->answerHeaders.emplace_back(Lower(Trim(line.substr(0, colon))),
                                      Trim(line.substr(colon + 1)));
    }
    return size * count;
}

// Needs the easy handle alive, so it runs before Finish. The order of the tests matters: tooLarge
// comes first because curl reports that stop as a plain write error, and the status is looked at
// only once curl reports success. A connection cut off halfway can therefore carry status 200 and
// still be a ConnectionError, with its partial body dropped. A final status outside 200-299, such
// as 304, is a ProtocolError.
HttpResponse Outcome(Transfer& t, CURLcode code) {
    HttpResponse r;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    r.headers = std::move(t.answerHeaders);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.result = HttpResult::DataProcessingError;
        r.error = "answer larger than " + std::to_string(t.cap) + " bytes";
    } else if (code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR) {
        r.result = HttpResult::DataProcessingError;
        r.error = t.error[0] ? t.error : curl_easy_strerror(code);
    } else if (code != CURLE_OK) {
        r.result = HttpResult::ConnectionError;
        r.error = t.error[0] ? t.error : curl_easy_strerror(code);
    } else if (r.status >= 200 && r.status < 300) {
        r.result = HttpResult::Success;
        r.body = std::move(t.body);
    } else {
        r.result = HttpResult::ProtocolError;
        r.error = "HTTP " + std::to_string(r.status);
        r.errorBody = std::move(t.body);
    }
    return r;
}

}  // namespace

const char* HttpResultName(HttpResult result) {
    switch (result) {
        case HttpResult::Success:
            return "Success";
        case HttpResult::ConnectionError:
            return "ConnectionError";
        case HttpResult::ProtocolError:
            return "ProtocolError";
        case HttpResult::DataProcessingError:
            return "DataProcessingError";
    }
    // Reached only by a value outside the four enumerators.
    return "ConnectionError";
}

// The comparison is exact and OnHeader stores names in lower case, so "Content-Type" finds nothing
// while "content-type" does.
std::optional<std::string> HttpResponse::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name)
            return v;
    return std::nullopt;
}

HttpOptions HttpOptions::FromSettings() {
    const Settings& s = Settings::Instance();
    HttpOptions o;
    int64_t cap = s.Integer("http.maxAnswerBytes");
    // A negative setting becomes 0 here instead of wrapping round to a huge size_t.
    o.maxAnswerBytes = cap > 0 ? size_t(cap) : 0;
    o.connectTimeoutSeconds = s.Number("http.connectTimeoutSeconds");
    o.caFile = s.Text("http.caFile");
    return o;
}

struct HttpClient::Worker {
    Engine& engine;
    HttpOptions options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> queue;
    bool stop = false;
    std::atomic<size_t> active{0};
    std::vector<std::unique_ptr<Transfer>> running;
    std::thread thread;

    Worker(Engine& e, HttpOptions o) : engine(e), options(std::move(o)) {
        GlobalInit();
        multi = curl_multi_init();
        // Started last, since Run uses multi and the other members immediately.
        thread = std::thread([this] { Run(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        // Cuts short a poll in progress so that the join need not wait out its time.
        curl_multi_wakeup(multi);
        thread.join();
        // From here no other thread uses the multi handle. Each easy handle has to leave it before
        // ~Transfer cleans that handle up, and the multi handle itself goes last. Nothing passes
        // through Finish, so no results are posted.
        for (auto& t : running)
            curl_multi_remove_handle(multi, t->easy);
        running.clear();
        queue.clear();
        curl_multi_cleanup(multi);
    }

    // Hands a result (or, with no result, just the last reference to the task) back to
    // the main thread, which alone may touch a completion source.
    void Finish(std::unique_ptr<Transfer> t, std::optional<HttpResponse> response) {
        // Drops before the posted function runs, so activeTransfers() can reach 0 while a task is
        // still waiting for its result.
        active--;
        auto source = std::move(t->source);
        auto owner = std::move(t->owner);
        bool owned = t->owned;
        t.reset();
        // Captures no pointer to the worker, so it can still run after the client is gone. The
        // owner is tested again here because it may expire between the post and the call.
        engine.Post([source, owner, owned, response = std::move(response)]() mutable {
            if (!response || (owned && owner.expired()))
                return;
            source.SetResult(std::move(*response));
        });
    }

    // Curl keeps the addresses of t, t.error, the header list and the request body without copying
    // them, so the Transfer must stay where it is, with its request unchanged, until the easy
    // handle is gone; moving the unique_ptr is fine. On false, whatever was created stays in t for
    // its destructor.
    bool Start(Transfer& t) {
        const HttpRequest& q = t.request;
        t.easy = curl_easy_init();
        if (!t.easy)
            return false;
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, q.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // Keeps curl from using signals for time-outs, which would act on the whole process rather
        // than this thread.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty())
            curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutSeconds * 1000));
        if (options.timeoutSeconds > 0)
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(options.timeoutSeconds * 1000));
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.cap));
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_USERAGENT, "zorvane");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        for (const auto& [name, value] : q.headers)
            t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
        t.headers = curl_slist_append(t.headers, "Expect:");  // no 100-continue round trip
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
        if (q.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The explicit size lets a body with zero bytes in it go out whole.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(q.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, q.body.c_str());
        } else if (q.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, q.method.c_str());
            if (!q.body.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(q.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, q.body.c_str());
            }
        }
        return curl_multi_add_handle(multi, e) == CURLM_OK;
    }

    void Run() {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(mutex);
                if (stop)
                    return;
                // Swapping keeps the lock short: transfers are started outside it, so Send never
                // waits for curl. Requests still queued when stop is seen stay there for the
                // destructor to drop.
                incoming.swap(queue);
            }
            for (auto& t : incoming) {
                if (t->abandoned()) {
                    Finish(std::move(t), std::nullopt);
                } else if (Start(*t)) {
                    running.push_back(std::move(t));
                } else {
                    HttpResponse r;
                    r.error = "could not start the transfer";
                    Finish(std::move(t), std::move(r));
                }
            }
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->abandoned()) {
                    curl_multi_remove_handle(multi, (*it)->easy);
                    Finish(std::move(*it), std::nullopt);
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                auto it = std::find_if(running.begin(), running.end(),
                                       [&](const auto& t) { return t->easy == msg->easy_handle; });
                if (it == running.end())
                    continue;
                // Read before the handle is removed, because removal invalidates msg.
                CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi, (*it)->easy);
                HttpResponse r = Outcome(**it, code);
                Finish(std::move(*it), std::move(r));
                running.erase(it);
            }
            // Wakes early for new requests; otherwise looks at the owners every 50 ms.
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
    }
};

HttpClient::HttpClient(Engine& engine, HttpOptions options)
    : worker_(std::make_unique<Worker>(engine, std::move(options))), previous_(current()) {
    current() = this;
}

HttpClient::~HttpClient() {
    // Joins the worker thread first, while the rest of the client still exists.
    worker_.reset();
    if (current() == this)
        current() = previous_;
}

HttpClient* HttpClient::Current() {
    return current();
}

Task<HttpResponse> HttpClient::Send(HttpRequest request,
                                    std::optional<std::weak_ptr<const void>> owner) {
    auto t = std::make_unique<Transfer>();
    // Taken before t moves into the queue, after which the worker may finish and free it at any
    // moment.
    Task<HttpResponse> task = t->source.GetTask();
    if (owner) {
        t->owner = std::move(*owner);
        t->owned = true;
    }
    t->cap = worker_->options.maxAnswerBytes;
    bool valid = (request.method == "GET" || request.method == "POST") && Clean(request.url);
    for (const auto& [name, value] : request.headers)
        valid = valid && Clean(name) && Clean(value) && !name.empty() &&
                name.find(':') == std::string::npos;
    if (!valid) {
        // Refused here rather than letting a stray line break add headers or requests.
        log::Error("http: refusing a malformed " + request.method + " request");
        HttpResponse refused;
        refused.error = "malformed request";
        // Completed directly, without the engine, as Send already runs on the main thread. The
        // caller gets a finished task with the default ConnectionError and status 0, and the
        // request never counts as active.
        t->source.SetResult(std::move(refused));
        return task;
    }
    t->request = std::move(request);
    // Counted before it is queued; otherwise the worker could finish it first and take the
    // unsigned counter below zero.
    worker_->active++;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->queue.push_back(std::move(t));
    }
    // A wake-up sent while the worker is not polling makes its next poll return at once, so a
    // request queued just after the swap is not left waiting.
    curl_multi_wakeup(worker_->multi);
    return task;
}

Task<HttpResponse> HttpClient::Get(std::string url,
                                   std::optional<std::weak_ptr<const void>> owner) {
    HttpRequest r;
    r.url = std::move(url);
    return Send(std::move(r), std::move(owner));
}

// The body is sent as given, without a check that it is JSON.
Task<HttpResponse> HttpClient::PostJson(std::string url, std::string body,
                                        std::optional<std::weak_ptr<const void>> owner) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "application/json");
    return Send(std::move(r), std::move(owner));
}

size_t HttpClient::activeTransfers() const {
    return worker_->active.load();
}

// Works byte by byte, so "a/b c" becomes "a%2Fb%20c" and a two-byte UTF-8 character becomes two
// escapes. Since "/" and "%" are encoded too, pass single parts, not a whole address or text
// already escaped. The unsigned char keeps c >> 4 within 0-15 as an index into hex.
std::string EscapeUrlPart(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace zv::net

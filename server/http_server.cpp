/*
 * Serves HTTP/1.1 with Boost.Asio and Beast on a fixed set of event loops, one thread each. The
 * first loop accepts connections and deals them out in turn; a connection then cycles through
 * reading a header, reading a body, calling the handler and writing its answer, until one side
 * ends it. The handler may answer later and from another thread, as the reply hops back to the
 * connection's own loop. Bind has to succeed before Run, which blocks until Stop has been called
 * and the connections have wound down. ParseRequest puts bytes already in memory through the same
 * limits and refusals, without a socket.
 */
#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace zv::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Fills path and params from the raw target, which stays as received. Splitting comes before
// decoding, so an encoded "&" or "=" stays inside its value. "/a?x=1&&y" gives path "/a" and the
// params x="1" and y="": empty parts are skipped, and a name without "=" gets an empty value.
// Repeated names are kept in order.
void SplitTarget(HttpRequest& r) {
    size_t q = r.target.find('?');
    r.path = UrlDecode(r.target.substr(0, q), false);
    if (q == std::string::npos)
        return;
    std::string query = r.target.substr(q + 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        std::string part = query.substr(at, end - at);
        if (!part.empty()) {
            size_t eq = part.find('=');
            r.params.emplace_back(
                UrlDecode(part.substr(0, eq), true),
                eq == std::string::npos ? "" : UrlDecode(part.substr(eq + 1), true));
        }
        // When no "&" is left, end is query.size(), so this steps one past it and ends the loop.
        at = end + 1;
    }
}

// The answer to a request the parser refused; 0 when the connection simply closes.
int RefusalFor(beast::error_code ec, const HttpOptions& o, std::string& why) {
    if (ec == http::error::body_limit) {
        why = "The request body is larger than " + std::to_string(o.maxBodyBytes) + " bytes.";
        return 413;
    }
    if (ec == http::error::header_limit) {
        why = "The request header is larger than " + std::to_string(o.maxHeaderBytes) + " bytes.";
        return 431;
    }
    // Beast's HTTP errors share one category, so this catches the parse errors not singled out
    // above. An end of stream or a message cut short is the peer leaving, not bad syntax, and
    // falls through to 0, as do socket errors and timeouts, which belong to other categories.
    if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
        why = "The request is not well-formed HTTP/1.1.";
        return 400;
    }
    return 0;
}

void Limit(http::request_parser<http::string_body>& parser, const HttpOptions& o) {
    // Beast takes the header limit as 32 bits; without the clamp a setting of 2^32 + 1 would wrap
    // round to 1.
    parser.header_limit(uint32_t(std::min<size_t>(o.maxHeaderBytes, UINT32_MAX)));
    parser.body_limit(uint64_t(o.maxBodyBytes));
}

// Also used for refused requests: method and target are filled only once the header is complete,
// so a request that failed earlier comes back empty. The body is left for the caller to move out.
HttpRequest FromParser(http::request_parser<http::string_body>& parser) {
    HttpRequest req;
    if (parser.is_header_done()) {
        req.method = std::string(parser.get().method_string());
        req.target = std::string(parser.get().target());
        SplitTarget(req);
    }
    return req;
}

// Nothing is escaped here, so the text must hold no quotes, backslashes or control characters. The
// callers pass fixed sentences with at most a number in them.
std::string MessageBody(const std::string& ascii) {
    return "{\"message\":\"" + ascii + "\"}";
}

// Stands in for whatever the handler threw; the exception's own text does not reach the client.
HttpResponse Failure() {
    HttpResponse out;
    out.status = 500;
    out.body = MessageBody("The level service failed; please try again later.");
    return out;
}

}  // namespace

// Tells a parameter that is absent from one that is present but empty; Param returns "" for both.
bool HttpRequest::HasParam(const std::string& name) const {
    for (const auto& [k, v] : params)
        if (k == name)
            return true;
    return false;
}

// The first of several parameters with the same name wins.
std::string HttpRequest::Param(const std::string& name) const {
    for (const auto& [k, v] : params)
        if (k == name)
            return v;
    return "";
}

// Sets status and why only when it returns nullopt. Bytes after the first complete request are
// ignored.
std::optional<HttpRequest> ParseRequest(std::string_view bytes, const HttpOptions& options,
                                        int& status, std::string& why) {
    http::request_parser<http::string_body> parser;
    Limit(parser, options);
    // Lets one put go on from the header into the body instead of stopping between them.
    parser.eager(true);
    beast::error_code ec;
    size_t at = 0;
    while (!ec && !parser.is_done() && at < bytes.size()) {
        at += parser.put(asio::buffer(bytes.data() + at, bytes.size() - at), ec);
        if (ec == http::error::need_more)
            break;
    }
    // The input ran out while the parser still wanted more. RefusalFor gives 0 for this, which
    // suits a socket that can just be closed; here the caller needs a status, so it becomes 400
    // below.
    if (!ec && !parser.is_done())
        ec = http::error::partial_message;
    if (ec) {
        status = RefusalFor(ec, options, why);
        if (status == 0) {
            status = 400;
            why = "The request ends early.";
        }
        return std::nullopt;
    }
    HttpRequest req = FromParser(parser);
    req.body = std::move(parser.get().body());
    return req;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". "+" turns into a space only when
// query is set: "a+b%21" gives "a b!" with it and "a+b!" without.
std::string UrlDecode(const std::string& text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        unsigned char byte = 0;
        // Both characters after "%" must be hex digits: from_chars stops early on "%4g", the
        // pointers differ, and the "%" is kept as plain text. The size test keeps a "%" near the
        // end from reading past the string.
        if (c == '%' && i + 2 < text.size() &&
            std::from_chars(&text[i + 1], &text[i + 3], byte, 16).ptr == &text[i + 3]) {
            out += char(byte);
            i += 2;
            continue;
        }
        out += (query && c == '+') ? ' ' : c;
    }
    return out;
}

class Session;

// One event loop per thread, each connection kept on one of them from accept to close: its
// handlers never move between threads, and an answer given from elsewhere wakes just the
// thread that owns the connection.
struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
    using Work = asio::executor_work_guard<asio::io_context::executor_type>;
    HttpOptions options;
    HttpHandler handler;
    HttpLogger logger;
    // Declared before the acceptor and the timer, which run on the first loop and so must be
    // destroyed before it. Held by pointer because an io_context cannot be moved.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<Work> keepRunning;  // until Stop, also for loops without a connection
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    size_t nextLoop = 0;  // on the first loop's thread
    std::atomic<bool> stopped{false};
    // Raised in Accept and lowered by ~Session, so a closed session that a reply still holds goes
    // on counting towards maxConnections.
    std::atomic<size_t> connections{0};
    std::mutex mutex;
    // Guarded by mutex, since sessions on different loops add and remove themselves. The weak
    // pointers let CloseAll reach sessions without keeping them alive.
    std::map<Session*, std::weak_ptr<Session>> sessions;

    Impl(HttpOptions o, HttpHandler h, HttpLogger l)
        : options(std::move(o)),
          handler(std::move(h)),
          logger(std::move(l)),
          loops(MakeLoops(options.threads)),
          acceptor(*loops.front()),
          retry(*loops.front()) {
        for (auto& loop : loops)
            keepRunning.push_back(asio::make_work_guard(*loop));
    }

    static std::vector<std::unique_ptr<asio::io_context>> MakeLoops(int threads) {
        std::vector<std::unique_ptr<asio::io_context>> out;
        // At least one loop even for zero or negative threads, as the acceptor needs
        // loops.front(). The hint of 1 tells Asio that a single thread runs each loop.
        for (int i = 0; i < std::max(1, threads); ++i)
            out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }

    void Accept();
    void CloseAll();
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket)
        : server_(std::move(server)), stream_(std::move(socket)) {
        // The peer may already be gone, in which case the address stays empty rather than
        // throwing.
        beast::error_code ec;
        auto peer = stream_.socket().remote_endpoint(ec);
        if (!ec)
            remote_ = peer.address().to_string();
    }
    ~Session() { --server_->connections; }

    // Separate from the constructor because weak_from_this works only once a shared_ptr owns the
    // session. Accept calls this on the first loop's thread, so the dispatch moves the reading to
    // the session's own.
    void Start() {
        {
            std::lock_guard lock(server_->mutex);
            server_->sessions[this] = weak_from_this();
        }
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

    // On the session's strand: closes now when waiting for a request, else after the answer.
    void Shut() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            // Set even while busy: Write then drops keep-alive, and if the answer is already on
            // its way, the next Read sees the flag and closes.
            self->closing_ = true;
            if (!self->busy_)
                self->Close();
        });
    }

  private:
    void Read() {
        if (closing_ || server_->stopped)
            return Close();
        busy_ = false;
        // A parser handles one message only, so each request gets a new one. buffer_ is kept, as
        // it may already hold the start of the next request.
        parser_.emplace();
        Limit(*parser_, server_->options);
        // Our own timer rather than the stream's, which would close the socket before the
        // client hears why.
        stream_.expires_never();
        timedOut_ = false;
        // One deadline spans the quiet wait for a request, its header and its body.
        deadline_.expires_after(server_->options.requestDeadline);
        // The weak pointer keeps a pending timer from holding a finished session alive.
        deadline_.async_wait([weak = weak_from_this()](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self)
                return;
            self->timedOut_ = true;
            beast::error_code ignored;
            // Makes the pending read finish with an error, which OnRead turns into a timeout
            // because timedOut_ is set.
            self->stream_.socket().cancel(ignored);
        });
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
    }

    // The header is read apart from the body so that a client waiting for "100 Continue" gets it
    // before sending the rest. Header errors go to OnRead, which decides on refusals for both
    // stages.
    void OnHeader(beast::error_code ec) {
        if (ec)
            return OnRead(ec);
        started_ = Clock::now();
        auto& h = parser_->get();
        auto expect = h.find(http::field::expect);
        if (expect != h.end() && beast::iequals(expect->value(), "100-continue") &&
            !parser_->is_done()) {
            // A member, not a local, because the message must outlive the asynchronous write.
            continue_ = {http::status::continue_, 11};
            http::async_write(stream_, continue_,
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                  if (ec)
                                      return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        // From here until the next Read, Shut leaves the closing to the end of the answer.
        busy_ = true;
        deadline_.cancel();
        // A read that completed although the timer fired still counts as a good request.
        if (timedOut_ && ec)
            ec = beast::error::timeout;
        HttpRequest req = FromParser(*parser_);
        req.remoteAddr = remote_;
        if (ec) {
            const HttpOptions& o = server_->options;
            std::string why;
            int status = RefusalFor(ec, o, why);
            // A kept connection that simply stays quiet is closed without a word.
            if (ec == beast::error::timeout && (parser_->got_some() || buffer_.size() > 0)) {
                status = 408;
                why = "The request did not arrive whole within " +
                      std::to_string(o.requestDeadline.count()) + " ms.";
            }
            if (status == 0)
                return Close();
            HttpResponse out;
            out.status = status;
            out.body = MessageBody(why);
            // Not kept alive: after a refused request there is no telling where the next one would
            // start in the stream.
            return Write(std::move(req), std::move(out), false);
        }
        auto& message = parser_->get();
        req.body = std::move(message.body());
        request_ = std::move(req);
        const bool keepAlive = message.keep_alive();
        // Answer moves the number on again, so the first request is 1 and the second 3. A late
        // answer to request 1 then finds 2 or 3 and is dropped.
        const uint64_t number = ++answering_;
        // Until the answer is given the connection's loop keeps running (tracked work);
        // copies of the reply may outlive it, so the first answer releases it.
        struct Pending {
            std::atomic<bool> given{false};
            std::optional<asio::any_io_executor> work;
        };
        auto pending = std::make_shared<Pending>();
        pending->work.emplace(
            asio::prefer(stream_.get_executor(), asio::execution::outstanding_work.tracked));
        HttpReply reply(
            [self = shared_from_this(), number, keepAlive, pending](HttpReply::Make make) {
                // Copies of the reply share pending and may be called from several threads; the
                // exchange lets exactly one through.
                if (pending->given.exchange(true))
                    return;
                asio::dispatch(self->stream_.get_executor(),
                               [self, number, keepAlive, make = std::move(make)] {
                                   HttpResponse out;
                                   try {
                                       out = make();
                                   } catch (...) {
                                       out = Failure();
                                   }
                                   self->Answer(number, std::move(out), keepAlive);
                               });
                // Released only after the answer is queued; the other way round, a stopping loop
                // could run out of work and end before the answer reached it.
                pending->work.reset();
            });
        try {
            server_->handler(request_, reply);
        } catch (...) {
            // Already on the session's loop, so no dispatch is needed. If the handler replied on
            // this thread before it threw, that answer has moved the number on and this one is
            // ignored.
            Answer(number, Failure(), keepAlive);
        }
    }

    // On the session's strand; only the first answer to the request being handled counts.
    void Answer(uint64_t number, HttpResponse out, bool keepAlive) {
        if (number != answering_ || closed_)
            return;
        ++answering_;
        Write(std::move(request_), std::move(out), keepAlive);
    }

    void Write(HttpRequest req, HttpResponse out, bool keepAlive) {
        // Decided as late as possible, so a stop that came while the handler worked still ends the
        // connection and the client is told so in the header.
        keep_ = keepAlive && !closing_ && !server_->stopped;
        response_ = {};
        response_.version(11);
        response_.result(unsigned(out.status));
        response_.set(http::field::content_type, out.contentType);
        for (const auto& [k, v] : out.headers)
            response_.set(k, v);
        response_.keep_alive(keep_);
        if (server_->logger) {
            try {
                // Runs before the body is moved out, so the logger sees the whole answer. It is
                // called on the connection's loop, hence possibly from several threads at once;
                // what it throws is dropped so that the answer still goes out.
                server_->logger(req, out, Clock::now() - started_);
            } catch (...) {
            }
        }
        response_.body() = std::move(out.body);
        // Needs the final body, from which it sets the length header.
        response_.prepare_payload();
        stream_.expires_after(server_->options.writeDeadline);
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec || !self->keep_)
                                  return self->Close();
                              self->Read();
                          });
    }

    // May be reached more than once, for instance from Shut and then from a read that fails
    // because of it; only the first call acts.
    void Close() {
        if (closed_)
            return;
        closed_ = true;
        deadline_.cancel();
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
        std::lock_guard lock(server_->mutex);
        server_->sessions.erase(this);
    }

    // Keeps the loops alive for as long as a session exists. It comes first so that the stream and
    // timer below, which use a loop, are destroyed before it is let go.
    std::shared_ptr<HttpServer::Impl> server_;
    beast::tcp_stream stream_;
    asio::steady_timer deadline_{stream_.get_executor()};
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::empty_body> continue_;
    http::response<http::string_body> response_;
    std::string remote_;
    HttpRequest request_;     // the one being handled, until it is answered
    uint64_t answering_ = 0;  // its number; moves on once it is answered
    Clock::time_point started_ = Clock::now();
    // Plain bools suffice because, after Start, they are touched only on the session's own loop.
    bool busy_ = false, closing_ = false, closed_ = false, keep_ = false, timedOut_ = false;
};

void HttpServer::Impl::Accept() {
    // The loop is picked before the connection arrives, as the socket is created on it. With three
    // loops the turns go 0, 1, 2, 0.
    asio::io_context& loop = *loops[nextLoop++ % loops.size()];
    acceptor.async_accept(
        loop.get_executor(), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
            if (ec) {
                if (!self->acceptor.is_open() || self->stopped)
                    return;
                // Out of descriptors, most likely: try again shortly rather than spin.
                self->retry.expires_after(std::chrono::milliseconds(50));
                // The error is ignored on purpose: if CloseAll cancelled the wait, Accept fails on
                // the closed acceptor and the chain ends there.
                self->retry.async_wait([self](beast::error_code) { self->Accept(); });
                return;
            }
            // Over the limit, the socket is closed without an HTTP answer. Only the first loop
            // raises the count, so two accepts cannot both take the last place.
            if (self->connections >= self->options.maxConnections) {
                beast::error_code ignored;
                s.close(ignored);
            } else {
                ++self->connections;
                std::make_shared<Session>(self, std::move(s))->Start();
            }
            self->Accept();
        });
}

void HttpServer::Impl::CloseAll() {
    beast::error_code ec;
    acceptor.close(ec);
    retry.cancel();
    // Collected under the lock but shut after it: for a session on this same loop, Shut runs at
    // once and Close takes the mutex again, which would deadlock here.
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(mutex);
        for (auto& [p, weak] : sessions)
            if (auto s = weak.lock())
                open.push_back(std::move(s));
    }
    for (auto& s : open)
        s->Shut();
    // Each loop ends once its connections are closed and its answers have gone out.
    for (Work& w : keepRunning)
        w.reset();
}

HttpServer::HttpServer(HttpOptions options, HttpHandler handler, HttpLogger logger)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler), std::move(logger))) {}

HttpServer::~HttpServer() {
    Stop();
}

// Tries only the first address the host resolves to. Port 0 lets the system choose, and the port
// really bound is returned. On failure the acceptor is closed again, so Run would return at once.
int HttpServer::Bind(const std::string& host, int port) {
    Impl& m = *impl_;
    try {
        tcp::resolver resolver(*m.loops.front());
        auto endpoints = resolver.resolve(host, std::to_string(port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service);
        if (endpoints.empty())
            throw std::runtime_error("no address");
        tcp::endpoint ep = endpoints.begin()->endpoint();
        m.acceptor.open(ep.protocol());
        m.acceptor.set_option(asio::socket_base::reuse_address(true));
        m.acceptor.bind(ep);
        m.acceptor.listen(asio::socket_base::max_listen_connections);
        return m.acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        beast::error_code ec;
        m.acceptor.close(ec);
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 e.what());
    }
}

// The calling thread runs the first loop, so threads = 4 starts three more. Returns immediately if
// Stop came first or Bind did not succeed.
void HttpServer::Run() {
    Impl& m = *impl_;
    if (m.stopped || !m.acceptor.is_open())
        return;
    m.Accept();
    std::vector<std::thread> more;
    for (size_t i = 1; i < m.loops.size(); ++i)
        more.emplace_back([&m, i] { m.loops[i]->run(); });
    m.loops.front()->run();
    for (auto& t : more)
        t.join();
}

// Only posts the shutdown and returns without waiting for it; Run returning is the sign that the
// loops have ended. Later calls do nothing.
void HttpServer::Stop() {
    Impl& m = *impl_;
    if (m.stopped.exchange(true))
        return;
    // A raw pointer: a shared one would keep the server alive through its own queue when Run
    // never comes to drain it.
    asio::post(*m.loops.front(), [self = impl_.get()] { self->CloseAll(); });
}

}  // namespace zv::server

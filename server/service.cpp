/*
 * Answers the level service's HTTP requests: it maps method and path to a route, limits writes by
 * address, checks the input, calls the store and turns the outcome into JSON, HTML, audio or
 * metrics text. Most handlers fill a response that is sent as soon as they return; a score that
 * parses is answered later, when the store calls back. An exception that leaves a handler is
 * logged and answered with 500. The port must be bound before the server runs, and stopping ends
 * the server before joining the thread that Start made.
 */
#include "server/service.h"

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/net/json_record.h"
#include "server/http_server.h"
#include "server/page.h"
#include "server/picks.h"

namespace zv::server {
namespace {

constexpr const char* kJson = "application/json";

// Never throws: text that is not UTF-8 (a path quoting raw bytes) is replaced, not fatal.
std::string Message(const std::string& text) {
    json::Json j = json::Json::object();
    j["message"] = text;
    return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Sets status, type and body but leaves the headers, which Failed clears for itself.
void Fail(HttpResponse& res, int status, const std::string& text) {
    res.status = status;
    res.contentType = kJson;
    res.body = Message(text);
}

// Leaves the status alone, so a caller can set 400 or 403 first and still send a JSON record.
void SetJson(HttpResponse& res, std::string body) {
    res.contentType = kJson;
    res.body = std::move(body);
}

// Adds "userSecret" to an answer's JSON object.
std::string WithSecret(std::string body, const std::string& secret) {
    // An empty secret means there is nothing to add. Otherwise {"a":1} becomes
    // {"a":1,"userSecret":"..."}, and {} gets no comma. The secret is inserted as it is, so it
    // must be text that JSON need not escape; callers pass one made by NewVerificationId.
    if (secret.empty() || body.size() < 2 || body.back() != '}')
        return body;
    body.pop_back();
    if (body.size() > 1)
        body += ',';
    return body + "\"userSecret\":\"" + secret + "\"}";
}

// With no slash and no leading dot, a name can only mean an entry directly inside the audio
// folder, never "..".
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// A token bucket per address for writes; idle full buckets are swept when the map grows,
// so a flood of addresses cannot grow it without bound.
class WriteLimiter {
  public:
    explicit WriteLimiter(int perMinute) : perMinute_(perMinute) {}

    bool Admit(const std::string& address, int64_t now) {
        // A limit of zero or less turns the limiter off.
        if (perMinute_ <= 0)
            return true;
        std::lock_guard lock(mutex_);
        // A new address starts with a full bucket; for a known one try_emplace changes nothing and
        // returns the existing entry.
        auto [it, fresh] = buckets_.try_emplace(address, Bucket{double(perMinute_), now});
        Bucket& b = it->second;
        // Refills by the time passed, up to the limit: at 30 a minute, 10 seconds give back 5
        // tokens. Fractions are kept, so frequent calls lose nothing, not even refused ones, which
        // move the time forward too.
        b.tokens = std::min(double(perMinute_), b.tokens + double(now - b.at) * perMinute_ / 60.0);
        b.at = now;
        if (b.tokens < 1)
            return false;
        b.tokens -= 1;
        if (buckets_.size() >= sweepAt_) {
            // After 60 seconds a bucket would be full again, so dropping it gives the address
            // nothing that a new bucket would not. The entry just used has the current time and
            // stays.
            std::erase_if(buckets_, [&](const auto& e) { return now - e.second.at >= 60; });
            // Waiting until the survivors have doubled keeps sweeps rare: with 5000 left, the next
            // one comes at 10000.
            sweepAt_ = std::max<size_t>(4096, buckets_.size() * 2);
        }
        return true;
    }

  private:
    struct Bucket {
        double tokens;
        int64_t at;
    };
    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t sweepAt_ = 4096;
};

// Request counts by route and status, and latency histograms by route, for /metrics.
class Metrics {
  public:
    // The buckets are cumulative, as Prometheus expects: a request of 0.003 s counts in the 0.005
    // bucket and in each larger one. One slower than 5 s appears only in the total count.
    void Record(const std::string& route, int status, double seconds) {
        std::lock_guard lock(mutex_);
        Route& r = routes_[route];
        ++r.byStatus[status];
        for (size_t i = 0; i < kBounds.size(); ++i)
            if (seconds <= kBounds[i])
                ++r.buckets[i];
        r.sum += seconds;
        ++r.count;
    }

    std::string Text() {
        // Held for the whole text, so that a route's buckets, sum and count belong to the same
        // moment.
        std::lock_guard lock(mutex_);
        std::string out =
            "# HELP zorvane_levels_requests_total Requests answered, by route and status.\n"
            "# TYPE zorvane_levels_requests_total counter\n";
        char buf[64];
        for (const auto& [route, r] : routes_)
            for (const auto& [status, n] : r.byStatus)
                out += "zorvane_levels_requests_total{route=\"" + route + "\",code=\"" +
                       std::to_string(status) + "\"} " + std::to_string(n) + "\n";
        out +=
            "# HELP zorvane_levels_request_seconds Time from a request's header to its answer.\n"
            "# TYPE zorvane_levels_request_seconds histogram\n";
        for (const auto& [route, r] : routes_) {
            std::string label = "route=\"" + route + "\"";
            for (size_t i = 0; i < kBounds.size(); ++i) {
                std::snprintf(buf, sizeof buf, "%g", kBounds[i]);
                out += "zorvane_levels_request_seconds_bucket{" + label + ",le=\"" + buf + "\"} " +
                       std::to_string(r.buckets[i]) + "\n";
            }
            // The +Inf bucket must equal the count, so it is written from the count and not
            // stored.
            out += "zorvane_levels_request_seconds_bucket{" + label + ",le=\"+Inf\"} " +
                   std::to_string(r.count) + "\n";
            std::snprintf(buf, sizeof buf, "%.9g", r.sum);
            out += "zorvane_levels_request_seconds_sum{" + label + "} " + buf + "\n";
            out += "zorvane_levels_request_seconds_count{" + label + "} " +
                   std::to_string(r.count) + "\n";
        }
        return out;
    }

  private:
    // Upper bounds in seconds, in rising order. The arrays in Route take their size from this one,
    // so a new bound needs only the type's 12 changed with it.
    static constexpr std::array<double, 12> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                       0.05,   0.1,   0.25,   0.5,   1,    5};
    struct Route {
        std::map<int, uint64_t> byStatus;
        std::array<uint64_t, kBounds.size()> buckets{};
        double sum = 0;
        uint64_t count = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
};

// A new route needs a rule in RouteOf, a name in RouteName and a case in Dispatch, where it must
// also join the `write` test if it changes the store.
enum class Route {
    Publish,
    Read,
    Play,
    Recent,
    Popular,
    Score,
    Config,
    Picks,
    Audio,
    Page,
    Health,
    MetricsText,
    None
};

// The route of a decoded path; the bucket's object names arrive decoded, so
// "caches%2Fpicks.json" is "caches/picks.json". `object` receives an audio file's name.
Route RouteOf(const std::string& method, const std::string& path, std::string* object = nullptr) {
    bool get = method == "GET", post = method == "POST";
    if (post && path == "/publishV2")
        return Route::Publish;
    if (post && path == "/play")
        return Route::Play;
    if (post && path == "/submitScore")
        return Route::Score;
    // From here on only GET counts; another method, or a POST to another path, has no route.
    if (!get)
        return Route::None;
    static const std::map<std::string, Route> plain = {
        {"/read", Route::Read},          {"/recent", Route::Recent}, {"/popular", Route::Popular},
        {"/config", Route::Config},      {"/", Route::Page},         {"/healthz", Route::Health},
        {"/metrics", Route::MetricsText}};
    if (auto it = plain.find(path); it != plain.end())
        return it->second;
    // Both prefixes are cut so that the slash before the object name stays:
    // "/storage/o/audio/a.mp3" without its first 10 characters and "/o/audio/a.mp3" without its
    // first 2 both give "/audio/a.mp3".
    std::string rest = path.rfind("/storage/o/", 0) == 0 ? path.substr(10)
                       : path.rfind("/o/", 0) == 0       ? path.substr(2)
                                                         : "";
    if (rest == "/caches/picks.json")
        return Route::Picks;
    // 7 is the length of "/audio/". A further slash means no route, while an empty name still
    // matches and is refused by Audio.
    if (rest.rfind("/audio/", 0) == 0 && rest.find('/', 7) == std::string::npos) {
        if (object)
            *object = rest.substr(7);
        return Route::Audio;
    }
    return Route::None;
}

// Fixed names for the metrics: all audio files share one label and unknown paths become "other",
// so clients cannot add labels by asking for new paths.
const char* RouteName(Route r) {
    switch (r) {
        case Route::Publish:
            return "/publishV2";
        case Route::Read:
            return "/read";
        case Route::Play:
            return "/play";
        case Route::Recent:
            return "/recent";
        case Route::Popular:
            return "/popular";
        case Route::Score:
            return "/submitScore";
        case Route::Config:
            return "/config";
        case Route::Picks:
            return "/o/caches/picks.json";
        case Route::Audio:
            return "/o/audio";
        case Route::Page:
            return "/";
        case Route::Health:
            return "/healthz";
        case Route::MetricsText:
            return "/metrics";
        case Route::None:
            break;
    }
    return "other";
}

}  // namespace

// The state behind LevelService. The server's callbacks hold a pointer to it, so it must not move,
// and the store is only referenced and must outlive it.
struct LevelService::Impl {
    // Must stay above `writes`, which is built from it: members are initialised in the order of
    // their declaration.
    ServiceOptions options;
    LevelStore& store;
    WriteLimiter writes;
    Metrics metrics;
    std::unique_ptr<HttpServer> http;
    int port = -1;
    // Holds a thread only after Start; a direct call of Run uses the caller's.
    std::thread runner;

    Impl(ServiceOptions o, LevelStore& s)
        : options(std::move(o)), store(s), writes(options.writesPerMinute) {
        // A clock given by the caller is kept. The default is the system's time in whole seconds
        // since 1970, the unit that the limiter and the trending window count in.
        if (!options.clock) {
            options.clock = [] {
                using namespace std::chrono;
                return int64_t(
                    duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
            };
        }
        HttpOptions h;
        h.maxBodyBytes = options.maxBodyBytes;
        // Zero or negative settings are raised to one thread here and to a deadline of one
        // millisecond below.
        h.threads = std::max(1, options.threads);
        h.requestDeadline = std::chrono::milliseconds(std::max(1, options.requestDeadlineMs));
        http = std::make_unique<HttpServer>(
            h, [this](const HttpRequest& req, const HttpReply& reply) { Handle(req, reply); },
            [this](const HttpRequest& req, const HttpResponse& res,
                   std::chrono::steady_clock::duration took) { Log(req, res, took); });
    }

    int64_t Now() const { return options.clock(); }

    void Log(const HttpRequest& req, const HttpResponse& res,
             std::chrono::steady_clock::duration took) {
        // Works the route out again from the request, so that answers which never reached Dispatch
        // are counted too.
        metrics.Record(RouteName(RouteOf(req.method, req.path)), res.status,
                       std::chrono::duration<double>(took).count());
        // Of the query only `file` is logged; other parameters leave no trace in the line.
        std::string target = req.path;
        if (req.HasParam("file"))
            target += "?file=" + req.Param("file");
        // The decoded path can hold line breaks, so client text is escaped to keep each request on
        // one log line. An empty method is shown as "-" to keep the columns in place.
        log::Info("levels: " + req.remoteAddr + " " +
                  Printable(req.method.empty() ? "-" : req.method) + " " + Printable(target) + " " +
                  std::to_string(res.status) + " " + std::to_string(res.body.size()) + "B");
    }

    // A store that fails answers 500 and logs why; nothing is half-written because every
    // write is one transaction.
    void Handle(const HttpRequest& req, const HttpReply& reply) {
        HttpResponse res;
        try {
            // True means that the score callback owns the reply; sending one here as well would
            // answer twice.
            if (Dispatch(req, res, reply))
                return;  // answered once its write is committed
        } catch (const std::exception& e) {
            Failed(req, e, res);
        }
        reply(std::move(res));
    }

    // Shared by Handle and the later score answer. The cause goes to the log only, and the client
    // gets a fixed text.
    static void Failed(const HttpRequest& req, const std::exception& e, HttpResponse& res) {
        log::Error("levels: " + Printable(req.method + " " + req.path) +
                   " failed: " + Printable(e.what()));
        // A handler may have set headers for an answer that is no longer sent.
        res.headers.clear();
        Fail(res, 500, "The level service failed; please try again later.");
    }

    // True when the answer goes through `reply` later; else it is `res`, now.
    bool Dispatch(const HttpRequest& req, HttpResponse& res, const HttpReply& reply) {
        std::string object;
        Route route = RouteOf(req.method, req.path, &object);
        // Only these three routes use up an address's tokens. The limiter is asked before the body
        // is parsed, so a refused request costs no song decoding and no database work.
        bool write = route == Route::Publish || route == Route::Play || route == Route::Score;
        if (write && !writes.Admit(req.remoteAddr, Now())) {
            Fail(res, 429, "Too many writes from this address; please wait a minute.");
            return false;
        }
        switch (route) {
            case Route::Score:
                return Score(req, res, reply);
            case Route::Publish:
                Publish(req, res);
                break;
            case Route::Read:
                Read(req, res);
                break;
            case Route::Play:
                Play(req, res);
                break;
            case Route::Recent:
                List(req, res, false);
                break;
            case Route::Popular:
                List(req, res, true);
                break;
            case Route::Config:
                RemoteSettings(req, res);
                break;
            case Route::Picks:
                Picks(req, res);
                break;
            case Route::Audio:
                Audio(object, res);
                break;
            case Route::Page:
                Page(req, res);
                break;
            case Route::Health:
                Health(res);
                break;
            case Route::MetricsText:
                res.contentType = "text/plain; version=0.0.4; charset=utf-8";
                res.body = metrics.Text();
                break;
            case Route::None:
                Fail(res, 404, "Nothing here: " + req.method + " " + req.path);
                break;
        }
        return false;
    }

    // Catches for itself, so that a failing store gives 503 here and not the 500 of Handle.
    void Health(HttpResponse& res) {
        try {
            store.Check();
            SetJson(res, Message("ok"));
        } catch (const std::exception& e) {
            log::Error("levels: health check: " + Printable(e.what()));
            Fail(res, 503, "The database cannot be reached.");
        }
    }

    // Prepares a claim on a user name. The store receives only hashes: one of a newly made secret
    // and, if the client sent a secret, one of that. The new secret stays in `fresh`, and callers
    // send it out only when the store reports that the name was claimed. An empty name claims
    // nothing and leaves `fresh` as it was.
    NameClaim Claim(const std::string& name, const std::string& secret, std::string& fresh) {
        NameClaim c;
        c.name = name;
        if (name.empty())
            return c;
        fresh = NewVerificationId();
        c.freshHash = HashVerificationId(fresh);
        if (!secret.empty())
            c.presentedHash = HashVerificationId(secret);
        return c;
    }

    void Publish(const HttpRequest& req, HttpResponse& res) {
        LevelInfo level;
        PublishResponse answer;
        int64_t notes = 0;
        std::string secret;
        // The song's note count comes back with the record and sets the score ceiling passed to
        // the store.
        std::string e = ParsePublish(req.body, options.limits, level, &notes);
        if (e.empty())
            e = ReadUserSecret(req.body, secret);
        if (!e.empty()) {
            answer.message = e;
            res.status = 400;
            return SetJson(res, ToJson(answer));
        }
        // Copied before the record's own field is cleared below, because the store needs its hash
        // and an update sends it back.
        std::string presented = level.verificationId;
        std::string fresh = NewVerificationId();
        int64_t now = Now();
        // The token never travels back out in a record: it is the owner's alone.
        level.verificationId.clear();
        // These fields are the server's to set: a body that says playCount 500 still goes to the
        // store with 0.
        level.published = true;
        level.publishedAt = SortableUtc(now);
        level.playCount = 0;
        // No token gives an empty hash, not the hash of an empty text, so the store can tell that
        // none was presented.
        std::string presentedHash = presented.empty() ? "" : HashVerificationId(presented);
        std::string freshSecret;
        NameClaim creator = Claim(level.creator, secret, freshSecret);
        PublishResult result = store.Publish(level, HashVerificationId(fresh), presentedHash,
                                             creator, ScoreCeiling(notes), now);
        switch (result.outcome) {
            case PublishOutcome::Created:
                answer.message = "Level " + level.id + " published.";
                // The new token is sent in plain text here, while the store was given only its
                // hash; the owner needs it for later updates.
                answer.verificationId = fresh;
                break;
            case PublishOutcome::Replaced:
                answer.message = "Level " + level.id + " updated.";
                // An update keeps the token that the client presented, and the fresh one is
                // dropped.
                answer.verificationId = presented;
                break;
            case PublishOutcome::Refused:
                answer.message = "Level " + level.id +
                                 " is already published and this verificationId does not own it.";
                res.status = 403;
                break;
            case PublishOutcome::NameTaken:
                answer.message = "The name " + level.creator + kNameTakenTail;
                res.status = 403;
                break;
        }
        SetJson(res, WithSecret(ToJson(answer), result.nameClaimed ? freshSecret : ""));
    }

    // The id of ?file=, or an answer saying what is wrong with it.
    std::optional<std::string> FileParam(const HttpRequest& req, HttpResponse& res) {
        // An empty result means that `res` already holds the error, so callers simply return.
        if (!req.HasParam("file")) {
            Fail(res, 400, "The file parameter (a level id) is missing.");
            return std::nullopt;
        }
        std::string id = req.Param("file");
        if (std::string e = CheckLevelId(id); !e.empty()) {
            Fail(res, 400, e);
            return std::nullopt;
        }
        return id;
    }

    // Sends the record as the store returns it, without clearing the song as the web page does.
    void Read(const HttpRequest& req, HttpResponse& res) {
        auto id = FileParam(req, res);
        if (!id)
            return;
        std::optional<LevelInfo> level = store.Read(*id);
        if (!level)
            return Fail(res, 404, "No level with id " + *id + ".");
        SetJson(res, ToJson(*level));
    }

    void Play(const HttpRequest& req, HttpResponse& res) {
        auto id = FileParam(req, res);
        if (!id)
            return;
        // The address and the window go to the store, which decides whether this play counts.
        switch (store.CountPlay(*id, req.remoteAddr, options.playWindowSeconds, Now())) {
            case PlayOutcome::Counted:
                return SetJson(res, Message("Play counted."));
            case PlayOutcome::UnknownLevel:
                return Fail(res, 404, "No level with id " + *id + ".");
            case PlayOutcome::TooSoon:
                return Fail(res, 429,
                            "A play of " + *id + " from this address was counted moments ago.");
        }
    }

    // ?page=N (0-based); the game asks for the first page only.
    std::optional<int> PageParam(const HttpRequest& req, HttpResponse& res) {
        if (!req.HasParam("page"))
            return 0;
        const std::string p = req.Param("page");
        // Six digits at most keep std::stoi within range, the highest page being 999999. Signs,
        // spaces and decimals are refused, so "-1" and "1.5" both give 400.
        bool ok = !p.empty() && p.size() <= 6;
        for (char c : p)
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            Fail(res, 400, "page is a whole number from 0.");
            return std::nullopt;
        }
        return std::stoi(p);
    }

    std::vector<LevelInfo> Trending(int page) {
        // The start of the window in seconds: 7 days reach back 604800. Widening before the
        // multiplication keeps it out of int arithmetic.
        int64_t since = Now() - int64_t(options.trendingDays) * 86400;
        // The offset is counted in levels: page 2 with 20 a page skips the first 40.
        return store.Popular(since, page * options.pageSize, options.pageSize);
    }

    void List(const HttpRequest& req, HttpResponse& res, bool popular) {
        auto page = PageParam(req, res);
        if (!page)
            return;
        UserLevelsResponse answer;
        answer.levelInfos =
            popular ? Trending(*page) : store.Recent(*page * options.pageSize, options.pageSize);
        SetJson(res, ToJson(answer));
    }

    // A score is answered through `reply` once its write is committed, holding no request
    // thread meanwhile; a body that does not parse is answered now (false).
    bool Score(const HttpRequest& req, HttpResponse& res, const HttpReply& reply) {
        ScoreInfo score;
        std::string secret, fresh;
        if (std::string e = ParseScore(req.body, score, &secret); !e.empty()) {
            Fail(res, 400, e);
            return false;
        }
        // Stays empty for a level that is not built in, which leaves it to the store to know the
        // id.
        std::optional<int64_t> builtIn;
        if (auto it = options.builtInLevels.find(score.levelId); it != options.builtInLevels.end())
            builtIn = it->second;
        NameClaim claim = Claim(score.username, secret, fresh);
        // The callback may run after this function has returned, so it takes its own copies of the
        // score, the fresh secret and the reply.
        store.SubmitScore(
            score, claim, builtIn, Now(),
            [this, &req, reply, score, fresh](ScoreResult r, std::exception_ptr error) {
                // The board is read on the connection's thread, so the writes wait for no read.
                reply.Later([this, &req, score, fresh, r = std::move(r), error]() mutable {
                    HttpResponse out;
                    // This runs outside the try block in Handle, so it needs its own to turn a
                    // failure into a logged 500.
                    try {
                        if (error)
                            std::rethrow_exception(error);
                        // Only a stored score needs the board, so refused ones cost no read.
                        if (r.status == ScoreResult::Stored)
                            r.board = store.Board(score.levelId);
                        ScoreAnswer(score, fresh, r, out);
                    } catch (const std::exception& e) {
                        Failed(req, e, out);
                    }
                    return out;
                });
            });
        return true;
    }

    static void ScoreAnswer(const ScoreInfo& score, const std::string& fresh, const ScoreResult& r,
                            HttpResponse& res) {
        // The fresh secret goes out only when this score claimed the name. For a name that was
        // already held it is dropped, and the player keeps the old one.
        switch (r.status) {
            case ScoreResult::Stored:
                return SetJson(res, WithSecret(ToJson(r.board), r.nameClaimed ? fresh : ""));
            case ScoreResult::UnknownLevel:
                return Fail(res, 404, "No level with id " + score.levelId + " takes scores here.");
            case ScoreResult::TooHigh:
                return Fail(res, 400,
                            "score " + std::to_string(score.score) + " is above the " +
                                std::to_string(r.ceiling) + " the level's notes allow");
            case ScoreResult::NameTaken:
                return Fail(res, 403, "The name " + score.username + kNameTakenTail);
        }
    }

    void RemoteSettings(const HttpRequest&, HttpResponse& res) {
        // With no file set, the game gets an empty object and not an error.
        if (options.remoteSettings.empty())
            return SetJson(res, "{}");
        std::ifstream in(options.remoteSettings, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + options.remoteSettings.string());
        std::stringstream text;
        text << in.rdbuf();
        // Read and parsed for each request, so an edit shows without a restart, and a malformed
        // file becomes a 500 instead of reaching the game.
        json::Json doc = json::Parse(text.str());
        if (!doc.is_object())
            throw std::runtime_error(options.remoteSettings.string() + " is not a JSON object");
        // The settings must be flat: {"a":[1]} is refused. Null needs its own test because the
        // JSON library counts it as a primitive.
        for (const auto& [key, value] : doc.items())
            if (!value.is_primitive() || value.is_null())
                throw std::runtime_error(options.remoteSettings.string() + ": " + key +
                                         " is not a text, number or true/false");
        SetJson(res, doc.dump());
    }

    // A malformed picks file throws and gives 500 here, while the web page logs it and shows an
    // empty list.
    void Picks(const HttpRequest&, HttpResponse& res) {
        if (options.bucket.empty())
            return SetJson(res, ToJson(UserLevelsResponse{}));
        SetJson(res, ToJson(ReadPicks(options.bucket)));
    }

    void Audio(const std::string& name, HttpResponse& res) {
        if (!IsPlainFileName(name))
            return Fail(res, 400, "Not an audio file name: " + name);
        std::filesystem::path file = options.bucket / "audio" / name;
        // With an error code the file test returns false instead of throwing, so a failed lookup
        // ends in the 404 below.
        std::error_code ec;
        // Without a bucket the path would be relative to the working directory, so that case is
        // refused as well.
        if (options.bucket.empty() || !std::filesystem::is_regular_file(file, ec))
            return Fail(res, 404, "No audio file " + name + ".");
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The file can still vanish or prove unreadable between the test above and the opening.
        if (!in)
            return Fail(res, 404, "No audio file " + name + ".");
        res.contentType = "audio/mpeg";
        res.body = bytes.str();
    }

    void Page(const HttpRequest& req, HttpResponse& res) {
        PageData data;
        std::string tab = req.Param("tab");
        // A tab that is neither of these two shows the New list.
        data.tab = tab == "trending" ? PageTab::Trending
                   : tab == "picks"  ? PageTab::Picks
                                     : PageTab::New;
        auto page = PageParam(req, res);
        if (!page)
            return;
        data.page = *page;
        int size = options.pageSize, offset = data.page * size;
        // A code comes before a board, and a board before the tab, when a request holds more than
        // one.
        if (req.HasParam("code")) {
            std::string code = req.Param("code");
            // Codes use capitals, so "ab12" finds AB12. The cast is needed because std::toupper is
            // undefined for negative values.
            for (char& c : code)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            data.code = code;
            // Text that cannot be an id never reaches the store; the page then has a code but no
            // level found.
            if (CheckLevelId(code).empty())
                if (std::optional<LevelInfo> l = store.Read(code)) {
                    // The page is given no song, so the large text is dropped before the record is
                    // passed on.
                    l->dataString.clear();
                    data.found = std::move(*l);
                }
        } else if (req.HasParam("board")) {
            std::string id = req.Param("board");
            if (CheckBoardId(id).empty()) {
                data.boardId = id;
                data.board = store.Board(id);
                // A built-in level's key, such as one with small letters, can have a board without
                // being a published code, so only possible codes are looked up.
                if (CheckLevelId(id).empty())
                    if (std::optional<LevelInfo> l = store.Read(id)) {
                        l->dataString.clear();
                        data.boardLevel = std::move(*l);
                    }
            }
        } else if (data.tab == PageTab::Picks) {
            std::vector<LevelInfo> picks;
            if (!options.bucket.empty()) {
                try {
                    picks = ReadPicks(options.bucket).levelInfos;
                } catch (const std::exception& e) {
                    // The error is only logged: the page still appears, with no picks on it.
                    log::Warning(std::string("levels: picks: ") + Printable(e.what()));
                }
            }
            // Cuts one page out of the whole list: with 20 a page, page 1 takes entries 20 to 39,
            // and a page past the end stays empty.
            for (size_t i = size_t(offset); i < picks.size() && i < size_t(offset + size); ++i)
                data.levels.push_back(std::move(picks[i]));
            // With 45 picks and 20 a page, page 1 ends at 40, so a further page exists.
            data.more = picks.size() > size_t(offset + size);
        } else {
            // One more than a page tells whether a next page exists.
            data.levels =
                data.tab == PageTab::Trending
                    ? store.Popular(Now() - int64_t(options.trendingDays) * 86400, offset, size + 1)
                    : store.Recent(offset, size + 1);
            // With 20 a page, 21 levels returned mean that more follow, and the extra one is
            // dropped so that it appears only on the next page.
            data.more = data.levels.size() > size_t(size);
            if (data.more)
                data.levels.pop_back();
        }
        res.contentType = "text/html; charset=utf-8";
        res.body = RenderPage(data);
    }
};

LevelService::LevelService(ServiceOptions options, LevelStore& store)
    : impl_(std::make_unique<Impl>(std::move(options), store)) {}

LevelService::~LevelService() {
    // Destroying a thread that was not joined ends the program, so the runner is stopped and
    // joined first.
    Stop();
}

int LevelService::Bind() {
    Impl& m = *impl_;
    // Keeps the port that the server reports, for the log line in Run and for port().
    m.port = m.http->Bind(m.options.host, m.options.port);
    return m.port;
}

void LevelService::Run() {
    Impl& m = *impl_;
    log::Info("levels: listening on http://" + m.options.host + ":" + std::to_string(m.port));
    m.http->Run();
}

int LevelService::Start() {
    // Binds on the caller's thread, so the port is known before Run logs it and before Start
    // returns.
    int p = Bind();
    impl_->runner = std::thread([this] { Run(); });
    return p;
}

void LevelService::Stop() {
    Impl& m = *impl_;
    // The server must be told to stop before the join, which waits for Run to return. Calling Stop
    // again finds no thread to join, as happens when the destructor follows an explicit Stop.
    m.http->Stop();
    if (m.runner.joinable())
        m.runner.join();
}

int LevelService::port() const {
    // Stays -1 until Bind has run.
    return impl_->port;
}

}  // namespace zv::server

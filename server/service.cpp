#include "server/service.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/engine/log.h"
#include "platform/net/json_record.h"
#include "server/page.h"
#include "server/picks.h"

namespace zv::server {
namespace {

constexpr const char* kJson = "application/json";

std::string Message(const std::string& text) {
    json::Json j = json::Json::object();
    j["message"] = text;
    return j.dump();
}

void Fail(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(Message(text), kJson);
}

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

// The counted plays of the last window, by address and level. Old entries are swept
// when the map grows, so a flood of addresses cannot grow it without bound.
class PlayLimiter {
  public:
    explicit PlayLimiter(int windowSeconds) : window_(windowSeconds) {}

    // True when this play may be counted now; it is then remembered.
    bool Admit(const std::string& address, const std::string& id, int64_t now) {
        std::lock_guard lock(mutex_);
        std::string key = address + '|' + id;
        auto it = last_.find(key);
        if (it != last_.end() && now - it->second < window_)
            return false;
        if (last_.size() >= sweepAt_) {
            std::erase_if(last_, [&](const auto& e) { return now - e.second >= window_; });
            sweepAt_ = std::max<size_t>(1024, last_.size() * 2);
        }
        last_[key] = now;
        return true;
    }
    void Forget(const std::string& address, const std::string& id) {
        std::lock_guard lock(mutex_);
        last_.erase(address + '|' + id);
    }

  private:
    int64_t window_;
    std::mutex mutex_;
    std::map<std::string, int64_t> last_;
    size_t sweepAt_ = 1024;
};

}  // namespace

struct LevelService::Impl {
    ServiceOptions options;
    LevelStore& store;
    httplib::Server http;
    PlayLimiter plays;
    int port = -1;
    std::thread runner;
    std::atomic<bool> inRun{false}, stopping{false};

    Impl(ServiceOptions o, LevelStore& s)
        : options(std::move(o)), store(s), plays(options.playWindowSeconds) {
        if (!options.clock) {
            options.clock = [] {
                using namespace std::chrono;
                return int64_t(
                    duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
            };
        }
        Routes();
    }

    int64_t Now() const { return options.clock(); }

    // Runs a handler; a store that fails answers 500 and logs why, and nothing is half-written
    // because every write is one statement or one transaction.
    template <class F>
    auto Guard(F f) {
        return [f](const httplib::Request& req, httplib::Response& res) {
            try {
                f(req, res);
            } catch (const std::exception& e) {
                log::Error(std::string("levels: ") + req.method + " " + req.path +
                           " failed: " + e.what());
                Fail(res, 500, "The level service failed; please try again later.");
            }
        };
    }

    void Routes() {
        int threads = std::max(1, options.threads);
        http.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
        http.set_payload_max_length(options.maxBodyBytes);
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(1000);
        http.set_keep_alive_timeout(2);
        http.set_read_timeout(10);
        http.set_write_timeout(10);

        httplib::Server::HandlerWithResponse onError = [this](const httplib::Request& req,
                                                              httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 413)
                res.set_content(Message("The request body is larger than " +
                                        std::to_string(options.maxBodyBytes) + " bytes."),
                                kJson);
            else if (res.status == 404)
                res.set_content(Message("Nothing here: " + req.path), kJson);
            else
                res.set_content(Message("The request could not be served (HTTP " +
                                        std::to_string(res.status) + ")."),
                                kJson);
            return httplib::Server::HandlerResponse::Handled;
        };
        http.set_error_handler(onError);
        http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string target = req.path;
            if (req.has_param("file"))
                target += "?file=" + req.get_param_value("file");
            log::Info("levels: " + req.remote_addr + " " + req.method + " " + target + " " +
                      std::to_string(res.status) + " " + std::to_string(res.body.size()) + "B");
        });

        http.Post("/publishV2", Guard([this](const auto& req, auto& res) { Publish(req, res); }));
        http.Get("/read", Guard([this](const auto& req, auto& res) { Read(req, res); }));
        http.Post("/play", Guard([this](const auto& req, auto& res) { Play(req, res); }));
        http.Get("/recent", Guard([this](const auto& req, auto& res) { List(req, res, false); }));
        http.Get("/popular", Guard([this](const auto& req, auto& res) { List(req, res, true); }));
        http.Post("/submitScore", Guard([this](const auto& req, auto& res) { Score(req, res); }));
        http.Get("/config",
                 Guard([this](const auto& req, auto& res) { RemoteSettings(req, res); }));
        // The bucket's object names arrive decoded: "caches%2Fpicks.json" is "caches/picks.json".
        http.Get(R"(/(?:storage/)?o/caches/picks\.json)",
                 Guard([this](const auto& req, auto& res) { Picks(req, res); }));
        http.Get(R"(/(?:storage/)?o/audio/([^/]+))",
                 Guard([this](const auto& req, auto& res) { Audio(req, res); }));
        http.Get("/", Guard([this](const auto& req, auto& res) { Page(req, res); }));
    }

    void Publish(const httplib::Request& req, httplib::Response& res) {
        LevelInfo level;
        PublishResponse answer;
        if (std::string e = ParsePublish(req.body, options.limits, level); !e.empty()) {
            answer.message = e;
            res.status = 400;
            res.set_content(ToJson(answer), kJson);
            return;
        }
        std::string presented = level.verificationId;
        std::string fresh = NewVerificationId();
        int64_t now = Now();
        // The token never travels back out in a record: it is the owner's alone.
        level.verificationId.clear();
        level.published = true;
        level.publishedAt = SortableUtc(now);
        level.playCount = 0;
        std::string presentedHash = presented.empty() ? "" : HashVerificationId(presented);
        switch (store.Publish(level, HashVerificationId(fresh), presentedHash, now)) {
            case PublishOutcome::Created:
                answer.message = "Level " + level.id + " published.";
                answer.verificationId = fresh;
                break;
            case PublishOutcome::Replaced:
                answer.message = "Level " + level.id + " updated.";
                answer.verificationId = presented;
                break;
            case PublishOutcome::Refused:
                answer.message = "Level " + level.id +
                                 " is already published and this verificationId does not own it.";
                res.status = 403;
                break;
        }
        res.set_content(ToJson(answer), kJson);
    }

    // The id of ?file=, or an answer saying what is wrong with it.
    std::optional<std::string> FileParam(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("file")) {
            Fail(res, 400, "The file parameter (a level id) is missing.");
            return std::nullopt;
        }
        std::string id = req.get_param_value("file");
        if (std::string e = CheckLevelId(id); !e.empty()) {
            Fail(res, 400, e);
            return std::nullopt;
        }
        return id;
    }

    void Read(const httplib::Request& req, httplib::Response& res) {
        auto id = FileParam(req, res);
        if (!id)
            return;
        std::optional<LevelInfo> level = store.Read(*id);
        if (!level)
            return Fail(res, 404, "No level with id " + *id + ".");
        res.set_content(ToJson(*level), kJson);
    }

    void Play(const httplib::Request& req, httplib::Response& res) {
        auto id = FileParam(req, res);
        if (!id)
            return;
        int64_t now = Now();
        if (!plays.Admit(req.remote_addr, *id, now))
            return Fail(res, 429,
                        "A play of " + *id + " from this address was counted moments ago.");
        bool counted = false;
        try {
            counted = store.CountPlay(*id, now);
        } catch (...) {
            plays.Forget(req.remote_addr, *id);
            throw;
        }
        if (!counted) {
            plays.Forget(req.remote_addr, *id);
            return Fail(res, 404, "No level with id " + *id + ".");
        }
        res.set_content(Message("Play counted."), kJson);
    }

    // ?page=N (0-based); the game asks for the first page only.
    std::optional<int> PageParam(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("page"))
            return 0;
        const std::string p = req.get_param_value("page");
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
        int64_t since = Now() - int64_t(options.trendingDays) * 86400;
        return store.Popular(since, page * options.pageSize, options.pageSize);
    }

    void List(const httplib::Request& req, httplib::Response& res, bool popular) {
        auto page = PageParam(req, res);
        if (!page)
            return;
        UserLevelsResponse answer;
        answer.levelInfos =
            popular ? Trending(*page) : store.Recent(*page * options.pageSize, options.pageSize);
        res.set_content(ToJson(answer), kJson);
    }

    void Score(const httplib::Request& req, httplib::Response& res) {
        ScoreInfo score;
        if (std::string e = ParseScore(req.body, score); !e.empty())
            return Fail(res, 400, e);
        res.set_content(ToJson(store.SubmitScore(score, Now())), kJson);
    }

    void RemoteSettings(const httplib::Request&, httplib::Response& res) {
        if (options.remoteSettings.empty())
            return res.set_content("{}", kJson);
        std::ifstream in(options.remoteSettings, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + options.remoteSettings.string());
        std::stringstream text;
        text << in.rdbuf();
        json::Json doc = json::Parse(text.str());
        if (!doc.is_object())
            throw std::runtime_error(options.remoteSettings.string() + " is not a JSON object");
        for (const auto& [key, value] : doc.items())
            if (!value.is_primitive() || value.is_null())
                throw std::runtime_error(options.remoteSettings.string() + ": " + key +
                                         " is not a text, number or true/false");
        res.set_content(doc.dump(), kJson);
    }

    void Picks(const httplib::Request&, httplib::Response& res) {
        if (options.bucket.empty())
            return res.set_content(ToJson(UserLevelsResponse{}), kJson);
        res.set_content(ToJson(ReadPicks(options.bucket)), kJson);
    }

    void Audio(const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        if (!IsPlainFileName(name))
            return Fail(res, 400, "Not an audio file name: " + name);
        std::filesystem::path file = options.bucket / "audio" / name;
        std::error_code ec;
        if (options.bucket.empty() || !std::filesystem::is_regular_file(file, ec))
            return Fail(res, 404, "No audio file " + name + ".");
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        size_t size = std::filesystem::file_size(file, ec);
        if (ec || !*in)
            return Fail(res, 404, "No audio file " + name + ".");
        res.set_content_provider(size, "audio/mpeg",
                                 [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                     char buf[64 * 1024];
                                     in->seekg(std::streamoff(offset));
                                     size_t n = std::min(length, sizeof buf);
                                     in->read(buf, std::streamsize(n));
                                     if (in->gcount() <= 0)
                                         return false;
                                     sink.write(buf, size_t(in->gcount()));
                                     return true;
                                 });
    }

    void Page(const httplib::Request& req, httplib::Response& res) {
        PageData data;
        data.recent = store.Recent(0, options.pageSize);
        data.trending = Trending(0);
        if (!options.bucket.empty()) {
            try {
                data.picks = ReadPicks(options.bucket).levelInfos;
            } catch (const std::exception& e) {
                log::Warning(std::string("levels: picks: ") + e.what());
            }
        }
        if (req.has_param("board")) {
            std::string id = req.get_param_value("board");
            if (CheckBoardId(id).empty()) {
                data.boardId = id;
                data.board = store.Board(id);
            }
        }
        res.set_content(RenderPage(data), "text/html; charset=utf-8");
    }
};

LevelService::LevelService(ServiceOptions options, LevelStore& store)
    : impl_(std::make_unique<Impl>(std::move(options), store)) {}

LevelService::~LevelService() {
    Stop();
}

int LevelService::Bind() {
    Impl& m = *impl_;
    if (m.options.port == 0) {
        m.port = m.http.bind_to_any_port(m.options.host);
    } else if (m.http.bind_to_port(m.options.host, m.options.port)) {
        m.port = m.options.port;
    } else {
        m.port = -1;
    }
    if (m.port <= 0)
        throw std::runtime_error("cannot listen on " + m.options.host + ":" +
                                 std::to_string(m.options.port));
    return m.port;
}

void LevelService::Run() {
    Impl& m = *impl_;
    m.inRun = true;
    if (!m.stopping) {
        log::Info("levels: listening on http://" + m.options.host + ":" + std::to_string(m.port));
        m.http.listen_after_bind();
    }
    m.inRun = false;
}

int LevelService::Start() {
    int p = Bind();
    impl_->runner = std::thread([this] { Run(); });
    return p;
}

void LevelService::Stop() {
    Impl& m = *impl_;
    m.stopping = true;
    // The server ignores stop() until its loop runs: wait for the loop if Run has begun.
    while (m.inRun && !m.http.is_running())
        std::this_thread::yield();
    m.http.stop();
    if (m.runner.joinable())
        m.runner.join();
}

int LevelService::port() const {
    return impl_->port;
}

}  // namespace zv::server

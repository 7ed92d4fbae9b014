// The real service on a loopback port, spoken to over HTTP.
#include "server/service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "fixtures.h"
#include "server/picks.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

using nlohmann::json;
using testing::EditorLevel;

constexpr int64_t kNow = 1798416000;

// A built-in board the tests score on without publishing a level first.
constexpr const char* kBuiltIn = "0ba3d1ef-0b46-543c-8caf-dac9d4be95c0";

class ServiceTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::string why;
        db_ = testing::BackendDb(GetParam(), dir_.path(), why);
        if (db_.empty())
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        store_ = OpenStore(db_, 4);
        ServiceOptions o;
        o.port = 0;
        o.bucket = dir_ / "bucket";
        o.maxBodyBytes = 64 * 1024;
        o.limits.maxMidiBytes = 16 * 1024;
        o.playWindowSeconds = 60;
        o.threads = 4;
        o.writesPerMinute = 0;
        o.builtInLevels = {{kBuiltIn, 100000}};
        o.clock = [this] { return now_.load(); };
        Configure(o);
        options_ = o;
        service_ = std::make_unique<LevelService>(o, *store_);
        port_ = service_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }
    void TearDown() override {
        client_.reset();
        if (service_)
            service_->Stop();
    }
    virtual void Configure(ServiceOptions&) {}

    httplib::Result Post(const std::string& path, const std::string& body) {
        return client_->Post(path.c_str(), body, "application/json");
    }
    httplib::Result Get(const std::string& path) { return client_->Get(path.c_str()); }
    // As the game does: the secret a name's first use answered goes with its later uses.
    httplib::Result AsOwner(const std::string& path, const std::string& name, std::string body) {
        json j = json::parse(body);
        if (auto it = secrets_.find(name); it != secrets_.end())
            j["userSecret"] = it->second;
        auto res = Post(path, j.dump());
        if (res && res->status == 200) {
            json answer = json::parse(res->body);
            if (answer.contains("userSecret"))
                secrets_[name] = answer["userSecret"];
        }
        return res;
    }
    httplib::Result Publish(const LevelInfo& l) {
        return AsOwner("/publishV2", l.creator, ToJson(l));
    }
    httplib::Result Submit(const ScoreInfo& s) {
        return AsOwner("/submitScore", s.username, ToJson(s));
    }

    zv::testing::TempDir dir_{"zorvane-service"};
    std::string db_;
    std::atomic<int64_t> now_{kNow};
    ServiceOptions options_;
    std::unique_ptr<LevelStore> store_;
    std::unique_ptr<LevelService> service_;
    std::unique_ptr<httplib::Client> client_;
    std::map<std::string, std::string> secrets_;
    int port_ = 0;
};

TEST_P(ServiceTest, PublishThenReadGivesBackTheRecord) {
    LevelInfo l = EditorLevel("AB12CD", "Ode");
    l.mode = LevelMode::ZigZag;
    l.activeTracks = {0, 2};
    auto res = Publish(l);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    PublishResponse answer;
    FromJson(res->body, answer);
    EXPECT_EQ(answer.verificationId.size(), 32u);

    res = Get("/read?file=AB12CD");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    LevelInfo back;
    FromJson(res->body, back);
    EXPECT_EQ(back.name, "Ode");
    EXPECT_EQ(back.dataString, l.dataString);
    EXPECT_EQ(back.localId, l.localId);
    EXPECT_EQ(back.mode, LevelMode::ZigZag);
    EXPECT_EQ(back.activeTracks, l.activeTracks);
    EXPECT_EQ(back.creator, "BraveOtter417");
    EXPECT_TRUE(back.published);
    EXPECT_EQ(back.publishedAt, SortableUtc(kNow));
    // The owner's token is never handed to readers.
    EXPECT_EQ(back.verificationId, "");
    EXPECT_EQ(Get("/read?file=NOPE")->status, 404);
}

TEST_P(ServiceTest, RepublishNeedsTheVerificationIdOfTheFirstAnswer) {
    LevelInfo l = EditorLevel("AB12", "Mine");
    PublishResponse first;
    FromJson(Publish(l)->body, first);

    for (const std::string& token : {std::string(), std::string(32, 'f')}) {
        LevelInfo other = EditorLevel("AB12", "Theirs");
        other.verificationId = token;
        auto res = Publish(other);
        EXPECT_EQ(res->status, 403);
        PublishResponse refused;
        FromJson(res->body, refused);
        EXPECT_NE(refused.message.find("AB12"), std::string::npos);
        EXPECT_EQ(refused.verificationId, "");
    }
    EXPECT_EQ(json::parse(Get("/read?file=AB12")->body)["name"], "Mine");

    l.name = "Mine, edited";
    l.verificationId = first.verificationId;
    l.published = true;
    now_ += 100;
    auto res = Publish(l);
    ASSERT_EQ(res->status, 200) << res->body;
    PublishResponse again;
    FromJson(res->body, again);
    EXPECT_EQ(again.verificationId, first.verificationId);
    LevelInfo back;
    FromJson(Get("/read?file=AB12")->body, back);
    EXPECT_EQ(back.name, "Mine, edited");
    EXPECT_EQ(back.publishedAt, SortableUtc(kNow + 100));
}

TEST_P(ServiceTest, PlaysAreCountedOncePerAddressAndWindow) {
    LevelInfo l = EditorLevel("P1");
    Publish(l);
    std::string body = ToJson(l);
    EXPECT_EQ(Post("/play?file=P1", body)->status, 200);
    auto again = Post("/play?file=P1", body);
    EXPECT_EQ(again->status, 429);
    EXPECT_NE(again->body.find("message"), std::string::npos);
    now_ += 59;
    EXPECT_EQ(Post("/play?file=P1", body)->status, 429);
    EXPECT_EQ(json::parse(Get("/read?file=P1")->body)["playCount"], 1);
    now_ += 1;
    EXPECT_EQ(Post("/play?file=P1", body)->status, 200);
    EXPECT_EQ(json::parse(Get("/read?file=P1")->body)["playCount"], 2);
    // An unknown level counts nothing and does not use up the window.
    EXPECT_EQ(Post("/play?file=P2", body)->status, 404);
    Publish(EditorLevel("P2"));
    EXPECT_EQ(Post("/play?file=P2", body)->status, 200);

    json trending = json::parse(Get("/popular")->body)["levelInfos"];
    ASSERT_EQ(trending.size(), 2u);
    EXPECT_EQ(trending[0]["id"], "P1");
    EXPECT_EQ(trending[0]["dataString"], "");
}

TEST_P(ServiceTest, LeaderboardOfTheWorkedExample) {
    for (int i = 0; i < 110; ++i) {
        ScoreInfo s{kBuiltIn, "player" + std::to_string(i), i < 10 ? 500 + i : 100 + i - 10};
        ASSERT_EQ(Submit(s)->status, 200);
    }
    // A worse run keeps the best score.
    auto res = Submit(ScoreInfo{kBuiltIn, "player9", 1});
    ASSERT_EQ(res->status, 200);
    LeaderboardResponse b;
    FromJson(res->body, b);
    ASSERT_EQ(b.leaderboard.size(), 10u);
    EXPECT_EQ(b.leaderboard[0].username, "player9");
    EXPECT_EQ(b.leaderboard[0].score, 509);
    EXPECT_EQ(b.min, 500);
    EXPECT_EQ(b.max, 509);
    EXPECT_EQ(b.count, 10);
    EXPECT_EQ(b.globalCount, 110);
    EXPECT_EQ(b.globalMin, 100);
}

TEST_P(ServiceTest, BadRequestsAreRefusedWithTheirMessageAndStoreNothing) {
    LevelInfo good = EditorLevel("OK1");
    auto with = [&](auto change) {
        LevelInfo l = good;
        change(l);
        return ToJson(l);
    };
    std::vector<uint8_t> song = testing::SmallSong();
    std::vector<uint8_t> format3 = song;
    format3[9] = 3;
    std::vector<uint8_t> shortTrack = song;
    shortTrack[21] += 1;  // the MTrk length now runs past the end
    struct Case {
        const char* what;
        std::string path, body;
        int status;
        const char* message;
    } cases[] = {
        {"not JSON", "/publishV2", "{\"id\":", 400, "malformed JSON"},
        {"not an object", "/publishV2", "[1,2]", 400, "malformed JSON"},
        {"wrong type", "/publishV2", R"({"id":7})", 400, "member 'id'"},
        {"no body", "/publishV2", "", 400, "no body"},
        {"lower-case id", "/publishV2", with([](LevelInfo& l) { l.id = "ab12"; }), 400, "level id"},
        {"path in id", "/publishV2", with([](LevelInfo& l) { l.id = "../X"; }), 400, "level id"},
        {"long id", "/publishV2", with([](LevelInfo& l) { l.id = std::string(17, 'A'); }), 400,
         "level id"},
        {"built-in record", "/publishV2",
         with([](LevelInfo& l) { l.levelInfoType = LevelInfoType::Remote; }), 400, "levelInfoType"},
        {"unknown mode", "/publishV2", with([](LevelInfo& l) { l.mode = LevelMode(42); }), 400,
         "mode"},
        {"no song", "/publishV2", with([](LevelInfo& l) { l.dataString.clear(); }), 400,
         "dataString"},
        {"not Base64", "/publishV2", with([](LevelInfo& l) { l.dataString = "TVRoZA=!"; }), 400,
         "not Base64"},
        {"not MIDI", "/publishV2", with([](LevelInfo& l) {
             l.dataString = EncodeBase64({'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
         }),
         400, "no MThd header"},
        {"format 3", "/publishV2",
         with([&](LevelInfo& l) { l.dataString = EncodeBase64(format3); }), 400, "format 3"},
        {"truncated track", "/publishV2",
         with([&](LevelInfo& l) { l.dataString = EncodeBase64(shortTrack); }), 400, "past the end"},
        {"song too big", "/publishV2",
         with([](LevelInfo& l) { l.dataString = EncodeBase64(testing::SmallSong(2000)); }), 400,
         "larger than"},
        {"body too big", "/publishV2", std::string(70 * 1024, ' '), 413, "larger than 65536 bytes"},
        {"control char in creator", "/publishV2", with([](LevelInfo& l) { l.creator = "a\tb"; }),
         400, "creator"},
        {"empty user name", "/submitScore", R"({"levelId":"AB","username":"","score":1})", 400,
         "username"},
        {"odd board id", "/submitScore", R"({"levelId":"a/b","username":"x","score":1})", 400,
         "levelId"},
        {"negative score", "/submitScore", R"({"levelId":"AB","username":"x","score":-1})", 400,
         "negative"},
        {"score as text", "/submitScore", R"({"levelId":"AB","username":"x","score":"9"})", 400,
         "score"},
        {"play without id", "/play", "{}", 400, "file parameter"},
        {"play of odd id", "/play?file=a%27b", "{}", 400, "level id"},
        {"unknown path", "/publish", "{}", 404, "Nothing here"},
    };
    for (const Case& c : cases) {
        auto res = Post(c.path, c.body);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        std::string message = json::parse(res->body).value("message", "");
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    EXPECT_EQ(Get("/read?file=ab")->status, 400);
    EXPECT_EQ(json::parse(Get("/recent")->body)["levelInfos"].size(), 0u);
    EXPECT_EQ(store_->Board("AB").globalCount, 0);
    // After all that the service still works.
    EXPECT_EQ(Publish(good)->status, 200);
}

TEST_P(ServiceTest, BucketServesPicksAndAudioByTheirEscapedObjectNames) {
    json empty = json::parse(Get("/o/caches%2Fpicks.json?alt=media")->body);
    EXPECT_EQ(empty["levelInfos"].size(), 0u);

    Publish(EditorLevel("PK1", "Picked"));
    AddPick(*store_, dir_ / "bucket", "PK1");
    for (const char* path :
         {"/o/caches%2Fpicks.json?alt=media", "/storage/o/caches%2Fpicks.json?alt=media"}) {
        auto res = Get(path);
        ASSERT_EQ(res->status, 200) << path;
        UserLevelsResponse picks;
        FromJson(res->body, picks);
        ASSERT_EQ(picks.levelInfos.size(), 1u);
        EXPECT_EQ(picks.levelInfos[0].name, "Picked");
        EXPECT_TRUE(picks.levelInfos[0].dataString.empty());
    }
    EXPECT_THROW(AddPick(*store_, dir_ / "bucket", "NOPE"), std::runtime_error);
    RemovePick(dir_ / "bucket", "PK1");
    EXPECT_TRUE(ReadPicks(dir_ / "bucket").levelInfos.empty());

    std::filesystem::create_directories(dir_ / "bucket" / "audio");
    std::ofstream(dir_ / "bucket" / "audio" / "song.mp3", std::ios::binary)
        << std::string(100000, 'x');
    std::ofstream(dir_ / "secret.txt") << "private";
    auto res = Get("/o/audio%2Fsong.mp3?alt=media");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body.size(), 100000u);
    EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(Get("/o/audio%2Fmissing.mp3?alt=media")->status, 404);
    for (const char* path :
         {"/o/audio%2F..%2F..%2Fsecret.txt?alt=media", "/o/audio%2F.hidden?alt=media"})
        EXPECT_GE(Get(path)->status, 400) << path;
}

class RemoteSettingsTest : public ServiceTest {
  protected:
    void Configure(ServiceOptions& o) override { o.remoteSettings = dir_ / "remote.json"; }
};

TEST_P(RemoteSettingsTest, ServesTheOperatorsFileAsItIsNow) {
    std::ofstream(dir_ / "remote.json")
        << R"({"AD_INTERVAL": 30.0, "SONG_LIST": "ALTERNATE", "GOALS": true})";
    auto res = Get("/config");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["SONG_LIST"], "ALTERNATE");
    // Edited while running: the next fetch sees the change.
    std::ofstream(dir_ / "remote.json") << R"({"AB_TEST": "B"})";
    EXPECT_EQ(json::parse(Get("/config")->body), json::parse(R"({"AB_TEST": "B"})"));
    // A broken file is an error, never an empty document that would reset the game's values.
    std::ofstream(dir_ / "remote.json") << R"({"AB_TEST": )";
    EXPECT_EQ(Get("/config")->status, 500);
}

TEST_P(ServiceTest, RemoteSettingsDefaultToAnEmptyObject) {
    auto res = Get("/config");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "{}");
}

TEST_P(ServiceTest, WebPageListsLevelsAndABoardWithPlayersTextEscaped) {
    LevelInfo l = EditorLevel("W1", "<script>alert(1)</script>");
    Publish(l);
    Post("/play?file=W1", "{}");
    ASSERT_EQ(Submit(ScoreInfo{"W1", "Tom & Jerry", 9})->status, 200);
    std::string page = Get("/?board=W1")->body;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("Tom &amp; Jerry"), std::string::npos);
    EXPECT_NE(page.find("href=\"/?board=W1\""), std::string::npos);
    EXPECT_NE(page.find("<td>1</td></tr>"), std::string::npos);  // the play count
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Backends, RemoteSettingsTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zv::server

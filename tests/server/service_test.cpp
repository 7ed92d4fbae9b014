// The real service on a loopback port, spoken to over HTTP.
#include "server/service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "fixtures.h"
#include "platform/engine/log.h"
#include "server/picks.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

using nlohmann::json;
using testing::EditorLevel;
using testing::kNow;

// A raw loopback connection, for requests no well-behaved client sends.
class RawClient {
  public:
    // A failed connection is only noted in ok_, for the test to check, since a constructor cannot
    // return it.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // A bound on a broken test, not a pause: answers come long before.
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // Closing also abandons a request that was only half sent.
    ~RawClient() { ::close(fd_); }
    bool ok() const { return ok_; }
    // False once the service has closed the connection.
    bool Send(const std::string& bytes) {
        // send may take only part of the bytes, so the loop goes on from the first one not yet
        // taken.
        size_t at = 0;
        while (at < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
            // would end the whole test program.
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += size_t(n);
        }
        return true;
    }
    // True when an answer is waiting within `ms`.
    bool Readable(int ms) {
        // poll reports a closed connection in the same way as waiting data, so a caller still
        // needs Answer to tell them apart. A timeout gives 0.
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // The first answer: its status, with the rest of what arrived in `text`.
    int Answer(std::string* text = nullptr) {
        std::string got;
        char buf[4096];
        for (;;) {
            // The blank line ends the header; until it has arrived there is nothing to measure,
            // and the loop reads on.
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                // A match beyond `end` would lie in the body and is ignored. Without the header
                // field the length stays 0 and the answer is complete at the blank line.
                size_t cl = got.find("Content-Length: ");
                if (cl != std::string::npos && cl < end)
                    length = std::stoul(got.substr(cl + 16));
                // The answer is whole once the header, its 4-byte blank line and the body are in:
                // with `end` at 100 and a length of 20, that is 124 bytes.
                if (got.size() >= end + 4 + length)
                    break;
            }
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero means the service closed the connection, and a negative value an error or the
            // 20-second timeout; what arrived before is still judged below.
            if (n <= 0)
                break;
            got.append(buf, size_t(n));
        }
        if (text)
            *text = got;
        // Anything that does not begin with a status line gives 0, including an empty read from a
        // closed connection. DeadlineTest relies on that.
        if (got.rfind("HTTP/1.1 ", 0) != 0)
            return 0;
        // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
        return std::stoi(got.substr(9, 3));
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

// A built-in board the tests score on without publishing a level first.
constexpr const char* kBuiltIn = "0ba3d1ef-0b46-543c-8caf-dac9d4be95c0";

// Runs the service in this process on a fresh store for each test. The parameter names the
// database backend, and the suites at the end of the file choose which backends a fixture runs on.
// Time comes from now_, so tests step the clock rather than sleep.
class ServiceTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::string why;
        // An empty result means this backend cannot be used here, with the reason in `why`; the
        // test is then skipped before a service exists.
        db_ = testing::BackendDb(GetParam(), dir_.path(), why);
        if (db_.empty())
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        store_ = OpenStore(db_, 4);
        ServiceOptions o;
        o.port = 0;
        o.bucket = dir_ / "bucket";
        // 65536 bytes, the number that the body limit tests look for in the refusal.
        o.maxBodyBytes = 64 * 1024;
        // Kept well under the body limit even as Base64, where 16384 bytes grow to 21848
        // characters, so a song can be too big without the body being so.
        o.limits.maxMidiBytes = 16 * 1024;
        o.playWindowSeconds = 60;
        o.threads = 4;
        o.writesPerMinute = 0;
        // Gives the board a highest allowed score of 100000 without a published level.
        o.builtInLevels = {{kBuiltIn, 100000}};
        // The service's threads call this while a test changes the time, which is why now_ is
        // atomic.
        o.clock = [this] { return now_.load(); };
        // Runs after the defaults and before the service is built, so a derived fixture can
        // replace any option. Being called from SetUp and not from a constructor, it reaches the
        // override.
        Configure(o);
        // Kept so that a test can start a second instance with the same options.
        options_ = o;
        service_ = std::make_unique<LevelService>(o, *store_);
        port_ = service_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }
    void TearDown() override {
        // Ends the client before the service it talks to. After a skipped SetUp both pointers are
        // null, hence the check below.
        client_.reset();
        if (service_)
            service_->Stop();
    }
    // The default changes nothing; derived fixtures override it for the one option they test.
    virtual void Configure(ServiceOptions&) {}

    // Sends the body exactly as given and without a user secret, unlike Publish and Submit.
    httplib::Result Post(const std::string& path, const std::string& body) {
        return client_->Post(path.c_str(), body, "application/json");
    }
    httplib::Result Get(const std::string& path) { return client_->Get(path.c_str()); }
    // As the game does: the secret a name's first use answered goes with its later uses.
    httplib::Result AsOwner(const std::string& path, const std::string& name, std::string body) {
        // Adds the stored secret to the record before sending it. The answer carries a secret only
        // on a name's first use, and it is then kept under that name; an answer other than 200 is
        // not parsed and changes nothing.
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
    // Publish goes by the creator and Submit by the user name, but both use the same map, because
    // a name has one secret for both.
    httplib::Result Publish(const LevelInfo& l) {
        return AsOwner("/publishV2", l.creator, ToJson(l));
    }
    httplib::Result Submit(const ScoreInfo& s) {
        return AsOwner("/submitScore", s.username, ToJson(s));
    }

    // Declared before the store and the service, so the directory is removed only after both are
    // gone.
    zv::testing::TempDir dir_{"zorvane-service"};
    std::string db_;
    std::atomic<int64_t> now_{kNow};
    ServiceOptions options_;
    // Must stay above service_, which works on it by reference and so has to be destroyed first.
    std::unique_ptr<LevelStore> store_;
    std::unique_ptr<LevelService> service_;
    std::unique_ptr<httplib::Client> client_;
    // The secret of each name used so far, filled by AsOwner.
    std::map<std::string, std::string> secrets_;
    int port_ = 0;
};

TEST_P(ServiceTest, PublishThenReadGivesBackTheRecord) {
    LevelInfo l = EditorLevel("AB12CD", "Ode");
    // The mode and the tracks are set by hand so that a field dropped on the way through the
    // database would show.
    l.mode = LevelMode::ZigZag;
    l.activeTracks = {0, 2};
    auto res = Publish(l);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    PublishResponse answer;
    FromJson(res->body, answer);
    // The first publish answers a 32-character id, which is what allows a later edit.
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
    // The time comes from the service's clock, which here stands still at kNow.
    EXPECT_EQ(back.publishedAt, SortableUtc(kNow));
    // The owner's token is never handed to readers.
    EXPECT_EQ(back.verificationId, "");
    EXPECT_EQ(Get("/read?file=NOPE")->status, 404);
}

// Follows one level through two refused takeovers and one accepted edit.
TEST_P(ServiceTest, RepublishNeedsTheVerificationIdOfTheFirstAnswer) {
    LevelInfo l = EditorLevel("AB12", "Mine");
    PublishResponse first;
    FromJson(Publish(l)->body, first);

    // Tries a missing id and a wrong one of the right length.
    for (const std::string& token : {std::string(), std::string(32, 'f')}) {
        LevelInfo other = EditorLevel("AB12", "Theirs");
        other.verificationId = token;
        // Publish adds the creator's secret, which is valid for both records, so the refusal comes
        // from the verification id and not from the name.
        auto res = Publish(other);
        EXPECT_EQ(res->status, 403);
        PublishResponse refused;
        FromJson(res->body, refused);
        EXPECT_NE(refused.message.find("AB12"), std::string::npos);
        // The refusal must not give away the id that would have been accepted.
        EXPECT_EQ(refused.verificationId, "");
    }
    EXPECT_EQ(json::parse(Get("/read?file=AB12")->body)["name"], "Mine");

    l.name = "Mine, edited";
    l.verificationId = first.verificationId;
    l.published = true;
    // Moves the clock so that the new publishing time can be told from the first.
    now_ += 100;
    auto res = Publish(l);
    ASSERT_EQ(res->status, 200) << res->body;
    PublishResponse again;
    FromJson(res->body, again);
    // An edit keeps the id, so the owner can go on using the one first given.
    EXPECT_EQ(again.verificationId, first.verificationId);
    LevelInfo back;
    FromJson(Get("/read?file=AB12")->body, back);
    EXPECT_EQ(back.name, "Mine, edited");
    EXPECT_EQ(back.publishedAt, SortableUtc(kNow + 100));
}

// The window is 60 seconds of the test clock and applies to each level separately.
TEST_P(ServiceTest, PlaysAreCountedOncePerAddressAndWindow) {
    LevelInfo l = EditorLevel("P1");
    Publish(l);
    std::string body = ToJson(l);
    EXPECT_EQ(Post("/play?file=P1", body)->status, 200);
    auto again = Post("/play?file=P1", body);
    EXPECT_EQ(again->status, 429);
    EXPECT_NE(again->body.find("message"), std::string::npos);
    // At 59 seconds the window still holds, and one second later it is over. The refused tries in
    // between do not start it again.
    now_ += 59;
    EXPECT_EQ(Post("/play?file=P1", body)->status, 429);
    EXPECT_EQ(json::parse(Get("/read?file=P1")->body)["playCount"], 1);
    now_ += 1;
    EXPECT_EQ(Post("/play?file=P1", body)->status, 200);
    EXPECT_EQ(json::parse(Get("/read?file=P1")->body)["playCount"], 2);
    // An unknown level counts nothing and does not use up the window.
    EXPECT_EQ(Post("/play?file=P2", body)->status, 404);
    // The 404 above happened at this same clock time, so a 200 here shows that it opened no
    // window.
    Publish(EditorLevel("P2"));
    EXPECT_EQ(Post("/play?file=P2", body)->status, 200);

    json trending = json::parse(Get("/popular")->body)["levelInfos"];
    ASSERT_EQ(trending.size(), 2u);
    // P1 has two plays and P2 one, which puts P1 first.
    EXPECT_EQ(trending[0]["id"], "P1");
    // Lists leave the song data out; only a read of the level carries it.
    EXPECT_EQ(trending[0]["dataString"], "");
}

// Fills one board with 110 players and checks the figures for the ten shown against those for
// everyone.
TEST_P(ServiceTest, LeaderboardOfTheWorkedExample) {
    for (int i = 0; i < 110; ++i) {
        // Players 0 to 9 score 500 to 509, and players 10 to 109 score 100 to 199, so the top ten
        // is exactly the first group.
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
    // min, max and count describe the ten entries shown, while the global figures cover all 110
    // players, whose lowest score is 100.
    EXPECT_EQ(b.min, 500);
    EXPECT_EQ(b.max, 509);
    EXPECT_EQ(b.count, 10);
    EXPECT_EQ(b.globalCount, 110);
    EXPECT_EQ(b.globalMin, 100);
}

TEST_P(ServiceTest, BadRequestsAreRefusedWithTheirMessageAndStoreNothing) {
    // The last check of the test publishes this record unchanged with 200, so each refusal built
    // from it comes from the change alone.
    LevelInfo good = EditorLevel("OK1");
    // Applies one change to a copy and gives its JSON, leaving `good` as it was for the next case.
    auto with = [&](auto change) {
        LevelInfo l = good;
        change(l);
        return ToJson(l);
    };
    std::vector<uint8_t> song = testing::SmallSong();
    std::vector<uint8_t> format3 = song;
    // In a MIDI file the format is the big-endian 16-bit number at bytes 8 and 9, so this sets its
    // low byte.
    format3[9] = 3;
    std::vector<uint8_t> shortTrack = song;
    // The header chunk takes 14 bytes and "MTrk" four more, so the track length fills bytes 18 to
    // 21 and this is its lowest byte.
    shortTrack[21] += 1;  // the MTrk length now runs past the end
    std::vector<uint8_t> unreadable = song;
    // Byte 22 is the first delta time and byte 23 the first status. Values below 0x80 are data,
    // and no earlier status exists for them to continue.
    unreadable[23] = 0x3C;  // a data byte where the first event's status belongs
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
             // Fourteen bytes, as long as a whole MThd header chunk, so the data is refused for
             // its tag and not for being short.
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
        {"speed 0", "/publishV2", with([](LevelInfo& l) { l.speed = 0; }), 400, "speed"},
        {"negative speed", "/publishV2", with([](LevelInfo& l) { l.speed = -2; }), 400, "speed"},
        {"absurd speed", "/publishV2", with([](LevelInfo& l) { l.speed = 1e30f; }), 400, "speed"},
        {"no sideways speed", "/publishV2", with([](LevelInfo& l) { l.maxHorizontalSpeed = 0; }),
         400, "maxHorizontalSpeed"},
        {"unknown difficulty", "/publishV2",
         with([](LevelInfo& l) { l.hardness = LevelDifficulty(9); }), 400, "hardness"},
        {"song without notes", "/publishV2",
         with([](LevelInfo& l) { l.dataString = EncodeBase64(testing::SmallSong(0)); }), 400,
         "no notes"},
        {"song the game cannot read", "/publishV2",
         with([&](LevelInfo& l) { l.dataString = EncodeBase64(unreadable); }), 400,
         "cannot play the song"},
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
        // A missing message becomes an empty string, so the check below fails with the name of the
        // case rather than an exception.
        std::string message = json::parse(res->body).value("message", "");
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    EXPECT_EQ(Get("/read?file=ab")->status, 400);
    // Not one of the refused records may have reached the list or the board.
    EXPECT_EQ(json::parse(Get("/recent")->body)["levelInfos"].size(), 0u);
    EXPECT_EQ(store_->Board("AB").globalCount, 0);
    // After all that the service still works.
    EXPECT_EQ(Publish(good)->status, 200);
}

TEST_P(ServiceTest, BucketServesPicksAndAudioByTheirEscapedObjectNames) {
    // The object name is a single path segment, so its slash arrives as %2F. Before the first pick
    // the answer is an empty list and not a 404.
    json empty = json::parse(Get("/o/caches%2Fpicks.json?alt=media")->body);
    EXPECT_EQ(empty["levelInfos"].size(), 0u);

    Publish(EditorLevel("PK1", "Picked"));
    // Writes to the bucket while the service runs; the very next request must show it.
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
    // A pick has to be a level in the store, so an unknown id throws.
    EXPECT_THROW(AddPick(*store_, dir_ / "bucket", "NOPE"), std::runtime_error);
    RemovePick(dir_ / "bucket", "PK1");
    EXPECT_TRUE(ReadPicks(dir_ / "bucket").levelInfos.empty());

    std::filesystem::create_directories(dir_ / "bucket" / "audio");
    std::ofstream(dir_ / "bucket" / "audio" / "song.mp3", std::ios::binary)
        << std::string(100000, 'x');
    // Lies right beside the bucket, so "audio/../../secret.txt" leads to a file that exists, and
    // only a check of the name can refuse it.
    std::ofstream(dir_ / "secret.txt") << "private";
    auto res = Get("/o/audio%2Fsong.mp3?alt=media");
    ASSERT_EQ(res->status, 200);
    // Larger than maxBodyBytes, which limits what clients send and not what they are given.
    EXPECT_EQ(res->body.size(), 100000u);
    EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(Get("/o/audio%2Fmissing.mp3?alt=media")->status, 404);
    for (const char* path :
         {"/o/audio%2F..%2F..%2Fsecret.txt?alt=media", "/o/audio%2F.hidden?alt=media"})
        EXPECT_GE(Get(path)->status, 400) << path;
}

class RemoteSettingsTest : public ServiceTest {
  protected:
    // dir_ already exists when SetUp calls this; the file itself is written later by the test.
    void Configure(ServiceOptions& o) override { o.remoteSettings = dir_ / "remote.json"; }
};

TEST_P(RemoteSettingsTest, ServesTheOperatorsFileAsItIsNow) {
    // Each write below replaces the whole file, as the stream truncates it on opening.
    std::ofstream(dir_ / "remote.json")
        << R"({"AD_INTERVAL": 30.0, "SONG_LIST": "ALTERNATE", "GOALS": true})";
    auto res = Get("/config");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["SONG_LIST"], "ALTERNATE");
    // Edited while running: the next fetch sees the change.
    std::ofstream(dir_ / "remote.json") << R"({"AB_TEST": "B"})";
    // Compares whole documents, so a member left over from the first version would fail the test.
    EXPECT_EQ(json::parse(Get("/config")->body), json::parse(R"({"AB_TEST": "B"})"));
    // A broken file is an error, never an empty document that would reset the game's values.
    std::ofstream(dir_ / "remote.json") << R"({"AB_TEST": )";
    EXPECT_EQ(Get("/config")->status, 500);
}

// The base fixture sets no settings file, and the answer is then a valid empty document rather
// than an error.
TEST_P(ServiceTest, RemoteSettingsDefaultToAnEmptyObject) {
    auto res = Get("/config");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "{}");
}

TEST_P(ServiceTest, WebPageListsLevelsAndABoardWithPlayersTextEscaped) {
    // A level name and a player name carry markup, to be checked in the page's heading and in its
    // table.
    LevelInfo l = EditorLevel("W1", "<script>alert(1)</script>");
    l.duration = 125;
    Publish(l);
    Post("/play?file=W1", "{}");
    ASSERT_EQ(Submit(ScoreInfo{"W1", "Tom & Jerry", 9})->status, 200);
    auto res = Get("/?board=W1");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    std::string page = res->body;
    // The raw tag must be gone and its escaped form present; either check alone would also pass or
    // fail for a name simply left out.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("Leaderboard of &lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("Tom &amp; Jerry"), std::string::npos);
    EXPECT_NE(page.find("<td class=score>9</td>"), std::string::npos);

    page = Get("/")->body;
    // The duration of 125 seconds reads 2:05, and the single play above must be worded "1 play".
    for (const char* part : {"href=\"/?board=W1\"", "<code>W1</code>", "data-code=\"W1\"", "Tester",
                             "by BraveOtter417", "INSANE", "2:05", "1 play"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    // Nothing is fetched from elsewhere.
    for (const char* outside : {"http://", "https://", "//fonts", "src="})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

class PageTest : public ServiceTest {
  protected:
    // Two levels to a page, so the four levels of the test make exactly two pages.
    void Configure(ServiceOptions& o) override { o.pageSize = 2; }
};

TEST_P(PageTest, TabsPageThroughTheListsAndACodeFindsItsLevel) {
    for (const char* id : {"PG1", "PG2", "PG3"}) {
        // Ten seconds between publishes give the three levels a definite order, with PG3 the
        // newest.
        now_ += 10;
        ASSERT_EQ(Publish(EditorLevel(id, std::string("Song ") + id))->status, 200);
    }
    // Only PG1 is played, so it is the one level that the trending tab may show.
    Post("/play?file=PG1", "{}");
    // Shares its publishing time with PG3. Both fit on the first page whichever comes first,
    // leaving PG2 and PG1 for the second.
    Publish(EditorLevel("PK1", "Picked"));
    AddPick(*store_, dir_ / "bucket", "PK1");

    std::string first = Get("/")->body;
    EXPECT_NE(first.find("Picked"), std::string::npos);
    EXPECT_NE(first.find("Song PG3"), std::string::npos);
    EXPECT_EQ(first.find("Song PG2"), std::string::npos);
    // Pages count from 0, so page=1 is the second one; the ampersand is escaped because it stands
    // in an HTML attribute.
    EXPECT_NE(first.find("href=\"/?tab=new&amp;page=1\""), std::string::npos);
    EXPECT_EQ(first.find("Previous"), std::string::npos);
    std::string second = Get("/?tab=new&page=1")->body;
    EXPECT_NE(second.find("Song PG2"), std::string::npos);
    EXPECT_NE(second.find("Song PG1"), std::string::npos);
    EXPECT_NE(second.find("Previous"), std::string::npos);
    // Four levels fill two pages, so the second offers no way forward, just as the first offers
    // none back.
    EXPECT_EQ(second.find("Next"), std::string::npos);

    std::string trending = Get("/?tab=trending")->body;
    EXPECT_NE(trending.find("Song PG1"), std::string::npos);
    EXPECT_EQ(trending.find("Song PG2"), std::string::npos);
    EXPECT_NE(trending.find("class=\"tab on\" href=\"/?tab=trending\""), std::string::npos);
    std::string picks = Get("/?tab=picks")->body;
    EXPECT_NE(picks.find("Picked"), std::string::npos);
    EXPECT_EQ(picks.find("Song PG1"), std::string::npos);

    // A code is put into upper case before the search, so "pg2" finds PG2.
    std::string found = Get("/?code=pg2")->body;
    EXPECT_NE(found.find("Song PG2"), std::string::npos);
    EXPECT_EQ(found.find("Song PG3"), std::string::npos);
    // %3Cb%3E decodes to <b>, becomes <B> by the same upper-casing, and must be escaped when it is
    // repeated in the message.
    std::string missing = Get("/?code=%3Cb%3E")->body;
    EXPECT_NE(missing.find("No level has the code &lt;B&gt;"), std::string::npos);
    EXPECT_EQ(Get("/?page=x")->status, 400);
}

TEST_P(ServiceTest, NoRequestHoweverMalformedStopsTheService) {
    LevelInfo bad = EditorLevel("U8");
    std::string badName = ToJson(bad);
    // The bytes go in after the JSON is built, so the record is sound except for a name that is
    // not valid UTF-8.
    badName.replace(badName.find("Song"), 4, "S\xff\xfeg");
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"invalid UTF-8 path", "GET /%ff HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"invalid UTF-8 query", "GET /read?file=%ff%c0 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"raw high bytes in the path", "GET /\xc3\x28 HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"invalid UTF-8 score body",
         "POST /submitScore HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n\xff\xfe\xfd\xfc", 400},
        {"invalid UTF-8 inside a record",
         "POST /publishV2 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(badName.size()) + "\r\n\r\n" + badName,
         400},
        {"not HTTP", "HELLO\r\n\r\n", 400},
        {"bad chunk size",
         "POST /submitScore HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"header too large",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
    };
    // Each case uses its own connection, since an earlier refusal may have closed the last one.
    for (const Case& c : cases) {
        RawClient raw(port_);
        ASSERT_TRUE(raw.ok());
        raw.Send(c.request);
        std::string text;
        EXPECT_EQ(raw.Answer(&text), c.status) << c.what;
        // Even a request that could not be parsed as HTTP gets an answer with a message member.
        EXPECT_NE(text.find("\"message\""), std::string::npos) << c.what << ": " << text;
        // Asks the service for its health after each case, so a failure points to the request that
        // caused it.
        ASSERT_EQ(Get("/healthz")->status, 200) << "after " << c.what;
    }
    EXPECT_FALSE(store_->Read("U8"));
}

TEST_P(ServiceTest, BodyLimitHoldsForEveryTransferFormWhileReading) {
    // Announced too large: refused from the header, before any body byte is sent.
    {
        RawClient raw(port_);
        // Announces one gibibyte and sends none of it; an answer can come only if the service
        // decides from the header.
        raw.Send("POST /publishV2 HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n");
        EXPECT_EQ(raw.Answer(), 413);
    }
    // Chunked: refused once the chunks pass the limit, with most of the gibibyte unsent.
    {
        RawClient raw(port_);
        raw.Send("POST /publishV2 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Chunk sizes are hexadecimal: 4000 is 16384 bytes, so four chunks reach the 65536-byte
        // limit exactly and the fifth passes it.
        std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
        size_t sent = 0;
        // Stops as soon as an answer is waiting or the connection no longer takes data; the
        // gibibyte is only an upper bound.
        while (sent < (size_t(1) << 30) && !raw.Readable(0) && raw.Send(chunk))
            sent += 0x4000;
        // More than the limit may leave the client before it sees the answer, as socket buffers
        // take data ahead of the reader. Eight mebibytes allow for that and are still far below a
        // gibibyte.
        EXPECT_LT(sent, size_t(8) << 20);
        std::string text;
        EXPECT_EQ(raw.Answer(&text), 413);
        EXPECT_NE(text.find("larger than 65536 bytes"), std::string::npos);
    }
    // A request has no read-until-close body: bytes after a header without a length are
    // the next request, which is not HTTP.
    {
        RawClient raw(port_);
        raw.Send("POST /submitScore HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(1000, 'a'));
        EXPECT_EQ(raw.Answer(), 400);
    }
    EXPECT_EQ(Get("/healthz")->status, 200);
}

TEST_P(ServiceTest, SlowClientsDoNotHoldTheService) {
    // Fifty clients each half-way through a request, more than the service has threads.
    std::vector<std::unique_ptr<RawClient>> slow;
    // The fixture gives the service 4 threads, so a design that tied a thread to each open
    // connection would be stuck long before the fiftieth.
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<RawClient>(port_));
        ASSERT_TRUE(slow.back()->ok());
        // Announces 100 bytes and sends one. The vector keeps the connections open until the test
        // ends.
        slow.back()->Send("POST /submitScore HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    }
    // These requests have to be answered while all fifty wait.
    for (int i = 0; i < 20; ++i) {
        auto res = Get("/recent");
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, 200);
    }
    // A write, which has a body to read and a database to change, must get through as well.
    EXPECT_EQ(Submit({kBuiltIn, "quick", 5})->status, 200);
}

class DeadlineTest : public ServiceTest {
  protected:
    // Short enough to reach in a test, and the number that the refusal has to name.
    void Configure(ServiceOptions& o) override { o.requestDeadlineMs = 300; }
};

TEST_P(DeadlineTest, ARequestTricklingInIsCutOffAtTheDeadline) {
    RawClient raw(port_);
    // The header is left open, so the request can never become complete.
    raw.Send("GET /recent HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    // One byte whenever the service has said nothing for 20 ms: it never idles, yet the whole
    // request is late.
    int bytes = 0;
    // Readable waits up to 20 ms a turn, so about 15 bytes go out before the deadline of 300 ms.
    // The count of 10000 only keeps the loop from running on if no answer ever comes.
    while (!raw.Readable(20) && bytes < 10000 && raw.Send("a"))
        ++bytes;
    std::string text;
    EXPECT_EQ(raw.Answer(&text), 408);
    EXPECT_NE(text.find("within 300 ms"), std::string::npos);
    EXPECT_EQ(raw.Answer(), 0);  // and the connection is closed
    EXPECT_EQ(Get("/recent")->status, 200);
}

// Uses Post throughout, because Submit and Publish would add a remembered secret by themselves.
TEST_P(ServiceTest, UserNamesBelongToTheirFirstUser) {
    auto first = Post("/submitScore", ToJson(ScoreInfo{kBuiltIn, "Ann", 50}));
    ASSERT_EQ(first->status, 200);
    // Only this first answer carries the secret; the next accepted score must come back without
    // one.
    std::string secret = json::parse(first->body).value("userSecret", "");
    ASSERT_EQ(secret.size(), 32u);
    // An empty secret leaves the member out altogether, which is a different case from sending a
    // wrong one.
    auto with = [](ScoreInfo s, const std::string& secret) {
        json j = json::parse(ToJson(s));
        if (!secret.empty())
            j["userSecret"] = secret;
        return j.dump();
    };
    // No secret, a wrong one of the right length and one of the wrong length are all refused
    // alike.
    EXPECT_EQ(Post("/submitScore", with({kBuiltIn, "Ann", 90}, ""))->status, 403);
    EXPECT_EQ(Post("/submitScore", with({kBuiltIn, "Ann", 90}, std::string(32, '0')))->status, 403);
    EXPECT_EQ(Post("/submitScore", with({kBuiltIn, "Ann", 90}, "x"))->status, 403);
    auto again = Post("/submitScore", with({kBuiltIn, "Ann", 60}, secret));
    ASSERT_EQ(again->status, 200);
    EXPECT_FALSE(json::parse(again->body).contains("userSecret"));
    // 60 is the accepted second score. Had any refused 90 been stored, it would be the best one
    // here.
    EXPECT_EQ(store_->Board(kBuiltIn).leaderboard.at(0).score, 60);

    // A publish under the name needs the same secret; the first publish of a new name answers
    // one of its own.
    LevelInfo l = EditorLevel("N1");
    l.creator = "Ann";
    // Ann has only submitted scores so far, yet the name is already taken for publishing too.
    auto refused = Post("/publishV2", ToJson(l));
    EXPECT_EQ(refused->status, 403);
    EXPECT_NE(refused->body.find("Ann"), std::string::npos);
    json mine = json::parse(ToJson(l));
    mine["userSecret"] = secret;
    EXPECT_EQ(Post("/publishV2", mine.dump())->status, 200);
    l.id = "N2";
    l.creator = "Bea";
    auto bea = Post("/publishV2", ToJson(l));
    ASSERT_EQ(bea->status, 200);
    EXPECT_EQ(json::parse(bea->body).value("userSecret", "").size(), 32u);
    // The same holds the other way round: a name first used to publish cannot score without its
    // secret. The level exists and a score of 1 is allowed, so only the name can be the reason.
    EXPECT_EQ(Post("/submitScore", ToJson(ScoreInfo{"N2", "Bea", 1}))->status, 403);
}

TEST_P(ServiceTest, ScoresOnlyForKnownLevelsAndWithinWhatTheirNotesAllow) {
    ASSERT_EQ(Publish(EditorLevel("S1"))->status, 200);  // 4 notes: at most 1+2+3+4
    struct Case {
        const char* what;
        // Each ceiling is tried at its exact value and one above it. Every case has its own player
        // name, so the ownership of names plays no part.
        ScoreInfo score;
        int status;
    } cases[] = {
        {"the ceiling", {"S1", "p1", 10}, 200},
        {"above the ceiling", {"S1", "p2", 11}, 400},
        {"unknown level", {"NOPE1", "p3", 1}, 404},
        {"unknown built-in key", {"ffffffff-0000-0000-0000-000000000000", "p4", 1}, 404},
        {"built-in level", {kBuiltIn, "p5", 100000}, 200},
        {"above a built-in ceiling", {kBuiltIn, "p6", 100001}, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Submit(c.score)->status, c.status) << c.what;
    // Only the score at the ceiling counts; the refused one left no entry.
    EXPECT_EQ(store_->Board("S1").globalCount, 1);
    EXPECT_EQ(store_->Board("NOPE1").globalCount, 0);
}

class RateLimitTest : public ServiceTest {
  protected:
    // Three writes a minute, which makes one write worth 20 seconds.
    void Configure(ServiceOptions& o) override { o.writesPerMinute = 3; }
};

TEST_P(RateLimitTest, WritesPerAddressAreLimited) {
    // The test clock stands still, so nothing is regained between these requests.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Submit({kBuiltIn, "rate" + std::to_string(i), 1})->status, 200) << i;
    auto res = Submit({kBuiltIn, "r9", 1});
    EXPECT_EQ(res->status, 429);
    EXPECT_NE(res->body.find("message"), std::string::npos);
    // Plays draw on the same allowance as scores. The level does not exist, so a 429 rather than a
    // 404 shows that the limit is checked before the lookup.
    EXPECT_EQ(Post("/play?file=AB", "{}")->status, 429);
    EXPECT_EQ(Get("/recent")->status, 200);  // reads are not limited
    now_ += 20;                              // one write's worth of time
    EXPECT_EQ(Submit({kBuiltIn, "r9", 1})->status, 200);
    // After 20 seconds one write is back and not all three, so a second one is refused at once.
    EXPECT_EQ(Submit({kBuiltIn, "r10", 1})->status, 429);
}

TEST_P(ServiceTest, ARemovedDatabaseFailsWritesAndSaysWhy) {
    if (GetParam() != "sqlite")
        GTEST_SKIP() << "a SQLite file only";
    std::vector<std::string> errors;
    // The service's threads may log while the test runs, so the list is filled and read under this
    // lock.
    std::mutex m;
    // The sink refers to locals of this test, so it has to be removed before they go out of scope.
    int sink = log::AddSink([&](log::Level level, std::string_view text) {
        std::lock_guard lock(m);
        if (level == log::Level::Error)
            errors.emplace_back(text);
    });
    ASSERT_EQ(Publish(EditorLevel("D1"))->status, 200);
    // The database and its two write-ahead log files. On Linux an open file can be deleted and
    // still be written to, so without a check the service would go on accepting scores that are
    // lost when it closes the file.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(db_ + suffix);
    EXPECT_EQ(Submit({kBuiltIn, "late", 1})->status, 500);
    EXPECT_EQ(Publish(EditorLevel("D2"))->status, 500);
    EXPECT_EQ(Post("/play?file=D1", "{}")->status, 500);
    // The health check has to report the loss too, for whoever watches the service from outside.
    EXPECT_EQ(Get("/healthz")->status, 503);
    log::RemoveSink(sink);
    std::lock_guard lock(m);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("was removed while the service ran"), std::string::npos) << errors[0];
    // The service must not have made a new, empty database in place of the lost one.
    EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_P(ServiceTest, TwoInstancesOnOneDatabaseCountOnePlay) {
    std::unique_ptr<LevelStore> otherStore = OpenStore(db_, 2);
    // Shares the clock, the bucket and the database with the first instance; port 0 in the options
    // gives it a port of its own.
    LevelService other(options_, *otherStore);
    int port = other.Start();
    httplib::Client second("127.0.0.1", port);
    ASSERT_EQ(Publish(EditorLevel("TW1"))->status, 200);
    EXPECT_EQ(Post("/play?file=TW1", "{}")->status, 200);
    // Only the first instance has seen a play, so this refusal shows that the window is kept in
    // the database and not in an instance's memory.
    EXPECT_EQ(second.Post("/play?file=TW1", "{}", "application/json")->status, 429);
    EXPECT_EQ(json::parse(second.Get("/read?file=TW1")->body)["playCount"], 1);
    // Stops the second instance while its store, a local declared before it, is still open.
    other.Stop();
}

TEST_P(ServiceTest, HealthAndMetricsForOperators) {
    auto health = Get("/healthz");
    ASSERT_EQ(health->status, 200);
    // Two reads of an unknown level are what the counter of 2 for /read with code 404 stands for.
    Get("/read?file=NOPE");
    Get("/read?file=NOPE");
    // A path the service does not know is counted under "other", so clients cannot add new label
    // values by asking for invented paths.
    Get("/%ff");
    auto metrics = Get("/metrics");
    ASSERT_EQ(metrics->status, 200);
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the value.
    EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    const std::string& text = metrics->body;
    // The +Inf bucket of a histogram holds every observation, so it must equal the count line for
    // the same route.
    for (const char* line : {"# TYPE zorvane_levels_requests_total counter",
                             "zorvane_levels_requests_total{route=\"/read\",code=\"404\"} 2",
                             "zorvane_levels_requests_total{route=\"other\",code=\"404\"} 1",
                             "zorvane_levels_requests_total{route=\"/healthz\",code=\"200\"} 1",
                             "# TYPE zorvane_levels_request_seconds histogram",
                             "zorvane_levels_request_seconds_bucket{route=\"/read\",le=\"+Inf\"} 2",
                             "zorvane_levels_request_seconds_count{route=\"/read\"} 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A TEST_P suite runs only for the values given here, and a derived fixture needs a line of its
// own. The lambda makes the backend's name the end of each test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });
// The remaining suites test options of the service rather than its storage, so one backend is
// enough.
INSTANTIATE_TEST_SUITE_P(Backends, DeadlineTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Backends, RateLimitTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Backends, PageTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Backends, RemoteSettingsTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zv::server

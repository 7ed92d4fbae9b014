// The level service client against the real zorvane-levels: publishing and its mend for a
// taken id, reading by code, the lists and their cache, audio from memory, and what the
// player is told when the service cannot be reached.
#include "online/level_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "online_fixture.h"
#include "tests/shell/loopback_answers.h"

namespace zv {
namespace {

using testing::OnlineFixture;

// Runs the client's requests one at a time with Await and checks what each leaves behind: the
// result, the locally stored level, the messages shown to the player and the requests the server
// logged. Install changes to another player with a fresh profile while the server keeps its levels
// and names, which is how conflicts over ids and names are set up. Where an answer has to be odd
// or the requests counted exactly, PointAt turns the client to a LoopbackAnswers peer with
// prepared replies. Resetting a singleton makes its next use read from storage, so values found
// after a reset were really saved.
struct LevelServiceTest : OnlineFixture {};

TEST_F(LevelServiceTest, ASecondPublishCarriesTheFirstAnswersVerificationId) {
    AddLocalLevel("AB12CD", "First");
    PublishResult first = Await(service().Publish(*Local("AB12CD")));
    ASSERT_TRUE(first.ok) << first.reason;
    const LevelInfo* stored = Local("AB12CD");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->published);
    EXPECT_FALSE(stored->verificationId.empty());
    EXPECT_EQ(stored->publishedAt, "2024-03-07T18:05:09");
    const std::string token = stored->verificationId;

    // The service replaces a level only for the holder of its token.
    LevelInfo edited = *stored;
    // Only this copy gets the new name. The local group shows it further down because a successful
    // publish writes the level back.
    edited.name = "Second";
    PublishResult second = Await(service().Publish(edited));
    ASSERT_TRUE(second.ok) << second.reason;
    EXPECT_NE(second.message.find("updated"), std::string::npos) << second.message;
    EXPECT_EQ(Local("AB12CD")->verificationId, token);
    EXPECT_EQ(Local("AB12CD")->name, "Second");
    EXPECT_TRUE(messages.shown.empty());

    // The saved group holds it too: a restart reads the same.
    LocalLevelGroup::Reset();
    EXPECT_EQ(Local("AB12CD")->verificationId, token);
}

TEST_F(LevelServiceTest, AnEmptyVerificationIdStillMarksTheLevelPublished) {
    // The peer holds a single prepared answer and records request lines, so one recorded line
    // shows that the empty id caused no second attempt.
    testing::LoopbackAnswers peer({R"({"message":"ok","verificationId":""})"});
    PointAt(peer.url(), peer.url("/o/"));
    AddLocalLevel("EMPTY1", "Quiet");
    PublishResult r = Await(service().Publish(*Local("EMPTY1")));
    ASSERT_TRUE(r.ok);
    // The flag, not the id, tells whether a level is published; code that took an empty
    // verificationId for unpublished would be wrong here.
    EXPECT_TRUE(Local("EMPTY1")->published);
    EXPECT_EQ(Local("EMPTY1")->verificationId, "");
    ASSERT_EQ(peer.lines.size(), 1u);
    EXPECT_EQ(peer.lines[0], "POST /publishV2 HTTP/1.1");
}

TEST_F(LevelServiceTest, AnIdTakenByAnotherPlayerIsRedrawnOnceAndKept) {
    AddLocalLevel("TAKEN1", "Theirs");
    ASSERT_TRUE(Await(service().Publish(*Local("TAKEN1"))).ok);

    Install();  // another player made a level with the same time code
    AddLocalLevel("TAKEN1", "Mine", "Other");
    PublishResult r = Await(service().Publish(*Local("TAKEN1")));
    ASSERT_TRUE(r.ok) << r.reason;
    // The second player's level is unpublished and carries no token, so the clash is settled by
    // drawing a new id and publishing again under it.
    EXPECT_TRUE(r.idRedrawn);
    const std::string fresh = r.level.id;
    EXPECT_NE(fresh, "TAKEN1");
    EXPECT_LE(fresh.size(), LevelService::kMaxLevelId);
    // Searching backwards from position 0 tests for a prefix: the new id still begins with the
    // code for the current time.
    EXPECT_EQ(fresh.rfind(LevelCode(kNow), 0), 0u) << fresh;
    // The local level moves to its new id; an entry left under the old one would be a duplicate.
    EXPECT_EQ(Local("TAKEN1"), nullptr);
    ASSERT_NE(Local(fresh), nullptr);
    EXPECT_TRUE(Local(fresh)->published);

    // Both levels are on the service under their own codes.
    std::optional<LevelInfo> theirs = Await(service().Read("TAKEN1"));
    std::optional<LevelInfo> mine = Await(service().Read(fresh));
    ASSERT_TRUE(theirs && mine);
    EXPECT_EQ(theirs->name, "Theirs");
    EXPECT_EQ(mine->name, "Mine");
}

TEST_F(LevelServiceTest, ARepublishByAnotherPlayerIsRefusedAndChangesNothing) {
    AddLocalLevel("OWNED1", "Original");
    ASSERT_TRUE(Await(service().Publish(*Local("OWNED1"))).ok);

    Install();
    LevelInfo& copy = AddLocalLevel("OWNED1", "Hijacked", "Other");
    // Being marked as published is what sets this apart from a fresh level with a clashing id: the
    // refusal stands and no new id is drawn.
    copy.published = true;
    copy.verificationId = "not-the-owners";
    ASSERT_TRUE(LocalLevelGroup::Instance().Save());
    const LevelInfo before = *Local("OWNED1");
    PublishResult r = Await(service().Publish(before));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.idRedrawn);
    // The reason returned to the caller holds the HTTP status 403, while the player's message
    // names only the kind of failure, ProtocolError.
    EXPECT_NE(r.reason.find("403"), std::string::npos) << r.reason;
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              "Unable to publish level (ProtocolError). Please check your connection and try "
              "again.");
    EXPECT_EQ(Local("OWNED1")->verificationId, "not-the-owners");
    EXPECT_EQ(Local("OWNED1")->name, "Hijacked");
    std::optional<LevelInfo> served = Await(service().Read("OWNED1"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->name, "Original");
}

TEST_F(LevelServiceTest, ANamesSecretIsKeptCarriedAndNeverLoggedAndTheNameIsRefusedToOthers) {
    // Capturing starts before the first request, so the check at the end covers the log of the
    // whole test.
    log::Capture logged;
    // The first publish under a name claims it; its secret stays in the profile.
    AddLocalLevel("NAME01", "Named");
    ASSERT_TRUE(Await(service().Publish(*Local("NAME01"))).ok);
    // Indexing adds an empty entry when the name is missing, so the length check is what proves
    // that a secret was stored.
    const std::string maker = UserSettings::Instance().userSecrets["Maker"];
    EXPECT_EQ(maker.size(), 32u);
    // A score under a new name claims that one; later scores and publishes carry the secret.
    ScoreResult first = Await(service().SubmitScore({"NAME01", "Ann", 4}));
    ASSERT_TRUE(first.board);
    const std::string ann = UserSettings::Instance().userSecrets["Ann"];
    EXPECT_EQ(ann.size(), 32u);
    ScoreResult again = Await(service().SubmitScore({"NAME01", "Ann", 6}));
    ASSERT_TRUE(again.board);
    EXPECT_FALSE(again.nameTaken);
    // The later score of 6 replaces 4 as the highest, which shows that it was accepted under the
    // same name and secret.
    EXPECT_EQ(again.board->max, 6);
    EXPECT_EQ(UserSettings::Instance().userSecrets["Ann"], ann);
    ASSERT_TRUE(Await(service().Publish(*Local("NAME01"))).ok);
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().userSecrets["Ann"], ann);  // saved

    // On another device both names are someone else's: nothing is stored, nor a new id drawn.
    Install();
    ScoreResult taken = Await(service().SubmitScore({"NAME01", "Ann", 8}));
    EXPECT_TRUE(taken.nameTaken);
    EXPECT_FALSE(taken.board);
    AddLocalLevel("NAME02", "Mine too");
    PublishResult refused = Await(service().Publish(*Local("NAME02")));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.nameTaken);
    EXPECT_FALSE(refused.idRedrawn);
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Unable to publish level: the name Maker belongs to another "
                                       "player. Please choose another user name."});
    EXPECT_FALSE(Local("NAME02")->published);
    // A refused score and a refused publish must not leave a secret for a name this player does
    // not hold.
    EXPECT_TRUE(UserSettings::Instance().userSecrets.empty());
    EXPECT_FALSE(Await(service().Read("NAME02")));
    // Waiting for the last request to be logged means that the server's log is complete when it is
    // searched for the secrets.
    AwaitLogged("GET /read?file=NAME02 ", 1);
    for (const std::string& secret : {maker, ann}) {
        EXPECT_FALSE(logged.Contains(secret));
        EXPECT_EQ(server->log().find(secret), std::string::npos);
    }
}

TEST_F(LevelServiceTest, ASearchIsTrimmedAndUpperCasedAndOpensInSearchMode) {
    AddLocalLevel("AB12CD", "Found");
    ASSERT_TRUE(Await(service().Publish(*Local("AB12CD"))).ok);
    // The new player has no local copy, so the level can come only from the service.
    Install();
    EXPECT_TRUE(Await(service().SearchLevelId(" ab12cd ")));
    AwaitLogged("GET /read?file=AB12CD ", 1);
    // The count is only expected, but the next check must stop the test, because back() on an
    // empty list is undefined.
    EXPECT_EQ(opened.levels.size(), 1u);
    ASSERT_FALSE(opened.levels.empty());
    EXPECT_EQ(opened.levels.back().id, "AB12CD");
    EXPECT_EQ(opened.levels.back().name, "Found");
    EXPECT_FALSE(opened.levels.back().dataString.empty());
    EXPECT_EQ(UserSettings::Instance().lastPlayedUserSongIds.count("AB12CD"), 1u);

    // Three spaces are trimmed to the same empty id as the first case, so both give the same
    // message.
    for (const char* blank : {"", "   "})
        EXPECT_FALSE(Await(service().SearchLevelId(blank)));
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"Please enter level ID.", "Please enter level ID."}));
    EXPECT_FALSE(Await(service().SearchLevelId("NOSUCH")));
    EXPECT_EQ(messages.shown.back(), "Unable to load level. Please check level id and try again.");
}

TEST_F(LevelServiceTest, WithNoNetworkNewIsEmptyUncachedAndAskedAgain) {
    server->Stop();
    std::vector<LevelInfo> none = Await(service().RequestUserLevels(UserListType::New));
    EXPECT_TRUE(none.empty());
    // A failed fetch must not be cached as an empty list, or the request after the network returns
    // would be answered with nothing.
    EXPECT_EQ(service().userListCache->count(UserListType::New), 0u);
    EXPECT_TRUE(messages.shown.empty());  // an empty list, no message

    // Next time it goes to the network again; a fetched list is then served from memory.
    testing::LoopbackAnswers peer({R"({"levelInfos":[{"id":"X1","name":"Back"}]})"});
    PointAt(peer.url(), peer.url("/o/"));
    std::vector<LevelInfo> got = Await(service().RequestUserLevels(UserListType::New));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, "X1");
    EXPECT_EQ(Await(service().RequestUserLevels(UserListType::New)).size(), 1u);
    // Two requests for the list but a single recorded line: the second was answered from memory.
    EXPECT_EQ(peer.lines, std::vector<std::string>{"GET /recent HTTP/1.1"});
}

TEST_F(LevelServiceTest, EachListComesFromItsAddressAndAPublishDropsTheCachedNew) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // list is requested.
    std::ofstream(server->bucket() / "caches/picks.json")
        << R"({"levelInfos":[{"id":"PICK1","name":"Chosen"}]})";
    std::vector<LevelInfo> picks = Await(service().RequestUserLevels(UserListType::OurPicks));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].name, "Chosen");
    EXPECT_TRUE(Await(service().RequestUserLevels(UserListType::Trending)).empty());
    EXPECT_TRUE(Await(service().RequestUserLevels(UserListType::New)).empty());
    // An empty list that the service did answer is cached, unlike one that failed to arrive. The
    // publish below therefore has something to drop.
    EXPECT_EQ(service().userListCache->count(UserListType::New), 1u);

    AddLocalLevel("FRESH1", "Fresh");
    ASSERT_TRUE(Await(service().Publish(*Local("FRESH1"))).ok);
    EXPECT_EQ(service().userListCache->count(UserListType::New), 0u);
    // Only New can gain a level through a publish here, so the picks stay cached.
    EXPECT_EQ(service().userListCache->count(UserListType::OurPicks), 1u);
    std::vector<LevelInfo> fresh = Await(service().RequestUserLevels(UserListType::New));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].id, "FRESH1");
    EXPECT_TRUE(fresh[0].dataString.empty());  // lists carry no songs
}

TEST_F(LevelServiceTest, AudioFetchedOnceIsServedFromMemory) {
    std::ofstream(server->bucket() / "audio/song-one.mp3", std::ios::binary) << "ID3fake-audio";
    auto first = Await(service().GetAudioClip("song-one.mp3"));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->begin(), first->end()), "ID3fake-audio");
    // The first request is in the log before the second call, so the count of one afterwards shows
    // that no further request was made for the clip.
    AwaitLogged("/o/audio", 1);
    auto second = Await(service().GetAudioClip("song-one.mp3"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(server->Count("/o/audio"), 1);
    EXPECT_FALSE(Await(service().GetAudioClip("missing.mp3")));
    // A failed fetch leaves no cache entry, so a clip that appears later can still be fetched.
    EXPECT_EQ(service().cachedAudioClips->count("missing.mp3"), 0u);
}

TEST_F(LevelServiceTest, WithTheServiceStoppedEachRequestSaysSoAndTheDraftIsKept) {
    AddLocalLevel("DRAFT1", "Draft");
    server->Stop();
    PublishResult r = Await(service().Publish(*Local("DRAFT1")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(Local("DRAFT1")->published);
    EXPECT_TRUE(Local("DRAFT1")->verificationId.empty());
    EXPECT_FALSE(Await(service().SearchLevelId("DRAFT1")));
    // One message for the publish and one for the search, in that order. The score is sent after
    // this check and reports its failure through the outcome.
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{
                  "Unable to publish level (ConnectionError). Please check your connection and "
                  "try again.",
                  "Unable to load level. Please check level id and try again."}));
    EXPECT_TRUE(opened.levels.empty());
    ScoreResult score = Await(service().SubmitScore({"DRAFT1", "Maker", 10}));
    EXPECT_EQ(score.outcome, net::HttpResult::ConnectionError);
    EXPECT_FALSE(score.board);
}

TEST_F(LevelServiceTest, AnUnreadableAnswerIsReportedAndLosesNothing) {
    // One unreadable reply for each of the two requests below.
    testing::LoopbackAnswers peer({"not json", "not json"});
    PointAt(peer.url(), peer.url("/o/"));
    AddLocalLevel("ODD1", "Odd");
    EXPECT_FALSE(Await(service().Publish(*Local("ODD1"))).ok);
    EXPECT_FALSE(Local("ODD1")->published);
    EXPECT_FALSE(Await(service().SearchLevelId("ODD1")));
    EXPECT_TRUE(opened.levels.empty());
    // The service was reached, so the publish message names no connection or protocol error,
    // unlike the one shown when the service is stopped.
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{
                  "Unable to publish level. Please check your connection and try again.",
                  "Unable to load level. Please check level id and try again."}));
}

}  // namespace
}  // namespace zv

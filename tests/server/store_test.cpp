// The storage tests, run on SQLite and, where a cluster can be started, on PostgreSQL.
#include "server/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

using testing::EditorLevel;
using testing::kNow;

// Drives a LevelStore through its public calls and checks both the outcome each call returns and
// what a later read shows. The fixture opens a store for the backend named by the test parameter,
// and its helpers fill in the arguments most tests don't care about. Time is always passed in as
// an offset from kNow, so windows and orderings are tested without sleeping. Tests that depend on
// ownership hashes, score ceilings or play windows call the store directly instead of going
// through the helpers.
constexpr int64_t kDay = 86400;

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    // An empty db_ means the backend can't be had here. Skipping in SetUp also keeps the test body
    // from running, so store_ is not dereferenced while null.
    void SetUp() override {
        std::string why;
        db_ = testing::BackendDb(GetParam(), dir_.path(), why);
        if (db_.empty())
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        store_ = OpenStore(db_, 4);
    }

    LevelStore& store() { return *store_; }
    // `hash` is what a new level is stored under, `presented` is what must match the stored one to
    // replace it. The empty claim leaves creator names out of the test.
    PublishOutcome Pub(const LevelInfo& l, const std::string& hash, const std::string& presented,
                       int64_t now) {
        return store().Publish(l, hash, presented, {}, 1000000, now).outcome;
    }
    // The zero window lets the same caller count repeatedly at one instant, which the loops below
    // rely on.
    bool Play(const std::string& id, int64_t now) {
        return store().CountPlay(id, "10.0.0.1", 0, now) == PlayOutcome::Counted;
    }
    // On a board taken as built in, so that no level needs publishing first.
    LeaderboardResponse Score(const ScoreInfo& s, int64_t now) {
        // The explicit ceiling stands in for a published level's own. Stored is expected even for
        // a score below the user's best, since the board simply keeps the better one.
        ScoreResult r = store().SubmitScore(s, {}, int64_t(1) << 40, now);
        EXPECT_EQ(r.status, ScoreResult::Stored);
        return r.board;
    }

    std::string db_;
    zv::testing::TempDir dir_{"zorvane-store"};
    // Declared after dir_ so that it is destroyed first: the store closes before its directory
    // goes away.
    std::unique_ptr<LevelStore> store_;
};

TEST_P(StoreTest, PublishStoresOnceAndReplacesOnlyWithTheMatchingHash) {
    LevelInfo first = EditorLevel("AB12", "First");
    EXPECT_EQ(Pub(first, "hash-a", "", kNow), PublishOutcome::Created);

    LevelInfo other = EditorLevel("AB12", "Intruder");
    EXPECT_EQ(Pub(other, "hash-b", "", kNow + 1), PublishOutcome::Refused);
    // Presenting the same hash as the one offered proves nothing; the comparison is with the
    // stored hash-a.
    EXPECT_EQ(Pub(other, "hash-b", "hash-b", kNow + 1), PublishOutcome::Refused);
    EXPECT_EQ(store().Read("AB12")->name, "First");

    LevelInfo update = EditorLevel("AB12", "Second");
    EXPECT_EQ(Pub(update, "hash-c", "hash-a", kNow + 2), PublishOutcome::Replaced);
    std::optional<LevelInfo> read = store().Read("AB12");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Second");
    EXPECT_EQ(read->dataString, update.dataString);
    EXPECT_EQ(read->localId, update.localId);
    // The owner's hash did not move to the fresh one offered with the update.
    EXPECT_EQ(Pub(update, "x", "hash-c", kNow + 3), PublishOutcome::Refused);
    EXPECT_FALSE(store().Read("ZZZ"));
}

TEST_P(StoreTest, RecentListsNewestFirstWithoutSongs) {
// GCC 12 wrongly sees an overlapping or oversized copy in a one-letter literal + std::string
// once this is inlined (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    for (int i = 0; i < 5; ++i)
        Pub(EditorLevel("L" + std::to_string(i)), "h", "", kNow + i);
#pragma GCC diagnostic pop
    // A replacement keeps its place: New orders by first publication.
    Pub(EditorLevel("L0", "Again"), "x", "h", kNow + 10);
    // The order is L4, L3, L2, L1, L0, so offset 0 gives L4 to L2 and offset 3 gives the remaining
    // L1 and L0.
    std::vector<LevelInfo> page = store().Recent(0, 3);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].id, "L4");
    EXPECT_EQ(page[2].id, "L2");
    EXPECT_TRUE(page[0].dataString.empty());
    std::vector<LevelInfo> next = store().Recent(3, 3);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1].id, "L0");
    EXPECT_EQ(next[1].name, "Again");
}

TEST_P(StoreTest, PlaysCountAndPopularWeighsOnlyTheRecentWindow) {
    for (const char* id : {"OLD", "NEW", "NONE"})
        Pub(EditorLevel(id), "h", "", kNow);
    // OLD has more plays in total, but all of them lie 30 days back: outside the 7-day window and
    // inside the 60-day one. NEW's two plays fall in both.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Play("OLD", kNow - 30 * kDay));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Play("NEW", kNow - kDay));
    EXPECT_FALSE(Play("MISSING", kNow));

    // The level's own count covers plays of whatever age, unlike the window used for ranking.
    EXPECT_EQ(store().Read("OLD")->playCount, 5);
    std::vector<LevelInfo> week = store().Popular(kNow - 7 * kDay, 0, 10);
    // NONE is absent too: a level without plays in the window is left out, not listed with zero.
    ASSERT_EQ(week.size(), 1u);
    EXPECT_EQ(week[0].id, "NEW");
    EXPECT_EQ(week[0].playCount, 2);
    std::vector<LevelInfo> all = store().Popular(kNow - 60 * kDay, 0, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "OLD");
}

TEST_P(StoreTest, ScoresKeepEachUsersBestAndAnswerTheBoard) {
    Score({"AB12", "ann", 300}, kNow);
    Score({"AB12", "bob", 200}, kNow + 1);
    LeaderboardResponse b = Score({"AB12", "ann", 100}, kNow + 2);
    ASSERT_EQ(b.leaderboard.size(), 2u);
    EXPECT_EQ(b.leaderboard[0].username, "ann");
    EXPECT_EQ(b.leaderboard[0].score, 300);
    // Counts users, not submissions: three scores so far, two names.
    EXPECT_EQ(b.globalCount, 2);
    b = Score({"AB12", "bob", 400}, kNow + 3);
    EXPECT_EQ(b.leaderboard[0].username, "bob");
    EXPECT_EQ(b.max, 400);
    EXPECT_EQ(b.min, 300);
    // Boards are per level.
    EXPECT_EQ(store().Board("OTHER").globalCount, 0);
    EXPECT_TRUE(store().Board("OTHER").leaderboard.empty());
}

TEST_P(StoreTest, BoardOfTheWorkedExample) {
    // 10 scores from 500 up, 100 lower ones down to 100.
    for (int i = 0; i < 10; ++i)
        Score({"LVL", "top" + std::to_string(i), 500 + 10 * i}, kNow);
    // The highest of these is 100 + 3 * 99 = 397, so none can reach the top ten, which start at
    // 500.
    for (int i = 0; i < 100; ++i)
        Score({"LVL", "low" + std::to_string(i), 100 + 3 * i}, kNow);
    LeaderboardResponse b = store().Board("LVL");
    EXPECT_EQ(b.leaderboard.size(), 10u);
    // min, max and count describe only the ten entries shown, while the global figures cover all
    // 110.
    EXPECT_EQ(b.min, 500);
    EXPECT_EQ(b.max, 590);
    EXPECT_EQ(b.count, 10);
    EXPECT_EQ(b.globalCount, 110);
    EXPECT_EQ(b.globalMin, 100);
}

TEST_P(StoreTest, EqualScoresRankByWhoReachedThemFirst) {
    Score({"LVL", "zed", 50}, kNow);
    Score({"LVL", "amy", 50}, kNow + 5);
    LeaderboardResponse b = store().Board("LVL");
    ASSERT_EQ(b.leaderboard.size(), 2u);
    // By name amy would come first, so this shows that the earlier time decides the tie.
    EXPECT_EQ(b.leaderboard[0].username, "zed");
}

TEST_P(StoreTest, ConcurrentWritersAllLand) {
    Pub(EditorLevel("C1"), "h", "", kNow);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
// GCC 12 wrongly sees an overlapping or oversized copy in a one-letter literal + std::string
// once this is inlined (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // An exception leaving a thread's function would end the whole process, so it is
                // counted here and checked after the joins.
                try {
                    // Names must not collide across threads, or the board would merge them: i
                    // stays below 100, so thread 7 uses user700 to user724. That gives 8 * 25 =
                    // 200 users.
                    Score({"C1", "user" + std::to_string(t * 100 + i), i}, kNow);
                    Play("C1", kNow);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
#pragma GCC diagnostic pop
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store().Board("C1").globalCount, 200);
    EXPECT_EQ(store().Read("C1")->playCount, 200);
}

TEST_P(StoreTest, TextWithQuotesIsStoredAsData) {
    LevelInfo l = EditorLevel("Q1", "Robert'); DROP TABLE levels;--");
    Pub(l, "h", "", kNow);
    Score({"Q1", "o'brien \"x\"", 7}, kNow);
    // Reading the level back also shows that the table survived the name.
    EXPECT_EQ(store().Read("Q1")->name, l.name);
    EXPECT_EQ(store().Board("Q1").leaderboard.at(0).username, "o'brien \"x\"");
}

TEST_P(StoreTest, ScoresNeedAKnownLevelACeilingAndTheNamesOwner) {
    store().Publish(EditorLevel("K1"), "h", "", {}, 10, kNow);
    // The fields are the name, the hash presented as proof, and the hash to store if the name is
    // still free. Here it is free, so the first score claims it.
    NameClaim ann{"ann", "", "ann-hash"};
    // With no ceiling passed, the one given at publication applies: 10 is still accepted, 11 below
    // is not.
    ScoreResult r = store().SubmitScore({"K1", "ann", 10}, ann, std::nullopt, kNow);
    EXPECT_EQ(r.status, ScoreResult::Stored);
    EXPECT_TRUE(r.nameClaimed);
    EXPECT_EQ(r.ceiling, 10);

    struct Case {
        const char* what;
        ScoreInfo score;
        NameClaim claim;
        ScoreResult::Status status;
    } cases[] = {
        {"above the ceiling", {"K1", "ann", 11}, {"ann", "ann-hash", "x"}, ScoreResult::TooHigh},
        {"unknown level", {"NOPE", "ann", 1}, {"ann", "ann-hash", "x"}, ScoreResult::UnknownLevel},
        {"no secret", {"K1", "ann", 5}, {"ann", "", "x"}, ScoreResult::NameTaken},
        {"wrong secret", {"K1", "ann", 5}, {"ann", "bob-hash", "x"}, ScoreResult::NameTaken},
        {"the owner", {"K1", "ann", 5}, {"ann", "ann-hash", "x"}, ScoreResult::Stored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store().SubmitScore(c.score, c.claim, std::nullopt, kNow).status, c.status)
            << c.what;
    // A taken name cannot publish either, and a refused publish claims nothing.
    LevelInfo theirs = EditorLevel("K2");
    theirs.creator = "ann";
    EXPECT_EQ(store().Publish(theirs, "h2", "", {"ann", "", "y"}, 10, kNow).outcome,
              PublishOutcome::NameTaken);
    EXPECT_FALSE(store().Read("K2"));
    // The name cat is free, so the refusal comes from K1's unmatched hash. The claim must be
    // undone with it, which the next submission shows by claiming cat under another hash.
    EXPECT_EQ(
        store().Publish(EditorLevel("K1"), "h3", "", {"cat", "", "cat-hash"}, 10, kNow).outcome,
        PublishOutcome::Refused);
    EXPECT_TRUE(store()
                    .SubmitScore({"K1", "cat", 1}, {"cat", "", "other"}, std::nullopt, kNow)
                    .nameClaimed);
    EXPECT_EQ(store().Board("K1").globalCount, 2);
}

TEST_P(StoreTest, TwoInstancesOnOneDatabaseCountOnePlayPerWindow) {
    // A second store on the same database, so a window remembered only in one instance's memory
    // would fail the TooSoon check below.
    std::unique_ptr<LevelStore> other = OpenStore(db_, 2);
    store().Publish(EditorLevel("W1"), "h", "", {}, 10, kNow);
    EXPECT_EQ(store().CountPlay("W1", "10.0.0.9", 300, kNow), PlayOutcome::Counted);
    EXPECT_EQ(other->CountPlay("W1", "10.0.0.9", 300, kNow + 10), PlayOutcome::TooSoon);
    EXPECT_EQ(other->CountPlay("W1", "10.0.0.8", 300, kNow + 10), PlayOutcome::Counted);
    EXPECT_EQ(other->CountPlay("NOPE", "10.0.0.9", 300, kNow), PlayOutcome::UnknownLevel);
    EXPECT_EQ(store().Read("W1")->playCount, 2);
    // The window excludes its end: exactly 300 seconds after the counted play, the same caller
    // counts again.
    EXPECT_EQ(other->CountPlay("W1", "10.0.0.9", 300, kNow + 300), PlayOutcome::Counted);
}

TEST_P(StoreTest, WritesFailOnceTheDatabaseFileIsRemoved) {
    if (GetParam() != "sqlite")
        GTEST_SKIP() << "a SQLite file only";
    Pub(EditorLevel("D1"), "h", "", kNow);
    store().Check();
    // Removing a name that doesn't exist is no error, so the side files may be absent. On POSIX
    // systems an open file outlives its name, and writes to it could otherwise appear to succeed
    // and then be lost.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(db_ + suffix);
    EXPECT_THROW(Score({"D1", "ann", 1}, kNow), StoreError);
    EXPECT_THROW(store().CountPlay("D1", "a", 0, kNow), StoreError);
    EXPECT_THROW(store().Check(), StoreError);
    // The failed calls must not have recreated an empty database in its place.
    EXPECT_FALSE(std::filesystem::exists(db_));
    // A new store may create it afresh: the operator's restart.
    EXPECT_NO_THROW(OpenStore(db_, 1));
}

// The last argument names each instance after its backend, so one can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zv::server

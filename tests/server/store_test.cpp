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

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1798416000;

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            store_ = OpenStore((dir_ / "levels.db").string(), 4);
            return;
        }
        std::string why;
        std::string conninfo = testing::PostgresConnInfo(why);
        if (conninfo.empty())
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        // One cluster serves the whole process: start every test from empty tables.
        OpenPostgres(conninfo)->Run("DROP TABLE IF EXISTS levels, play_days, scores", {});
        store_ = OpenStore(conninfo, 4);
    }

    LevelStore& store() { return *store_; }

    zv::testing::TempDir dir_{"zorvane-store"};
    std::unique_ptr<LevelStore> store_;
};

TEST_P(StoreTest, PublishStoresOnceAndReplacesOnlyWithTheMatchingHash) {
    LevelInfo first = EditorLevel("AB12", "First");
    EXPECT_EQ(store().Publish(first, "hash-a", "", kNow), PublishOutcome::Created);

    LevelInfo other = EditorLevel("AB12", "Intruder");
    EXPECT_EQ(store().Publish(other, "hash-b", "", kNow + 1), PublishOutcome::Refused);
    EXPECT_EQ(store().Publish(other, "hash-b", "hash-b", kNow + 1), PublishOutcome::Refused);
    EXPECT_EQ(store().Read("AB12")->name, "First");

    LevelInfo update = EditorLevel("AB12", "Second");
    EXPECT_EQ(store().Publish(update, "hash-c", "hash-a", kNow + 2), PublishOutcome::Replaced);
    std::optional<LevelInfo> read = store().Read("AB12");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Second");
    EXPECT_EQ(read->dataString, update.dataString);
    EXPECT_EQ(read->localId, update.localId);
    // The owner's hash did not move to the fresh one offered with the update.
    EXPECT_EQ(store().Publish(update, "x", "hash-c", kNow + 3), PublishOutcome::Refused);
    EXPECT_FALSE(store().Read("ZZZ"));
}

TEST_P(StoreTest, RecentListsNewestFirstWithoutSongs) {
// GCC 12 wrongly sees an overlapping or oversized copy in a one-letter literal + std::string
// once this is inlined (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    for (int i = 0; i < 5; ++i)
        store().Publish(EditorLevel("L" + std::to_string(i)), "h", "", kNow + i);
#pragma GCC diagnostic pop
    // A replacement keeps its place: New orders by first publication.
    store().Publish(EditorLevel("L0", "Again"), "x", "h", kNow + 10);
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
        store().Publish(EditorLevel(id), "h", "", kNow);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(store().CountPlay("OLD", kNow - 30 * kDay));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(store().CountPlay("NEW", kNow - kDay));
    EXPECT_FALSE(store().CountPlay("MISSING", kNow));

    EXPECT_EQ(store().Read("OLD")->playCount, 5);
    std::vector<LevelInfo> week = store().Popular(kNow - 7 * kDay, 0, 10);
    ASSERT_EQ(week.size(), 1u);
    EXPECT_EQ(week[0].id, "NEW");
    EXPECT_EQ(week[0].playCount, 2);
    std::vector<LevelInfo> all = store().Popular(kNow - 60 * kDay, 0, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "OLD");
}

TEST_P(StoreTest, ScoresKeepEachUsersBestAndAnswerTheBoard) {
    store().SubmitScore({"AB12", "ann", 300}, kNow);
    store().SubmitScore({"AB12", "bob", 200}, kNow + 1);
    LeaderboardResponse b = store().SubmitScore({"AB12", "ann", 100}, kNow + 2);
    ASSERT_EQ(b.leaderboard.size(), 2u);
    EXPECT_EQ(b.leaderboard[0].username, "ann");
    EXPECT_EQ(b.leaderboard[0].score, 300);
    EXPECT_EQ(b.globalCount, 2);
    b = store().SubmitScore({"AB12", "bob", 400}, kNow + 3);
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
        store().SubmitScore({"LVL", "top" + std::to_string(i), 500 + 10 * i}, kNow);
    for (int i = 0; i < 100; ++i)
        store().SubmitScore({"LVL", "low" + std::to_string(i), 100 + 3 * i}, kNow);
    LeaderboardResponse b = store().Board("LVL");
    EXPECT_EQ(b.leaderboard.size(), 10u);
    EXPECT_EQ(b.min, 500);
    EXPECT_EQ(b.max, 590);
    EXPECT_EQ(b.count, 10);
    EXPECT_EQ(b.globalCount, 110);
    EXPECT_EQ(b.globalMin, 100);
}

TEST_P(StoreTest, EqualScoresRankByWhoReachedThemFirst) {
    store().SubmitScore({"LVL", "zed", 50}, kNow);
    store().SubmitScore({"LVL", "amy", 50}, kNow + 5);
    LeaderboardResponse b = store().Board("LVL");
    ASSERT_EQ(b.leaderboard.size(), 2u);
    EXPECT_EQ(b.leaderboard[0].username, "zed");
}

TEST_P(StoreTest, ConcurrentWritersAllLand) {
    store().Publish(EditorLevel("C1"), "h", "", kNow);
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
                try {
                    store().SubmitScore({"C1", "u" + std::to_string(t * 100 + i), i}, kNow);
                    store().CountPlay("C1", kNow);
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
    store().Publish(l, "h", "", kNow);
    store().SubmitScore({"Q1", "o'brien \"x\"", 7}, kNow);
    EXPECT_EQ(store().Read("Q1")->name, l.name);
    EXPECT_EQ(store().Board("Q1").leaderboard.at(0).username, "o'brien \"x\"");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zv::server

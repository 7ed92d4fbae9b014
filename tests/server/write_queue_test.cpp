// The write queue on a real SQLite file: writes from many threads grouped into shared
// transactions, each keeping or losing only its own part.
#include "server/write_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

class WriteQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = std::make_shared<SqliteFile>(dir_ / "q.db");
        reader_ = OpenSqlite(file_);
        reader_->Run("CREATE TABLE t (k TEXT PRIMARY KEY, v BIGINT NOT NULL)");
        queue_ = std::make_unique<WriteQueue>(OpenSqlite(file_));
    }

    int64_t Rows(const std::string& where = "1") {
        return std::stoll(reader_->Run("SELECT COUNT(*) FROM t WHERE " + where).rows[0][0]);
    }

    zv::testing::TempDir dir_{"zorvane-queue"};
    std::shared_ptr<SqliteFile> file_;
    std::unique_ptr<SqlConnection> reader_;
    std::unique_ptr<WriteQueue> queue_;
};

// Each thread's writes cycle through keeping, undoing and throwing after writing; whatever
// shares a transaction with them, only the kept ones remain, and each caller hears its own.
TEST_F(WriteQueueTest, EachWriteKeepsOrLosesOnlyItsOwnPart) {
    constexpr int kThreads = 8, kEach = 60;
    std::atomic<int> wrongAnswers{0}, posted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                const int kind = i % 3;  // 0 kept, 1 undone, 2 throws
                auto write = [key, kind](SqlConnection& c) {
                    c.Run("INSERT INTO t (k, v) VALUES ($1, $2)", {key, int64_t(kind)});
                    if (kind == 2)
                        throw StoreError("refused " + key);
                    return kind == 0;
                };
                if (i % 2 == 0) {
                    try {
                        queue_->Run(write);
                        if (kind == 2)
                            ++wrongAnswers;
                    } catch (const StoreError& e) {
                        if (kind != 2 || e.what() != "refused " + key)
                            ++wrongAnswers;
                    }
                } else {
                    // Told later, perhaps on another thread; waited for below.
                    queue_->Post(write, [&, kind](std::exception_ptr e) {
                        if ((e != nullptr) != (kind == 2))
                            ++wrongAnswers;
                        ++posted;
                    });
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    queue_->Run([](SqlConnection&) { return true; });  // after every write posted before it
    EXPECT_EQ(posted.load(), kThreads * kEach / 2);
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(Rows(), kThreads * kEach / 3);
    EXPECT_EQ(Rows("v <> 0"), 0);
}

// A transaction that cannot start fails every write in it, and each caller hears so.
TEST_F(WriteQueueTest, AFailedTransactionFailsEveryWriteInIt) {
    queue_->Run([](SqlConnection& c) {
        c.Run("INSERT INTO t (k, v) VALUES ('before', 0)");
        return true;
    });
    std::filesystem::remove(dir_ / "q.db");
    int failed = 0;
    for (int i = 0; i < 3; ++i)
        queue_->Post([](SqlConnection& c) { return c.Run("DELETE FROM t").changed >= 0; },
                     [&](std::exception_ptr e) { failed += e != nullptr; });
    EXPECT_THROW(queue_->Run([](SqlConnection&) { return true; }), StoreError);
    EXPECT_EQ(failed, 3);
}

}  // namespace
}  // namespace zv::server

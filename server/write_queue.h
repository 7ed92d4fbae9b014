// Writes to a database that takes one writer at a time (SQLite), grouped: what queues while
// a transaction commits goes into the next one, each write in a savepoint of its own so that
// one write's refusal or failure leaves the others. A caller that finds no transaction under
// way writes the batch itself, with no thread to wake and none to wait for; when more has
// queued meanwhile the queue's own thread takes over, so that no caller is kept writing for
// the others. Each caller hears of its own write alone, once it is committed.
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/db.h"

namespace zv::server {

class WriteQueue {
  public:
    // Keeps what it wrote when it returns true, undoes it when false; may throw. Runs on the
    // thread writing the batch.
    using Write = std::function<bool(SqlConnection&)>;
    // Told once the write is committed (null) or has failed: what the write threw, or the
    // StoreError of a transaction that failed, of which nothing is kept. It runs on the thread
    // that wrote the batch (the caller's own, or the queue's), so it should return quickly and
    // must not wait for another write.
    using Done = std::function<void(std::exception_ptr)>;

    explicit WriteQueue(std::unique_ptr<SqlConnection> connection);
    // Waits for the writes under way, then stops the thread.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Safe from any thread. Returns at once while another write is under way; else writes
    // (and tells `done`) before it returns.
    void Post(Write write, Done done);
    // Safe from any thread; returns once the write is committed (so an answer given after it
    // survives the service being killed), or rethrows its failure.
    void Run(const Write& write);

  private:
    struct Job {
        Write write;
        Done done;
        std::exception_ptr error;
    };
    void Loop();
    // Commits what is queued and tells each caller; with the lock held on entry and on return.
    void WriteBatch(std::unique_lock<std::mutex>& lock);
    void Commit(std::vector<Job>& batch) noexcept;

    std::unique_ptr<SqlConnection> c_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Job> queued_;
    bool writing_ = false;   // a caller or the thread is writing
    bool handedOn_ = false;  // the thread is to go on with what has queued
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zv::server

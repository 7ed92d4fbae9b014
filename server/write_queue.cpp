/*
 * Commits jobs from many threads over one connection, in shared transactions. Post adds a job to
 * queued_ under mutex_; whoever turns writing_ on owns the connection until it is turned off, so
 * c_ needs no lock of its own. WriteBatch takes the whole queue, then commits it and tells the
 * listeners with the mutex released. Jobs left after a caller's batch pass to Loop through
 * handedOn_.
 */
#include "server/write_queue.h"

namespace zv::server {

// thread_ is the last member declared, so Loop starts only after the mutex, the condition variable
// and the flags it reads are constructed.
WriteQueue::WriteQueue(std::unique_ptr<SqlConnection> connection)
    : c_(std::move(connection)), thread_([this] { Loop(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_one();
    thread_.join();
}

void WriteQueue::Post(Write write, Done done) {
    std::unique_lock lock(mutex_);
    queued_.push_back({std::move(write), std::move(done), nullptr});
    if (writing_)
        return;
    writing_ = true;
    WriteBatch(lock);
    if (queued_.empty()) {
        writing_ = false;
        return;
    }
    // writing_ stays true across the handover, so a Post that comes before the thread wakes only
    // queues its job, and two threads never use the connection together.
    handedOn_ = true;
    lock.unlock();
    arrived_.notify_one();
}

void WriteQueue::Run(const Write& write) {
    std::mutex m;
    std::condition_variable told;
    bool done = false;
    std::exception_ptr error;
    Post(write, [&](std::exception_ptr e) {
        // Notified under the lock: this frame may be gone as soon as it is released.
        std::lock_guard lock(m);
        error = e;
        done = true;
        told.notify_one();
    });
    std::unique_lock lock(m);
    told.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

void WriteQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [&] { return handedOn_ || (stopping_ && !writing_); });
        if (!handedOn_)
            return;
        handedOn_ = false;
        while (!queued_.empty())
            WriteBatch(lock);
        writing_ = false;
    }
}

void WriteQueue::WriteBatch(std::unique_lock<std::mutex>& lock) {
    std::vector<Job> batch;
    batch.swap(queued_);
    lock.unlock();
    Commit(batch);
    for (Job& j : batch) {
        try {
            j.done(j.error);
        } catch (...) {
            // A listener's fault is not the write's; the others still hear of theirs.
        }
    }
    // Destroys the callers' closures, and whatever they captured, before the mutex is taken again.
    batch.clear();
    lock.lock();
}
void WriteQueue::Commit(std::vector<Job>& batch) noexcept {
    auto failAll = [&](std::exception_ptr e) {
        for (Job& j : batch)
            if (!j.error)
                j.error = e;
    };
    try {
        c_->Check();
        c_->Begin();
    } catch (...) {
        failAll(std::current_exception());
        return;
    }
    for (Job& j : batch) {
        try {
            c_->Run("SAVEPOINT one_write");
        } catch (...) {
            c_->Rollback();
            failAll(std::current_exception());
            return;
        }
        bool keep = false;
        try {
            keep = j.write(*c_);
        } catch (...) {
            j.error = std::current_exception();
        }
        try {
            // ROLLBACK TO undoes the write but leaves the savepoint open, so RELEASE follows in
            // both cases.
            if (!keep)
                c_->Run("ROLLBACK TO one_write");
            c_->Run("RELEASE one_write");
        } catch (...) {
            // The database ended the transaction itself (a full disk, say).
            c_->Rollback();
            failAll(std::current_exception());
            return;
        }
    }
    try {
        c_->Commit();
    } catch (...) {
        c_->Rollback();
        failAll(std::current_exception());
    }
}

}  // namespace zv::server

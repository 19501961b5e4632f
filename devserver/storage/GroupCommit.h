#pragma once

// Group commit: the writes of many requests share one transaction, committed every short
// interval by a thread of its own, instead of one commit (one write of the log) per request.
//
// A writer holds db.mutex(), calls Database::join_batch() (which opens the shared transaction
// when none is open) and does its work inside a BatchMember; the number join_batch() returned
// names the batch its work went into. What the writer answers must not leave before that batch
// is on disk: when_durable() calls back once it is (or once it failed and was rolled back).
//
// Anything else that writes through the same connection (a web script, an admin command in the
// process) first commits the open batch, so its own transaction stands alone as before.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "devserver/storage/Database.h"

namespace devserver::storage {

class GroupCommit {
  public:
    // Commits the open batch every interval. The database must outlive this object.
    GroupCommit(Database& db, std::chrono::microseconds interval);
    // Commits what is still open and answers every waiter.
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Thread-safe: done(true) once batch has been committed, done(false) when it failed. Runs
    // done on the committer thread, or at once on the caller's when the batch has already ended.
    void when_durable(std::uint64_t batch, std::function<void(bool)> done);

  private:
    void run();
    // Called by the database, under its lock, whenever a batch ends.
    void ended(std::uint64_t batch, bool committed);
    void answer_waiters();

    Database& db_;
    const std::chrono::microseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t ended_up_to_ = 0;      // every batch up to this one has ended
    std::vector<std::uint64_t> failed_;  // the most recent batches that failed
    struct Waiter {
        std::uint64_t batch;
        std::function<void(bool)> done;
    };
    std::vector<Waiter> waiters_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace devserver::storage

#include "devserver/storage/GroupCommit.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace devserver::storage {
namespace {

// Failed batches remembered for waiters that ask late; failures are rare (a full disk).
constexpr std::size_t kFailuresKept = 64;
// How often a restart of the log is tried while another checkpoint is in the way (about 1 s).
constexpr int kRestartAttempts = 5000;

}  // namespace

GroupCommit::GroupCommit(Database& db, std::chrono::microseconds interval)
    : db_(db), interval_(interval) {
    {
        std::scoped_lock lock(db_.mutex());
        db_.set_batch_listener(
            [this](std::uint64_t batch, bool committed) { ended(batch, committed); });
    }
    thread_ = std::thread([this] { run(); });
}

GroupCommit::~GroupCommit() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    {
        std::scoped_lock lock(db_.mutex());
        db_.commit_group();
        db_.set_batch_listener({});
    }
    answer_waiters();
}

void GroupCommit::when_durable(std::uint64_t batch, std::function<void(bool)> done) {
    bool committed = true;
    {
        std::scoped_lock lock(mutex_);
        if (batch > ended_up_to_) {
            waiters_.push_back({batch, std::move(done)});
            return;
        }
        committed = std::find(failed_.begin(), failed_.end(), batch) == failed_.end();
    }
    done(committed);
}

void GroupCommit::ended(std::uint64_t batch, bool committed) {
    std::scoped_lock lock(mutex_);
    ended_up_to_ = std::max(ended_up_to_, batch);
    if (!committed) {
        if (failed_.size() == kFailuresKept) {
            failed_.erase(failed_.begin());
        }
        failed_.push_back(batch);
    }
}

void GroupCommit::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
                return;
            }
        }
        try {
            std::scoped_lock lock(db_.mutex());
            db_.commit_group();
            // The checkpointer keeps the log small without stopping anyone; should it fall
            // behind a heavy load, the log is made to start over here, before it passes its limit.
            // Writers wait meanwhile, so the log cannot outgrow the limit by more than a batch.
            if (db_.log_bytes() > static_cast<std::uintmax_t>(kJournalSizeLimitBytes)) {
                for (int attempt = 0; attempt < kRestartAttempts && db_.checkpoint(true).busy;
                     ++attempt) {
                    // The checkpointer's own copy is running; it ends soon.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        } catch (const DatabaseError& error) {
            spdlog::error("database: group commit: {}", error.what());
        }
        answer_waiters();
    }
}

void GroupCommit::answer_waiters() {
    std::vector<Waiter> ready;
    std::vector<std::uint64_t> failed;
    {
        std::scoped_lock lock(mutex_);
        const auto pending =
            std::partition(waiters_.begin(), waiters_.end(),
                           [this](const Waiter& w) { return w.batch > ended_up_to_; });
        ready.assign(std::make_move_iterator(pending), std::make_move_iterator(waiters_.end()));
        waiters_.erase(pending, waiters_.end());
        failed = failed_;
    }
    // In batch order, so that a failure is heard before the success of a later batch.
    std::sort(ready.begin(), ready.end(),
              [](const Waiter& a, const Waiter& b) { return a.batch < b.batch; });
    for (auto& waiter : ready) {
        waiter.done(std::find(failed.begin(), failed.end(), waiter.batch) == failed.end());
    }
}

}  // namespace devserver::storage

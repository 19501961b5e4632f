#include "devserver/storage/Checkpointer.h"

#include <system_error>

#include <spdlog/spdlog.h>

namespace devserver::storage {
namespace {

// Past this many pages (a quarter of the journal size limit at 4 KiB pages) the log is made to
// start over, so that the file stays under the limit and is never cut back while serving.
constexpr int kLimitFrames = static_cast<int>(kJournalSizeLimitBytes / 4096);
constexpr int kRestartAboveFrames = kLimitFrames / 4;
// The restart waits until the copy without the lock has nearly caught up, so that little is
// left to copy while everyone waits — unless the log has reached the limit.
constexpr int kMostFramesCopiedUnderLock = 64;

}  // namespace

Checkpointer::Checkpointer(Database& shared, std::filesystem::path file,
                           std::chrono::milliseconds interval)
    : shared_(shared), file_(std::move(file)), interval_(interval) {
    {
        std::scoped_lock lock(shared_.mutex());
        shared_.exec("PRAGMA wal_autocheckpoint=0;");
    }
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::scoped_lock lock(shared_.mutex());
    try {
        shared_.exec("PRAGMA wal_autocheckpoint=1000;");
    } catch (const DatabaseError& error) {
        spdlog::warn("database: checkpoint: {}", error.what());
    }
}

void Checkpointer::run() {
    auto own = Database::open(file_, {});
    if (!own) {
        // Without a second connection the shared one checkpoints by itself again.
        std::scoped_lock lock(shared_.mutex());
        shared_.exec("PRAGMA wal_autocheckpoint=1000;");
        return;
    }
    // Never hold the shared lock for long waiting on another process's writer.
    own->exec("PRAGMA busy_timeout=20;");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
        lock.unlock();
        try {
            checkpoint(*own);
        } catch (const DatabaseError& error) {
            spdlog::warn("database: checkpoint: {}", error.what());
        }
        lock.lock();
    }
}

void Checkpointer::checkpoint(Database& own) {
    const auto copied = own.checkpoint(false);
    const bool caught_up = copied.log_frames - copied.copied_frames <= kMostFramesCopiedUnderLock;
    if (copied.log_frames < kRestartAboveFrames ||
        (!caught_up && copied.log_frames < kLimitFrames)) {
        return;
    }
    // No writer of this process in the way: the few pages written since are copied too, and the
    // next write starts the log over from its beginning, reusing the file in place.
    std::scoped_lock lock(shared_.mutex());
    shared_.commit_batch();
    own.checkpoint(true);
}

}  // namespace devserver::storage

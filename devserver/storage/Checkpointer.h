#pragma once

// Keeps the write-ahead log of a busy database small. SQLite's own checkpoint runs inside the
// commit that crosses its threshold, so one request would wait for the disk flush while holding
// the shared connection; and under a steady stream of writes a checkpoint that never finds a
// quiet moment never lets the log start over, so the file grows without end.
//
// A thread of its own, on a connection of its own, copies the log into the database file every
// interval without blocking anyone. Once the log has grown past a threshold it finishes the job
// under the shared connection's lock — with only the few frames written since, that is quick —
// so that the next write starts the log from its beginning, and the file is cut back to the
// journal size limit.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "devserver/storage/Database.h"

namespace devserver::storage {

class Checkpointer {
  public:
    // shared: the connection every request uses (its automatic checkpoints are turned off
    // while this runs); file: the database it has open.
    Checkpointer(Database& shared, std::filesystem::path file, std::chrono::milliseconds interval);
    // Stops the thread and hands checkpointing back to the shared connection.
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

  private:
    void run();
    void checkpoint(Database& own);

    Database& shared_;
    const std::filesystem::path file_;
    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace devserver::storage

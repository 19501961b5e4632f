#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "devserver/storage/Checkpointer.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/GroupCommit.h"
#include "support/TempDir.h"

namespace devserver::storage {
namespace {

using platform::testing::TempDir;
using namespace std::chrono_literals;

const Migration kTable{1, "t", "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);",
                       "CREATE TABLE t(id BIGINT PRIMARY KEY, data BYTEA);"};

// Kept statements and group commit on each back end (PostgreSQL: a throwaway server's database,
// skipped, saying why, when its programs are not installed).
class Batches : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES();
        }
        address_ = testing::database_address(GetParam(), dir_.path().string(), "b.db").value();
    }
    // Another connection to the same database each call.
    std::unique_ptr<Database> open(std::vector<Migration> migrations) {
        return Database::open(address_, std::move(migrations));
    }

  private:
    TempDir dir_;
    std::string address_;
};

INSTANTIATE_TEST_SUITE_P(EachBackEnd, Batches,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

int rows(Database& db) {
    std::scoped_lock lock(db.mutex());
    auto count = db.prepare("SELECT COUNT(*) FROM t");
    return count.step() ? count.column_int(0) : -1;
}

// Writes one row inside the shared batch, as a game request does; returns the batch.
std::uint64_t batched_insert(Database& db, int id) {
    std::scoped_lock lock(db.mutex());
    const auto batch = db.join_batch();
    const Database::BatchMember member(db);
    db.transaction([&] {
        auto insert = db.prepare("INSERT INTO t(id) VALUES(?)");
        insert.bind(1, id);
        insert.execute();
    });
    return batch;
}

TEST_P(Batches, KeptStatementsComeBackWithoutTheirBindings) {
    auto db = open({kTable});
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    {
        auto outer = db->prepare("SELECT ?");
        outer.bind(1, 5);
        ASSERT_TRUE(outer.step());
        // The same text while the first is still in use: a statement of its own.
        auto inner = db->prepare("SELECT ?");
        inner.bind(1, 6);
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.column_int(0), 6);
        EXPECT_EQ(outer.column_int(0), 5);
    }
    auto again = db->prepare("SELECT ?");
    ASSERT_TRUE(again.step());
    EXPECT_TRUE(again.column_is_null(0)) << "a kept statement must not keep its old values";
}

TEST(Database, ItsFolderAndFilesAreTheOwnersAlone) {
    TempDir dir;
    const auto file = dir.path() / "new" / "folder" / "p.db";
    auto db = Database::open(file, {kTable});
    ASSERT_NE(db, nullptr);
    {
        std::scoped_lock lock(db->mutex());
        db->exec("INSERT INTO t(id) VALUES(1);");  // the log and its index now exist
    }
    namespace fs = std::filesystem;
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions(); };
    EXPECT_EQ(mode(file.parent_path()), fs::perms::owner_all);
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        const fs::path path = file.string() + suffix;
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(mode(path), fs::perms::owner_read | fs::perms::owner_write) << path;
    }
}

TEST_P(Batches, ABatchIsSeenAndReportedOnlyOnceCommitted) {
    auto db = open({kTable});
    auto other = open({});
    ASSERT_TRUE(db && other);
    // Long enough that only the outside writer below ends the first batch.
    auto group = std::make_unique<GroupCommit>(*db, 10s);

    const auto first = batched_insert(*db, 1);
    EXPECT_EQ(batched_insert(*db, 2), first) << "writes gather in the open batch";
    EXPECT_EQ(rows(*other), 0) << "nothing is on disk before the commit";
    std::promise<bool> reported;
    group->when_durable(first, [&](bool committed) { reported.set_value(committed); });
    auto answer = reported.get_future();
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);

    {
        // A writer outside the batch commits it first, then stands alone.
        std::scoped_lock lock(db->mutex());
        db->transaction([&] { db->exec("INSERT INTO t(id) VALUES(3);"); });
    }
    EXPECT_EQ(rows(*other), 3);
    // An ended batch is answered at once, on the caller's thread.
    bool at_once = false;
    group->when_durable(first, [&](bool committed) { at_once = committed; });
    EXPECT_TRUE(at_once);

    const auto second = batched_insert(*db, 4);
    EXPECT_GT(second, first);
    group.reset();  // the last batch is committed and its waiter answered before the end
    EXPECT_EQ(rows(*other), 4);
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST_P(Batches, TheCommitterEndsBatchesByItself) {
    auto db = open({kTable});
    ASSERT_NE(db, nullptr);
    GroupCommit group(*db, 1ms);
    std::promise<bool> reported;
    group.when_durable(batched_insert(*db, 1),
                       [&](bool committed) { reported.set_value(committed); });
    auto answer = reported.get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST(Checkpointer, TheLogStaysBoundedUnderASustainedWriteLoad) {
    TempDir dir;
    const auto file = dir.path() / "w.db";
    auto db = Database::open(file, {kTable});
    ASSERT_NE(db, nullptr);
    constexpr int kRows = 2000;
    {
        std::scoped_lock lock(db->mutex());
        db->transaction([&] {
            for (int id = 0; id < kRows; ++id) {
                auto insert = db->prepare("INSERT INTO t(id, data) VALUES(?, zeroblob(1500))");
                insert.bind(1, id);
                insert.execute();
            }
        });
    }
    GroupCommit group(*db, 1ms);
    Checkpointer checkpointer(*db, file, 5ms);

    // Several writers rewrite rows all over the table, as the game's threads do, until the
    // log has carried many times its limit; one of them watches the log's size.
    constexpr int kWriters = 4;
    constexpr int kUpdatesEach = 12 * kJournalSizeLimitBytes / 4096 / kWriters;
    std::atomic<std::uintmax_t> largest = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::minstd_rand random(static_cast<unsigned>(w) + 1);
            const std::vector<std::uint8_t> data(1500, static_cast<std::uint8_t>(w));
            for (int i = 0; i < kUpdatesEach; ++i) {
                {
                    std::scoped_lock lock(db->mutex());
                    (void)db->join_batch();
                    const Database::BatchMember member(*db);
                    auto update = db->prepare("UPDATE t SET data = ? WHERE id = ?");
                    update.bind_blob(1, data).bind(2, static_cast<int>(random() % kRows));
                    update.execute();
                }
                if (w == 0) {
                    std::error_code error;
                    const auto size = std::filesystem::file_size(file.string() + "-wal", error);
                    largest = std::max(largest.load(), size);
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_LE(largest.load(), static_cast<std::uintmax_t>(2 * kJournalSizeLimitBytes))
        << "the log must start over instead of growing with the load";
}

}  // namespace
}  // namespace devserver::storage

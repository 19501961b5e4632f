#pragma once

// A throwaway PostgreSQL server for the storage tests: initdb and pg_ctl in a temporary folder,
// listening on a free loopback port, stopped and removed at the end. Started once per test
// program, on first use; each test takes a fresh database of its own from it.
//
// The server programs are looked for in DELVORA_PG_BIN, then in Debian's
// /usr/lib/postgresql/<version>/bin (the newest), then on the PATH. They refuse to run as root:
// a test program running as root runs them as the unprivileged user "nobody".

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "devserver/storage/Database.h"

namespace devserver::storage {
// How test output names a back end ("Sqlite" or "Postgres").
inline void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::Sqlite ? "Sqlite" : "Postgres");
}
}  // namespace devserver::storage

namespace devserver::testing {

class PostgresServer {
  public:
    // The server of this test program, started on first use; nullptr when the PostgreSQL server
    // programs are not installed (why_unavailable() says so). Fails the test when they are
    // installed but the server does not start.
    [[nodiscard]] static PostgresServer* shared();
    [[nodiscard]] static std::string why_unavailable();

    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The address of a new empty database.
    [[nodiscard]] std::string fresh_database();

  private:
    PostgresServer() = default;
    [[nodiscard]] bool start(const std::string& bin);
    void stop_abandoned() const;

    std::string folder_;
    std::string bin_;
    std::string as_user_;  // "runuser -u nobody -- " when running as root
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

// Where a test opens its database: a file in `folder` on SQLite, a fresh database on the shared
// server on PostgreSQL (nullopt when that server is unavailable).
[[nodiscard]] std::optional<std::string> database_address(storage::Backend backend,
                                                          const std::string& folder,
                                                          const std::string& file);

// The back end the dev server's own tests run on: PostgreSQL when the environment says
// DELVORA_TEST_BACKEND=postgresql, SQLite otherwise.
[[nodiscard]] storage::Backend test_backend();
// Where such a test opens its database: `file` in `folder`, or a fresh database of the shared
// PostgreSQL server (failing the test when there is none).
[[nodiscard]] std::string test_database(const std::filesystem::path& folder,
                                        const std::string& file);

// Whether a missing PostgreSQL server fails the tests instead of skipping them
// (DELVORA_REQUIRE_POSTGRES=1, as CI sets it).
[[nodiscard]] bool postgres_required();

}  // namespace devserver::testing

// Ends the calling SetUp or test when there is no PostgreSQL server to use: a failure saying why
// when one is required (postgres_required()), a skip saying why otherwise.
#define DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES()                                      \
    do {                                                                             \
        if (::devserver::testing::PostgresServer::shared() == nullptr) {             \
            if (::devserver::testing::postgres_required()) {                         \
                FAIL() << "required (DELVORA_REQUIRE_POSTGRES=1), but "              \
                       << ::devserver::testing::PostgresServer::why_unavailable();   \
            }                                                                        \
            GTEST_SKIP() << "skipped: "                                              \
                         << ::devserver::testing::PostgresServer::why_unavailable(); \
        }                                                                            \
    } while (false)

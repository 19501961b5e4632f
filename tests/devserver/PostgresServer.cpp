/*
 * Finds the PostgreSQL programs, runs one server from them for the test process, and hands out
 * database addresses on it. A test's request goes through test_database or database_address, which
 * choose the back end; for PostgreSQL they reach shared(), whose first call locates the programs
 * and starts the server, and then fresh_database creates a numbered database there. The
 * environment registered near the end makes that first call before the tests run when PostgreSQL
 * is selected. The folder made by start() holds the data, the logs and the owner's process id,
 * which a later program's start() uses to clean up after a crash.
 */
#include "PostgresServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace devserver::testing {
namespace {

constexpr const char* kUser = "delvora";
constexpr const char* kUnprivileged = "nobody";

// The error_code overloads turn a missing or unreadable folder into a plain "no" instead of an
// exception. All three programs must be there: initdb makes the data folder, and pg_ctl launches
// postgres.
bool has_programs(const std::filesystem::path& bin) {
    std::error_code error;
    return std::filesystem::exists(bin / "initdb", error) &&
           std::filesystem::exists(bin / "pg_ctl", error) &&
           std::filesystem::exists(bin / "postgres", error);
}

// The folder holding initdb, pg_ctl and postgres; empty when there is none.
std::string find_programs() {
    // A non-empty variable settles the search: if its folder lacks a program the result is empty,
    // and the other places are not tried.
    if (const char* given = std::getenv("DELVORA_PG_BIN"); given != nullptr && *given != 0) {
        return has_programs(given) ? std::string(given) : std::string{};
    }
    std::vector<std::filesystem::path> versions;
    std::error_code error;
    // With the error argument, a missing folder yields an end iterator, so the loop simply does
    // not run and the search moves on to PATH.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (has_programs(entry.path() / "bin")) {
            versions.push_back(entry.path() / "bin");
        }
    }
    if (!versions.empty()) {
        // The newest: compare the version numbers as numbers.
        std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
            // For ".../15/bin" the parent's file name is "15". As text "15" would sort before "9";
            // as numbers 9 comes first and 15 ends up at back().
            return std::atoi(a.parent_path().filename().c_str()) <
                   std::atoi(b.parent_path().filename().c_str());
        });
        return versions.back().string();
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            // For "/a:/b" the first round takes "/a" and leaves "/b"; the second finds no colon,
            // takes the whole rest and empties it, which ends the loop. Empty entries are skipped.
            const auto colon = rest.find(':');
            const std::filesystem::path folder(std::string(rest.substr(0, colon)));
            if (!folder.empty() && has_programs(folder)) {
                return folder.string();
            }
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    return {};
}

// Binding to port 0 lets the kernel pick a port, and getsockname reads it back. The socket is
// closed before returning, so the port is not reserved for the caller. A failed bind or lookup
// gives 0.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string why_unavailable_text() {
    return "the PostgreSQL server programs (initdb, pg_ctl, postgres) are not installed: install "
           "Debian's postgresql package (scripts/bootstrap does) or name their folder in "
           "DELVORA_PG_BIN";
}

// Runs a command line made of our own fixed parts and paths; true when it exits with 0.
bool run(const std::string& command) {
    // The command goes through the shell, so the callers' quotes and redirections work, and paths
    // need quoting.
    return std::system(command.c_str()) == 0;
}

}  // namespace

PostgresServer* PostgresServer::shared() {
    // The initializer runs once and its result is kept, null included: a failed start is not tried
    // again, and its failure is reported only in the test that asked first. At a normal exit the
    // static's destructor stops the server.
    static std::unique_ptr<PostgresServer> server = [] {
        const std::string bin = find_programs();
        if (bin.empty()) {
            return std::unique_ptr<PostgresServer>{};
        }
        // The constructor is private, so make_unique could not call it; this lambda can, being
        // inside a member function.
        std::unique_ptr<PostgresServer> started(new PostgresServer());
        if (!started->start(bin)) {
            ADD_FAILURE() << "the PostgreSQL server in " << bin << " did not start";
            return std::unique_ptr<PostgresServer>{};
        }
        return started;
    }();
    return server.get();
}

std::string PostgresServer::why_unavailable() {
    return why_unavailable_text();
}

// A test program that crashed (an uncaught exception ends it without its static destructors)
// left its server running: stopped and removed once the program named in its folder is gone.
void PostgresServer::stop_abandoned() const {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("delvora-pg-", 0) != 0) {
            continue;
        }
        std::FILE* file = std::fopen((entry.path() / "owner.pid").c_str(), "r");
        if (file == nullptr) {
            continue;  // still being set up, or not one of ours
        }
        long owner = 0;
        const bool read = std::fscanf(file, "%ld", &owner) == 1;
        std::fclose(file);
        // Signal 0 delivers nothing and only asks whether the process exists. A failure with EPERM
        // means it runs under another user, so only ESRCH shows it is gone. Values of 0 or less
        // are excluded because kill would take them as process groups.
        if (!read || owner <= 0 || ::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) {
            continue;  // its program still runs
        }
        (void)run(as_user_ + "'" + bin_ + "/pg_ctl' -D '" + entry.path().string() +
                  "/data' -m immediate -w stop >/dev/null 2>&1");
        // Removal has to follow the stop, because pg_ctl finds the server's process through a file
        // in this data folder.
        std::filesystem::remove_all(entry.path(), error);
    }
}

bool PostgresServer::start(const std::string& bin) {
    bin_ = bin;
    // For an ordinary user the prefix stays empty, and the commands built from it run directly.
    if (::geteuid() == 0) {
        as_user_ = std::string("runuser -u ") + kUnprivileged + " -- ";
    }
    // This call builds pg_ctl commands of its own, so bin_ and as_user_ must be set by now.
    stop_abandoned();
    std::string pattern = (std::filesystem::temp_directory_path() / "delvora-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    // Once folder_ is set, the destructor removes the folder, even if a later step of start()
    // fails.
    folder_ = pattern;
    // Written before initdb runs, so that a crash during the rest of the set-up still leaves a
    // folder a later run can recognise.
    if (std::FILE* owner = std::fopen((folder_ + "/owner.pid").c_str(), "w")) {
        std::fprintf(owner, "%ld\n", static_cast<long>(::getpid()));
        std::fclose(owner);
    }
    // mkdtemp makes the folder accessible to its owner alone, so the unprivileged user must own it
    // before it can create anything inside.
    if (::geteuid() == 0) {
        // initdb and postgres refuse to run as root.
        if (!run("chown " + std::string(kUnprivileged) + " '" + folder_ + "'")) {
            return false;
        }
    }
    const std::string data = folder_ + "/data";
    // Each command that uses this truncates the log, so it holds the output of the last one.
    const std::string quiet = " >'" + folder_ + "/setup.log' 2>&1";
    // Trust authentication goes with the addresses from fresh_database, which carry a user but no
    // password.
    if (!run(as_user_ + "'" + bin_ + "/initdb' -D '" + data + "' -U " + kUser +
             " -A trust --locale=C -E UTF8 --no-sync" + quiet)) {
        return false;
    }
    // A few tries: another program may take the free port between the look and the start.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = free_port();
        // -w waits up to 60 seconds for the server to be ready. -k keeps its Unix socket in this
        // folder instead of the system's default one. Durability is switched off because the data
        // is thrown away afterwards.
        running_ = run(as_user_ + "'" + bin_ + "/pg_ctl' -D '" + data + "' -l '" + folder_ +
                       "/server.log' -w -t 60 -o \"-p " + std::to_string(port_) + " -k '" +
                       folder_ + "' -c listen_addresses=127.0.0.1 -c fsync=off" +
                       " -c synchronous_commit=off -c full_page_writes=off\" start" + quiet);
    }
    return running_;
}

PostgresServer::~PostgresServer() {
    if (running_) {
        (void)run(as_user_ + "'" + bin_ + "/pg_ctl' -D '" + folder_ +
                  "/data' -m immediate -w stop" + " >/dev/null 2>&1");
    }
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
}

// CREATE DATABASE needs a connection to an existing database, so this goes through "postgres",
// which initdb creates. The counter is raised first, so the names run test1, test2 and so on. On
// an error the test is marked as failed, but the address is still returned.
std::string PostgresServer::fresh_database() {
    const std::string base =
        "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/";
    const std::string name = "test" + std::to_string(++databases_);
    PGconn* connection = PQconnectdb((base + "postgres").c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        ADD_FAILURE() << "connecting to the test server: " << PQerrorMessage(connection);
    } else {
        // The name is ours (a counter), never input.
        PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            ADD_FAILURE() << "creating a test database: " << PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    // libpq allocates the connection object even when connecting fails, so it is released on both
    // paths.
    PQfinish(connection);
    return base + name;
}

std::optional<std::string> database_address(storage::Backend backend, const std::string& folder,
                                            const std::string& file) {
    if (backend == storage::Backend::Sqlite) {
        return (std::filesystem::path(folder) / file).string();
    }
    PostgresServer* server = PostgresServer::shared();
    if (server == nullptr) {
        return std::nullopt;
    }
    return server->fresh_database();
}

// The match is exact: an unset variable or another spelling, such as "postgres", selects SQLite.
storage::Backend test_backend() {
    const char* wanted = std::getenv("DELVORA_TEST_BACKEND");
    return wanted != nullptr && std::string_view(wanted) == "postgresql"
               ? storage::Backend::Postgres
               : storage::Backend::Sqlite;
}

std::string test_database(const std::filesystem::path& folder, const std::string& file) {
    const auto address = database_address(test_backend(), folder.string(), file);
    if (!address) {
        // ADD_FAILURE does not end the caller, so a string must still be returned: the path a
        // SQLite test would get.
        ADD_FAILURE() << why_unavailable_text();
        return (folder / file).string();
    }
    return *address;
}

namespace {

// A program told to run on PostgreSQL skips every test, saying why, when the server programs are
// not installed here (unless they are required), and starts the server before the first test.
class PostgresEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (test_backend() != storage::Backend::Postgres) {
            return;
        }
        // Looking for the programs separately tells "not installed", which may skip, from
        // "installed but did not start", which fails at the assertion below.
        if (find_programs().empty()) {
            if (postgres_required()) {
                FAIL() << "required (DELVORA_REQUIRE_POSTGRES=1), but " << why_unavailable_text();
            }
            GTEST_SKIP() << "skipped: " << why_unavailable_text();
        }
        ASSERT_NE(PostgresServer::shared(), nullptr);
    }
};

// The initializer runs during static initialization, so the environment is registered before main
// runs the tests. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

}  // namespace

bool postgres_required() {
    const char* required = std::getenv("DELVORA_REQUIRE_POSTGRES");
    return required != nullptr && std::string_view(required) == "1";
}

}  // namespace devserver::testing

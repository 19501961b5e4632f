/*
 * Starts several dev server processes on one PostgreSQL database and puts haproxy in front of
 * them. SetUp must come first: it checks for the programs, creates the database and stores the
 * settings. start_cluster then launches the servers, learns their ports from their output files,
 * writes these into the proxy's configuration, and waits until a client gets through. Each process
 * is held by a Child, whose output goes to a file in the test's folder, where logs() gathers it.
 */
#include "ProxiedCluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "PostgresServer.h"
#include "TestClient.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/web/WebServer.h"

namespace devserver::testing {
namespace {

using namespace std::chrono_literals;

bool haproxy_required() {
    const char* required = std::getenv("DELVORA_REQUIRE_HAPROXY");
    return required != nullptr && std::string_view(required) == "1";
}

// The shell reports a nonzero status when it cannot find the program, which counts here as not
// installed.
bool haproxy_installed() {
    return std::system("haproxy -v >/dev/null 2>&1") == 0;
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The realtime port a server prints once it listens.
std::optional<int> listening_port(const std::filesystem::path& out) {
    // The servers are started with port 0, so the real port is known only from this line:
    // "realtime=41234" in it gives 41234. No such line within 15 seconds, or a line without the
    // field, gives nullopt.
    const auto line = wait_for_line(out, "delvora-devserver listening", 15s);
    std::smatch match;
    if (line && std::regex_search(*line, match, std::regex("realtime=([0-9]+)"))) {
        return std::stoi(match[1]);
    }
    return std::nullopt;
}

}  // namespace

// The child sends both output streams to one file and then becomes the program, which execvp looks
// up on PATH. Only a failed exec reaches _exit, and wait() then reports 127. A plain exit there
// would run the test program's static destructors in the copy, including the one that stops the
// shared PostgreSQL server.
Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    pid_ = ::fork();
    if (pid_ == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

// Blocks until the process has ended, so the signal must be one that ends it. Clearing pid_ makes
// a second call do nothing, rather than signal a process that has since been given the same id.
void Child::stop(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

// Gives the exit code, or nullopt on a timeout, after death by a signal, or when the process was
// already collected. After a timeout pid_ is kept, so stop() still works. The deadline is checked
// after waitpid, so even a zero timeout looks once.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

std::optional<std::string> wait_for_line(const std::filesystem::path& file,
                                         const std::string& prefix,
                                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The file is reopened and read from the start each round, so it may appear or grow while this
    // waits. The loop looks at least once, whatever the timeout.
    do {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

void ProxiedCluster::SetUp() {
    if (!haproxy_installed()) {
        if (haproxy_required()) {
            FAIL() << "required (DELVORA_REQUIRE_HAPROXY=1), but haproxy is not installed";
        }
        GTEST_SKIP() << "skipped: haproxy is not installed (scripts/bootstrap installs it)";
    }
    DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES();
    database_ = PostgresServer::shared()->fresh_database();
    auto migrations = storage::core_migrations();
    for (const auto& migration : web::web_migrations()) {
        migrations.push_back(migration);
    }
    db_ = storage::Database::open(database_, migrations);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(admin({"set-setting", "requests_per_second", "100000"}), 0);
    ASSERT_EQ(admin({"set-setting", "request_burst", "100000"}), 0);
    // Every player here comes from one address.
    ASSERT_EQ(admin({"set-setting", "max_connections_per_address", "1000"}), 0);
}

// The command's output is discarded; callers see only its return code.
int ProxiedCluster::admin(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    admin::AdminContext context{*db_, clock_, out, err};
    return admin::run_admin_command(context, admin::core_admin_commands(), args);
}

void ProxiedCluster::start_cluster(int count, int connections) {
    std::string servers;
    for (int i = 0; i < count; ++i) {
        const auto out = dir_.path() / ("devserver" + std::to_string(i) + ".out");
        servers_.push_back(std::make_unique<Child>(
            std::vector<std::string>{DELVORA_DEVSERVER_PROGRAM, "--db", database_, "--bind",
                                     "127.0.0.1", "--realtime-port", "0", "--web-port", "0",
                                     "--trusted-proxy", "127.0.0.1"},
            out));
        // Waiting here means that a server is listening before the next one is launched.
        const auto port = listening_port(out);
        ASSERT_TRUE(port) << "server " << i << " did not start";
        server_ports_.push_back(*port);
        servers += "    server s" + std::to_string(i) + " 127.0.0.1:" + std::to_string(*port) +
                   " check send-proxy-v2 check-send-proxy\n";
    }
    port_ = free_port();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // haproxy reads it. For maxconn, 1000 connections give 4000 and 3000 give 6000. Checks 500 ms
    // apart with "fall 2" take a server out after two failures, and redispatch lets a retry go to
    // another server.
    std::ofstream(dir_.path() / "haproxy.cfg")
        << "global\n    maxconn " << std::max(4000, 2 * connections) << "\n"
        << "defaults\n    mode tcp\n    timeout connect 2s\n    timeout client 1h\n"
        << "    timeout server 1h\n    retries 3\n    option redispatch\n"
        << "    default-server inter 500ms fall 2 rise 1\n"
        << "frontend realtime\n    bind 127.0.0.1:" << port_ << "\n    default_backend servers\n"
        << "backend servers\n    balance roundrobin\n"
        << servers;
    proxy_ = std::make_unique<Child>(
        std::vector<std::string>{"haproxy", "-f", (dir_.path() / "haproxy.cfg").string()},
        dir_.path() / "haproxy.log");
    // Each try opens a new client through the proxy and counts only if it has a client id. The
    // pauses alone allow about five seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (TestClient probe(static_cast<std::uint16_t>(port_)); probe.client_id()) {
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    FAIL() << "haproxy did not start";
}

std::string ProxiedCluster::logs() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().extension() == ".txt") {
            continue;  // a test's own records, not a log
        }
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Drops a line with "info" anywhere in it, so that the few lines kept below are not
            // used up by routine messages.
            if (line.find("info") == std::string::npos) {
                lines.push_back(line);
            }
        }
        all += "\n--- " + entry.path().filename().string() + "\n";
        // Keeps the last 15 lines: with 40, it starts at index 25. The size check matters because
        // the unsigned subtraction would wrap around for shorter files.
        for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) {
            all += lines[i] + "\n";
        }
    }
    return all;
}

}  // namespace devserver::testing

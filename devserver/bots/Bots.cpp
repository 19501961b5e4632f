// delvora-bots: a load tool for the realtime server. It makes N bot accounts with login sessions
// in the server's database, opens N connections that each log in, ping every 5 seconds and tap
// now and then (or, with --tap-every, a tap batch every MS milliseconds), and reports how many
// connections it held, the reply latency (p50/p99) and the tap batches answered per second.
//
//   delvora-bots --db FILE [--host 127.0.0.1] [--port 7780] [--count N] [--seconds S]
//                [--threads T] [--version TEXT] [--tap-every MS] [--hostile N] [--server-pid PID]
//                [--processes P] [--anchor-port PORT] [--count-at PORT]... [--outcomes FILE]
//                [--arrivals N]
//
// --hostile N adds N connections that never log in and misbehave (HostileCrowd.h) for the whole
// run; --server-pid reports the server's resident memory per unauthenticated connection and per
// logged-in player. The bots are shared out among P processes (by default as many as keep each
// under kPerProcess connections, since one process may open only so many descriptors), which
// start, log in, settle and measure together. --anchor-port runs the same load, after the
// server's, against a bare server of the same framing (delvora-bare-server) on that port, and
// prints its figures beside the server's.
//
// --web-port PORT with --rankings-flood N adds, for the steady phase of the server's run, N web
// clients looping the rankings list and N logged-in accounts looping the realtime RANKINGS;
// --register-flood N adds N web clients registering accounts in a loop, each from a loopback
// address of its own (Floods.h). --server-log FILE reports how fast the server's log grew, and
// --server-pid also the server's peak resident memory. Behind a proxy (scripts/cluster),
// --count-at PORT, once per server process's realtime port, reports how many connections each
// process holds once the bots are in.
//
// A bot whose connection is lost reconnects by the game client's rules (ClientRules.h: at its
// next update request, at most a minute later) and plays on; the summary's "links" line says how
// many were lost, reconnected or failed to, how long the bots were out, and what was dropped or
// never answered. --outcomes FILE writes each bot's own count of the tap batches the server
// acknowledged (Outcomes.h), for a test to hold against the database. "ramped in_play=N" is
// printed (and flushed) as soon as the bots are in. --arrivals N lets the bots arrive N a second
// instead of in waves as fast as they go.
//
// It talks to loopback addresses only and is bounded in count and running time.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>

#include "devserver/bots/BotClient.h"
#include "devserver/bots/Floods.h"
#include "devserver/bots/HostileCrowd.h"
#include "devserver/bots/Outcomes.h"
#include "devserver/bots/PortConnections.h"
#include "devserver/bots/ProcessPipes.h"
#include "devserver/bots/ProcessReport.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/Passwords.h"

namespace {

using devserver::bots::Kind;
using devserver::bots::kKinds;
using devserver::bots::ProcessCounts;
using devserver::bots::ProcessReport;
using devserver::bots::receive_report;
using devserver::bots::receive_value;
using devserver::bots::send_report;
using devserver::bots::send_value;
using Clock = std::chrono::steady_clock;

constexpr int kMaxBots = 100'000;
constexpr int kMaxSeconds = 600;
// Connections one process opens at most; past this the bots are shared among processes.
constexpr int kPerProcess = 15'000;
constexpr int kMaxProcesses = 16;

struct Options {
    std::string db;
    std::string host = "127.0.0.1";
    std::uint16_t port = 7780;
    std::uint16_t anchor_port = 0;  // 0: no anchor
    int count = 100;
    int seconds = 30;
    int threads = 2;    // per process
    int processes = 0;  // 0: as many as kPerProcess asks for
    std::string version = "1.0.0";
    int tap_every_ms = 0;  // 0: about one tap batch in four pings
    int hostile = 0;       // connections of the hostile crowd (HostileCrowd.h)
    int server_pid = 0;    // when set, the server's resident memory is reported per connection
    std::uint16_t web_port = 0;
    int rankings_flood = 0;  // web clients looping the list, and as many realtime accounts
    int register_flood = 0;  // web clients registering in a loop
    std::string server_log;  // when set, its growth is reported
    // Server processes behind a proxy, by their ports: the connections each holds once the
    // bots are in are reported.
    std::vector<std::uint16_t> count_at;
    std::string outcomes;         // when set, each bot's outcome is written there (Outcomes.h)
    int arrivals_per_second = 0;  // 0: as fast as the waves go
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        try {
            if (arg == "--db") {
                options.db = value;
            } else if (arg == "--host") {
                options.host = value;
            } else if (arg == "--port" || arg == "--anchor-port" || arg == "--web-port") {
                const unsigned long port = std::stoul(value);
                if (port == 0 || port > 65535) {
                    return false;
                }
                (arg == "--port"          ? options.port
                 : arg == "--anchor-port" ? options.anchor_port
                                          : options.web_port) = static_cast<std::uint16_t>(port);
            } else if (arg == "--count-at") {
                const unsigned long port = std::stoul(value);
                if (port == 0 || port > 65535 || options.count_at.size() >= kMaxProcesses) {
                    return false;
                }
                options.count_at.push_back(static_cast<std::uint16_t>(port));
            } else if (arg == "--rankings-flood") {
                options.rankings_flood = std::stoi(value);
            } else if (arg == "--register-flood") {
                options.register_flood = std::stoi(value);
            } else if (arg == "--server-log") {
                options.server_log = value;
            } else if (arg == "--count") {
                options.count = std::stoi(value);
            } else if (arg == "--seconds") {
                options.seconds = std::stoi(value);
            } else if (arg == "--threads") {
                options.threads = std::stoi(value);
            } else if (arg == "--processes") {
                options.processes = std::stoi(value);
            } else if (arg == "--version") {
                options.version = value;
            } else if (arg == "--hostile") {
                options.hostile = std::stoi(value);
            } else if (arg == "--server-pid") {
                options.server_pid = std::stoi(value);
            } else if (arg == "--tap-every") {
                options.tap_every_ms = std::stoi(value);
            } else if (arg == "--outcomes") {
                options.outcomes = value;
            } else if (arg == "--arrivals") {
                options.arrivals_per_second = std::stoi(value);
            } else {
                return false;
            }
        } catch (const std::exception&) {
            return false;
        }
    }
    if (options.processes == 0) {
        options.processes =
            std::max(1, (options.count + options.hostile + kPerProcess - 1) / kPerProcess);
    }
    return !options.db.empty() && options.count >= 1 && options.count <= kMaxBots &&
           options.hostile >= 0 && options.hostile <= kPerProcess && options.server_pid >= 0 &&
           options.seconds >= 1 && options.seconds <= kMaxSeconds && options.threads >= 1 &&
           options.threads <= 64 && options.processes >= 1 && options.processes <= kMaxProcesses &&
           options.tap_every_ms >= 0 && options.tap_every_ms <= 60'000 &&
           options.arrivals_per_second >= 0 && options.arrivals_per_second <= 100'000 &&
           options.rankings_flood >= 0 && options.rankings_flood <= 64 &&
           options.register_flood >= 0 && options.register_flood <= 250 &&
           ((options.rankings_flood == 0 && options.register_flood == 0) || options.web_port != 0);
}

// Aimed at 127.0.0.1, the bots past kBotsPerSource speak from further loopback addresses.
bool spreads_sources(const Options& options) {
    return options.host == "127.0.0.1" && options.count > devserver::bots::kBotsPerSource;
}

// The address bot i speaks from, as its login session names it.
std::string source_of(const Options& options, int i) {
    return spreads_sources(options) ? devserver::bots::bot_source_address(i) : options.host;
}

// Bot accounts share one password hash (hashing ten thousand times would take minutes) and
// each gets a fresh session, as a web login would give it.
bool prepare_accounts(const Options& options) {
    auto db = devserver::storage::Database::open(options.db, devserver::storage::core_migrations());
    if (!db) {
        return false;
    }
    const std::string hash =
        devserver::storage::hash_password(devserver::storage::new_session_token());
    std::scoped_lock lock(db->mutex());
    db->transaction([&] {
        auto account = db->prepare(db->dialect(
            "INSERT OR IGNORE INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, strftime('%s','now'))",
            "INSERT INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, CAST(EXTRACT(EPOCH FROM now()) AS BIGINT)) ON CONFLICT DO NOTHING"));
        // As a web login from the bots' own address would make it: a realtime login is accepted
        // only from the session's peer address, and the first one binds the bot's device.
        auto session = db->prepare(db->dialect(
            "INSERT OR REPLACE INTO sessions(account_id, token, created_at, peer_address,"
            " device_id, last_used_at)"
            " SELECT id, ?, strftime('%s','now'), ?, NULL, strftime('%s','now')"
            " FROM accounts WHERE email = ?",
            "INSERT INTO sessions(account_id, token, created_at, peer_address, device_id,"
            " last_used_at)"
            " SELECT id, ?, CAST(EXTRACT(EPOCH FROM now()) AS BIGINT), ?, NULL,"
            " CAST(EXTRACT(EPOCH FROM now()) AS BIGINT) FROM accounts WHERE email = ?"
            " ON CONFLICT(account_id) DO UPDATE SET token = excluded.token,"
            " created_at = excluded.created_at, peer_address = excluded.peer_address,"
            " device_id = NULL, last_used_at = excluded.last_used_at,"
            " password_checked_at = NULL"));
        for (int i = 0; i < options.count; ++i) {
            const std::string email = "bot" + std::to_string(i) + "@bots.invalid";
            account.reset();
            account.bind(1, email).bind(2, "bot" + std::to_string(i)).bind(3, hash);
            account.execute();
            session.reset();
            session
                .bind(1,
                      devserver::storage::session_digest(devserver::storage::new_session_token()))
                .bind(2, source_of(options, i))
                .bind(3, email);
            session.execute();
        }
        // The rankings flood's accounts, with sessions from the tool's own address.
        for (int i = 0; i < options.rankings_flood; ++i) {
            const std::string email = devserver::bots::flood_email(i);
            account.reset();
            account.bind(1, email).bind(2, "flood" + std::to_string(i)).bind(3, hash);
            account.execute();
            session.reset();
            session
                .bind(1,
                      devserver::storage::session_digest(devserver::storage::new_session_token()))
                .bind(2, options.host)
                .bind(3, email);
            session.execute();
        }
        // Every connection of a run comes from one loopback address: raise the server's caps to
        // hold them (it reads its settings once a second).
        auto cap = db->prepare(
            db->dialect("INSERT OR REPLACE INTO server_settings(key, value) VALUES(?, ?)",
                        "INSERT INTO server_settings(key, value) VALUES(?, ?)"
                        " ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
        const std::string wanted =
            std::to_string(options.count + options.hostile + options.rankings_flood + 64);
        for (const char* key : {"max_connections_per_address", "max_connections"}) {
            cap.reset();
            cap.bind(1, key).bind(2, wanted);
            cap.execute();
        }
    });
    return true;
}

void raise_descriptor_limit(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    const rlim_t need = static_cast<rlim_t>(wanted) + 64;
    if (limit.rlim_cur < need) {
        limit.rlim_cur = std::min(need, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < need) {
        std::cerr << "warning: descriptor limit " << limit.rlim_cur << " is below " << need
                  << "; use more --processes\n";
    }
}

// --- the load processes -------------------------------------------------------------------------

// The steps of a run every process takes together; the load tool says when each may begin.
enum class Step : std::uint8_t { Go = 'G', Steady = 'S' };

// One process's part: bots [first, first + count), and the hostile crowd when hostile > 0.
struct Share {
    int first = 0;
    int count = 0;
    int hostile = 0;
};

struct Pipes {
    int to_child = -1;
    int from_child = -1;
};

// The body of one load process: it never returns.
[[noreturn]] void run_share(const Options& options, const asio::ip::tcp::endpoint& endpoint,
                            const Share& share, Pipes pipes) {
    raise_descriptor_limit(share.count + share.hostile);
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) {
        threads.emplace_back([&io] { io.run(); });
    }
    devserver::bots::Stats stats;
    devserver::bots::BotSettings settings;
    settings.version = options.version;
    settings.tap_every_ms = options.tap_every_ms;
    settings.spread_sources = spreads_sources(options);
    devserver::bots::HostileCrowd crowd(io, endpoint, share.hostile);
    if (share.hostile > 0) {
        crowd.start();
        // The silent and dripping two thirds stay; the oversized third comes and goes.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (crowd.open() < share.hostile * 2 / 3 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        (void)send_value(pipes.from_child, crowd.open());
    }
    Step step{};
    bool ok = receive_value(pipes.to_child, step) && step == Step::Go;
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(options.seconds);
    std::vector<std::shared_ptr<devserver::bots::Bot>> bots;
    // Connect in waves so that the listen backlog is never overrun, or at the arrival rate
    // asked for (this process's share of it).
    constexpr int kWave = 250;
    const double per_second = static_cast<double>(options.arrivals_per_second) / options.processes;
    for (int i = 0; ok && i < share.count && Clock::now() < deadline; ++i) {
        if (per_second > 0) {
            std::this_thread::sleep_until(started +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(i / per_second)));
        }
        bots.push_back(
            std::make_shared<devserver::bots::Bot>(io, share.first + i, settings, stats));
        bots.back()->start(endpoint);
        if (per_second <= 0 && i % kWave == kWave - 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    while (ok && stats.logged_in.load() + stats.failed.load() < share.count &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ok = ok && send_value(pipes.from_child, stats.logged_in.load()) &&
         receive_value(pipes.to_child, step) && step == Step::Steady;
    stats.steady = true;
    if (ok) {
        std::this_thread::sleep_until(deadline);
    }
    ProcessReport report;
    report.counts.logged_in = stats.logged_in.load();
    report.counts.connected = stats.open.load();
    report.counts.failed = stats.failed.load();
    report.counts.lost = stats.lost.load();
    report.counts.reconnects = stats.reconnects.load();
    report.counts.reconnect_failures = stats.reconnect_failures.load();
    report.counts.dropped = stats.dropped.load();
    report.counts.unanswered = stats.unanswered.load();
    report.counts.logged_out = stats.logged_out.load();
    report.counts.handshakes_late = stats.handshakes_late.load();
    report.counts.credited = stats.credited.load();
    report.counts.hostile_open = crowd.open();
    report.counts.hostile_closed = crowd.closed_by_server();
    report.samples = stats.take();
    for (auto& bot : bots) {
        bot->stop();
    }
    crowd.stop();
    guard.reset();
    io.stop();
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& bot : bots) {
        report.outcomes.push_back(bot->outcome());
    }
    ok = ok && send_report(pipes.from_child, report);
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
}

// --- one run against one server ------------------------------------------------------------------

struct RunFigures {
    int count = 0;
    ProcessCounts counts;  // of every process, at the end
    double ramp_s = 0;
    double steady_s = 0;
    int hostile_measured = 0;
    int logged_in_measured = 0;
    long long rss_before = 0;
    long long rss_hostile = 0;
    long long rss_players = 0;
    long long rss_peak = 0;
    double flood_s = 0;
    double log_bytes_per_minute = -1;                       // -1: not measured
    std::array<std::vector<std::int64_t>, kKinds> samples;  // sorted
    std::optional<devserver::bots::FloodTotals> floods;
    std::map<std::uint16_t, int> per_process;           // --count-at: connections per server port
    std::vector<devserver::bots::BotOutcome> outcomes;  // by bot
};

// The size of a file in bytes; -1 when it cannot be read.
long long file_bytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

// The peak resident memory of a process (VmHWM) in bytes; 0 when it cannot be read.
long long peak_resident_bytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return 0;
}

std::optional<RunFigures> run(const Options& options, std::uint16_t port, bool with_hostile,
                              int server_pid) {
    std::unique_ptr<devserver::bots::Floods> floods;
    Clock::time_point flood_from{};
    asio::error_code error;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options.host, error), port);
    RunFigures figures;
    figures.count = options.count;
    figures.rss_before = devserver::bots::resident_bytes(server_pid);
    figures.rss_hostile = figures.rss_before;
    std::vector<Pipes> parent_ends;
    std::vector<pid_t> children;
    const int processes = options.processes;
    for (int p = 0; p < processes; ++p) {
        Share share;
        share.first = static_cast<int>(static_cast<long long>(options.count) * p / processes);
        share.count =
            static_cast<int>(static_cast<long long>(options.count) * (p + 1) / processes) -
            share.first;
        share.hostile = with_hostile && p == 0 ? options.hostile : 0;
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0) {
            std::perror("pipe");
            return std::nullopt;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return std::nullopt;
        }
        if (child == 0) {
            for (const auto& ends : parent_ends) {
                ::close(ends.to_child);
                ::close(ends.from_child);
            }
            ::close(down[1]);
            ::close(up[0]);
            run_share(options, endpoint, share, Pipes{down[0], up[1]});
        }
        ::close(down[0]);
        ::close(up[1]);
        parent_ends.push_back(Pipes{down[1], up[0]});
        children.push_back(child);
    }
    bool ok = true;
    if (with_hostile && options.hostile > 0) {
        ok = receive_value(parent_ends[0].from_child, figures.hostile_measured);
        figures.rss_hostile = devserver::bots::resident_bytes(server_pid);
    }
    const auto go = Clock::now();
    for (const auto& ends : parent_ends) {
        ok = ok && send_value(ends.to_child, Step::Go);
    }
    for (const auto& ends : parent_ends) {
        int logged_in = 0;
        ok = ok && receive_value(ends.from_child, logged_in);
        figures.logged_in_measured += logged_in;
    }
    figures.ramp_s = std::chrono::duration<double>(Clock::now() - go).count();
    if (with_hostile) {
        // Said at once, for whoever waits for the bots to be in (the run's end says the rest).
        std::printf("ramped in_play=%d ramp_s=%.1f\n", figures.logged_in_measured, figures.ramp_s);
        std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    figures.rss_players = devserver::bots::resident_bytes(server_pid);
    if (with_hostile && (options.rankings_flood > 0 || options.register_flood > 0)) {
        devserver::bots::FloodSettings flood;
        flood.host = options.host;
        flood.realtime_port = port;
        flood.web_port = options.web_port;
        flood.version = options.version;
        flood.rankings = options.rankings_flood;
        flood.registers = options.register_flood;
        floods = std::make_unique<devserver::bots::Floods>(flood);
        floods->start();
        flood_from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the floods under way
    }
    const long long log_before = options.server_log.empty() ? -1 : file_bytes(options.server_log);
    const auto steady_from = Clock::now();
    for (const auto& ends : parent_ends) {
        ok = ok && send_value(ends.to_child, Step::Steady);
    }
    if (with_hostile && !options.count_at.empty()) {  // the server's run, not the anchor's
        figures.per_process = devserver::bots::established_on(options.count_at);
    }
    figures.steady_s = std::max(
        0.0, std::chrono::duration<double>(go + std::chrono::seconds(options.seconds) - steady_from)
                 .count());
    for (const auto& ends : parent_ends) {
        ProcessReport report;
        ok = ok && receive_report(ends.from_child, report);
        figures.counts += report.counts;
        for (std::size_t kind = 0; kind < kKinds; ++kind) {
            auto& all = figures.samples[kind];
            all.insert(all.end(), report.samples[kind].begin(), report.samples[kind].end());
        }
        figures.outcomes.insert(figures.outcomes.end(), report.outcomes.begin(),
                                report.outcomes.end());
        ::close(ends.to_child);
        ::close(ends.from_child);
    }
    const double measured_s = std::chrono::duration<double>(Clock::now() - steady_from).count();
    if (log_before >= 0 && measured_s > 0) {
        figures.log_bytes_per_minute =
            static_cast<double>(file_bytes(options.server_log) - log_before) / measured_s * 60.0;
    }
    if (floods) {
        floods->stop();
        figures.flood_s = std::chrono::duration<double>(Clock::now() - flood_from).count();
        figures.floods = floods->totals();
    }
    figures.rss_peak = peak_resident_bytes(server_pid);
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) {
        std::cerr << "a load process failed\n";
        return std::nullopt;
    }
    for (auto& values : figures.samples) {
        std::sort(values.begin(), values.end());
    }
    return figures;
}

// --- the report
// ------------------------------------------------------------------------------------

std::int64_t percentile(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

double ms(std::int64_t micros) {
    return static_cast<double>(micros) / 1000.0;
}

void print_latency(const std::string& name, const std::vector<std::int64_t>& sorted) {
    std::printf("  %-8s replies=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", name.c_str(),
                sorted.size(), ms(percentile(sorted, 0.50)), ms(percentile(sorted, 0.99)),
                sorted.empty() ? 0.0 : ms(sorted.back()));
}

double taps_per_second(const RunFigures& f) {
    return f.steady_s > 0
               ? static_cast<double>(f.samples[static_cast<std::size_t>(Kind::Tap)].size()) /
                     f.steady_s
               : 0.0;
}

// prefix names the anchor's lines ("anchor_tap"), so that they never read as the server's.
void print_run(const RunFigures& f, const Options& options, const std::string& prefix) {
    std::printf(
        "%sbots=%d connected=%d logged_in=%d connect_failures=%d ramp_s=%.1f steady_s=%.1f "
        "processes=%d\n",
        prefix.c_str(), f.count, f.counts.connected, f.counts.logged_in, f.counts.failed, f.ramp_s,
        f.steady_s, options.processes);
    std::vector<std::int64_t> steady;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        const auto& values = f.samples[kind];
        if (kind == static_cast<std::size_t>(Kind::Ping) ||
            kind == static_cast<std::size_t>(Kind::Tap)) {
            steady.insert(steady.end(), values.begin(), values.end());
        }
        print_latency(prefix + devserver::bots::kKindNames[kind], values);
    }
    std::sort(steady.begin(), steady.end());
    print_latency(prefix + "ping+tap", steady);
    std::printf("  %staps_per_s=%.0f\n", prefix.c_str(), taps_per_second(f));
    for (const auto& [port, connections] : f.per_process) {
        std::printf("  %sprocess port=%u connections=%d\n", prefix.c_str(), port, connections);
    }
}

// What the bots' connections went through: the lost ones, the reconnects by the client's rules and
// how long the bots were out, what was dropped or never answered, and the tap batches credited.
void print_links(const RunFigures& f) {
    const auto& c = f.counts;
    std::vector<std::int64_t> outages;
    int in_play = 0;
    for (const auto& o : f.outcomes) {
        if (o.reconnects > 0) {
            outages.push_back(o.longest_outage_ms);
        }
        in_play += o.in_play;
    }
    std::sort(outages.begin(), outages.end());
    std::printf(
        "links lost=%d reconnects=%d bots_reconnected=%zu reconnect_failures=%d "
        "handshakes_late=%d "
        "outage_p50_s=%.1f outage_max_s=%.1f in_play_at_end=%d dropped=%d unanswered=%d "
        "logged_out=%d credited_taps=%lld\n",
        c.lost, c.reconnects, outages.size(), c.reconnect_failures, c.handshakes_late,
        static_cast<double>(percentile(outages, 0.50)) / 1000.0,
        outages.empty() ? 0.0 : static_cast<double>(outages.back()) / 1000.0, in_play, c.dropped,
        c.unanswered, c.logged_out, c.credited);
}

void print_floods(const RunFigures& f) {
    if (f.floods) {
        const auto& c = *f.floods;
        const double seconds = std::max(f.flood_s, 1e-9);
        std::printf(
            "floods seconds=%.1f web_lists=%lld (%.0f/s, %.1f MB) realtime_boards=%lld (%.0f/s, "
            "%.1f MB) "
            "registered=%lld too_many_attempts=%lld other_replies=%lld reconnects=%lld\n",
            f.flood_s, c.web_lists, static_cast<double>(c.web_lists) / seconds,
            static_cast<double>(c.web_list_bytes) / 1e6, c.boards,
            static_cast<double>(c.boards) / seconds, static_cast<double>(c.board_bytes) / 1e6,
            c.registered, c.refused, c.other, c.reconnects);
    }
    if (f.log_bytes_per_minute >= 0) {
        std::printf("server_log growth_kb_per_min=%.1f\n", f.log_bytes_per_minute / 1024.0);
    }
    if (f.rss_peak > 0) {
        std::printf("server_memory peak_mb=%.1f\n", static_cast<double>(f.rss_peak) / (1 << 20));
    }
}

void print_memory(const RunFigures& f, const Options& options) {
    if (options.hostile > 0) {
        std::printf("hostile=%d open_at_end=%d closed_by_server=%d\n", options.hostile,
                    f.counts.hostile_open, f.counts.hostile_closed);
    }
    if (options.server_pid > 0 && f.rss_before > 0) {
        const auto per = [](long long bytes, int connections) {
            return connections > 0 ? static_cast<double>(bytes) / connections / 1024.0 : 0.0;
        };
        std::printf(
            "server_memory base_mb=%.1f per_unauthenticated_kb=%.2f (%d open) "
            "per_logged_in_kb=%.2f (%d logged in) total_mb=%.1f\n",
            static_cast<double>(f.rss_before) / (1 << 20),
            per(f.rss_hostile - f.rss_before, f.hostile_measured), f.hostile_measured,
            per(f.rss_players - f.rss_hostile, f.logged_in_measured), f.logged_in_measured,
            static_cast<double>(f.rss_players) / (1 << 20));
    }
}

// The server's figures beside the anchor's, each as a share of the anchor's.
void print_comparison(const RunFigures& server, const RunFigures& anchor) {
    const auto& tap = server.samples[static_cast<std::size_t>(Kind::Tap)];
    const auto& anchor_tap = anchor.samples[static_cast<std::size_t>(Kind::Tap)];
    const double rate = taps_per_second(server);
    const double anchor_rate = taps_per_second(anchor);
    std::printf(
        "versus_anchor taps_per_s=%.0f anchor_taps_per_s=%.0f share=%.2f tap_p99_ms=%.2f "
        "anchor_tap_p99_ms=%.2f p99_ratio=%.2f\n",
        rate, anchor_rate, anchor_rate > 0 ? rate / anchor_rate : 0.0, ms(percentile(tap, 0.99)),
        ms(percentile(anchor_tap, 0.99)),
        percentile(anchor_tap, 0.99) > 0 ? static_cast<double>(percentile(tap, 0.99)) /
                                               static_cast<double>(percentile(anchor_tap, 0.99))
                                         : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: delvora-bots --db FILE [--host 127.0.0.1] [--port 7780] [--count N<="
                  << kMaxBots << "] [--seconds S<=" << kMaxSeconds
                  << "] [--threads T per process] [--processes P<=" << kMaxProcesses
                  << "] [--version TEXT] [--tap-every MS] [--hostile N<=" << kPerProcess
                  << "] [--server-pid PID] [--anchor-port PORT] [--web-port PORT "
                     "[--rankings-flood N<=64] [--register-flood N<=250]] [--server-log FILE] "
                     "[--count-at PORT]... [--outcomes FILE] [--arrivals N<=100000]\n";
        return 2;
    }
    asio::error_code error;
    const auto address = asio::ip::make_address(options.host, error);
    if (error || !address.is_loopback()) {
        std::cerr << "delvora-bots talks to loopback addresses only\n";
        return 2;
    }
    if (!prepare_accounts(options)) {
        std::cerr << "cannot prepare bot accounts in " << options.db << "\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the server reads the caps

    const auto server = run(options, options.port, true, options.server_pid);
    if (!server) {
        return 1;
    }
    print_run(*server, options, "");
    print_links(*server);
    print_memory(*server, options);
    if (!options.outcomes.empty() &&
        !devserver::bots::write_outcomes(options.outcomes, server->outcomes)) {
        std::cerr << "cannot write " << options.outcomes << "\n";
        return 1;
    }
    print_floods(*server);
    if (options.anchor_port != 0) {
        const auto anchor = run(options, options.anchor_port, false, 0);
        if (!anchor) {
            return 1;
        }
        print_run(*anchor, options, "anchor_");
        print_comparison(*server, *anchor);
    }
    return server->counts.logged_in == options.count ? 0 : 1;
}

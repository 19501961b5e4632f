// delvora-devserver: the local game server (realtime protocol + web service on one database).
//
//   delvora-devserver [--db FILE] [--bind ADDRESS] [--realtime-port N] [--web-port N]
//                     [--trusted-proxy ADDRESS]... [--public-web-address URL]
//                     [--demo] [--demo-password TEXT]
//   delvora-devserver admin --db FILE COMMAND ARGS...
//     (FILE: an SQLite file, or a PostgreSQL address postgresql://USER@HOST:PORT/DATABASE)
//   delvora-devserver --help · delvora-devserver admin --help   (the usage, the admin commands)
//
// At start it prints one line, "delvora-devserver listening realtime=<port> web=<port>", and
// runs until SIGINT or SIGTERM.

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include <asio.hpp>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "devserver/ServerConfig.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/Server.h"
#include "devserver/storage/Database.h"

#ifdef DELVORA_DEVSERVER_HAS_WEB
#include "devserver/web/WebServer.h"
#endif

namespace {

using devserver::ServerConfig;

struct Options {
    ServerConfig config;
    bool demo = false;
    std::string demo_password;
    std::vector<std::string> admin_args;  // non-empty: admin mode
    bool admin = false;
    bool help = false;  // print the usage and stop
};

constexpr std::string_view kUsage =
    "usage: delvora-devserver [--db FILE] [--bind ADDRESS] [--realtime-port N] [--web-port N] "
    "[--trusted-proxy ADDRESS]... [--demo] [--demo-password TEXT]\n"
    "       delvora-devserver admin --db FILE COMMAND ARGS...   (admin --help lists the "
    "commands)\n"
    "  FILE is an SQLite file (created when missing) or a PostgreSQL address,\n"
    "  postgresql://USER@HOST:PORT/DATABASE; its password comes from PGPASSWORD or a password\n"
    "  file (~/.pgpass), never the command line.\n"
    "  --trusted-proxy: a proxy (HAProxy, send-proxy or send-proxy-v2) whose connections on both\n"
    "  ports begin with a PROXY header naming the client; repeat it for several. Without it no\n"
    "  PROXY header is read.\n"
    "  --public-web-address URL: where players reach the web service (ending in /), when that is\n"
    "  not this process's own port (behind a proxy).\n";

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h" || arg == "help";
}

std::optional<std::uint16_t> parse_port(const std::string& text) {
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(text, &used);
        if (used == text.size() && value <= 65535) {
            return static_cast<std::uint16_t>(value);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    if (const char* password = std::getenv("DELVORA_DEMO_PASSWORD")) {
        options.demo_password = password;
    } else {
        options.demo_password = devserver::admin::kDefaultDemoPassword;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    if (!args.empty() && args[0] == "admin") {
        options.admin = true;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "--db" && has_value) {
            options.config.database = args[++i];
            if (devserver::storage::address_carries_password(options.config.database.string())) {
                std::cerr << "--db: a password on the command line is shown to every user of "
                             "this machine; give it through PGPASSWORD or ~/.pgpass\n";
                return std::nullopt;
            }
        } else if (options.admin) {
            options.admin_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        } else if (arg == "--bind" && has_value) {
            options.config.bind_address = args[++i];
        } else if ((arg == "--realtime-port" || arg == "--web-port") && has_value) {
            const auto port = parse_port(args[++i]);
            if (!port) {
                std::cerr << arg << " needs a port number 0..65535\n";
                return std::nullopt;
            }
            (arg == "--realtime-port" ? options.config.realtime_port : options.config.web_port) =
                *port;
        } else if (arg == "--public-web-address" && has_value) {
            options.config.public_web_address = args[++i];
        } else if (arg == "--trusted-proxy" && has_value) {
            const std::string& address = args[++i];
            asio::error_code error;
            asio::ip::make_address(address, error);
            if (error) {
                std::cerr << "--trusted-proxy needs an IP address, not " << address << "\n";
                return std::nullopt;
            }
            options.config.trusted_proxies.push_back(address);
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--demo-password" && has_value) {
            options.demo_password = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else {
            std::cerr << "unknown or incomplete option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    return options;
}

std::vector<devserver::storage::Migration> all_migrations() {
    auto migrations = devserver::storage::core_migrations();
#ifdef DELVORA_DEVSERVER_HAS_WEB
    for (auto& migration : devserver::web::web_migrations()) {
        migrations.push_back(migration);
    }
#endif
    return migrations;
}

std::vector<devserver::admin::AdminCommand> all_admin_commands() {
    auto commands = devserver::admin::core_admin_commands();
#ifdef DELVORA_DEVSERVER_HAS_WEB
    for (auto& command : devserver::admin::web_admin_commands()) {
        commands.push_back(std::move(command));
    }
#endif
    return commands;
}

// Many clients at once need many descriptors: take the hard limit.
void raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int run_server(const Options& options, devserver::storage::Database& db) {
    raise_descriptor_limit();
    if (options.demo) {
        devserver::admin::AdminContext context{db, *options.config.clock, std::cout, std::cerr};
        if (devserver::admin::ensure_demo_account(context, options.demo_password) != 0) {
            return 1;
        }
    }
    // Block the stop signals before any thread starts, so every thread inherits the mask and
    // the main thread alone receives them through sigwait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    devserver::realtime::Server realtime(db, options.config);
    if (!realtime.start(options.config.bind_address, options.config.realtime_port)) {
        return 1;
    }
    std::uint16_t web_port = 0;
#ifdef DELVORA_DEVSERVER_HAS_WEB
    devserver::web::WebServer web(db, options.config);
    if (!web.start(options.config.bind_address, options.config.web_port)) {
        spdlog::error("web: cannot listen on {}:{}", options.config.bind_address,
                      options.config.web_port);
        realtime.stop();
        return 1;
    }
    web_port = web.port();
#endif
    std::cout << "delvora-devserver listening realtime=" << realtime.port() << " web=" << web_port
              << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    spdlog::info("stopping on signal {}", received);
#ifdef DELVORA_DEVSERVER_HAS_WEB
    web.stop();
#endif
    realtime.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    // Logs go to stderr; stdout carries only the lines that scripts and tests read.
    spdlog::set_default_logger(spdlog::stderr_color_mt("devserver"));
    // SQLite's memory statistics take one process-wide mutex for every allocation of every
    // connection: a board read on a connection of its own would then hold up the committer
    // whenever one allocation waits (on the kernel, while password hashes map and unmap their
    // memory). Nothing here reads the statistics. Set before the first connection opens.
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK) {
        spdlog::warn("database: SQLite's memory statistics stay on");
    }
    const auto& admin_args = options->admin_args;
    if (options->admin && (admin_args.empty() || is_help(admin_args[0]))) {
        // The list of commands needs no database: do not make one.
        std::ostream& out = admin_args.empty() ? std::cerr : std::cout;
        out << "usage: delvora-devserver admin --db FILE COMMAND ARGS...\n";
        devserver::admin::print_admin_commands(out, all_admin_commands());
        return admin_args.empty() ? 2 : 0;
    }
    auto db = devserver::storage::Database::open(options->config.database, all_migrations());
    if (!db) {
        return 1;
    }
    if (options->admin) {
        devserver::admin::AdminContext context{*db, *options->config.clock, std::cout, std::cerr};
        return devserver::admin::run_admin_command(context, all_admin_commands(),
                                                   options->admin_args);
    }
    return run_server(*options, *db);
}

#pragma once

// `delvora-devserver admin --db FILE <command> ...`: small operations on the server's database
// for development and tests. Each command is one row of a table {name, usage, handler}; the web
// half adds its own rows by defining web_admin_commands() (devserver/web/WebAdminCommands.cpp).
//
// Commands run against the database file directly, so they work while the server runs; the
// server folds what they change into the records it holds in memory (realtime/PlayerStates.h)
// and polls the prize queue.

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/storage/Database.h"
#include "platform/time/Clock.h"

namespace devserver::admin {

struct AdminContext {
    storage::Database& db;
    const platform::Clock& clock;
    std::ostream& out;
    std::ostream& err;
};

// args: the words after the command name. Returns the process exit code (0 = done).
using AdminHandler = std::function<int(AdminContext&, std::span<const std::string> args)>;

struct AdminCommand {
    std::string name;
    std::string usage;  // the arguments, e.g. "EMAIL AMOUNT"
    AdminHandler handler;
};

[[nodiscard]] std::vector<AdminCommand> core_admin_commands();
// Defined by the web half when it is built.
[[nodiscard]] std::vector<AdminCommand> web_admin_commands();

// Runs args[0] with args[1..] from commands; prints the usage table for an unknown command.
int run_admin_command(AdminContext& context, const std::vector<AdminCommand>& commands,
                      std::span<const std::string> args);
// "commands:" and one line per command, its name and its arguments.
void print_admin_commands(std::ostream& out, const std::vector<AdminCommand>& commands);

// The demo account of a development setup (created if missing, password reset to the given
// one, a session made so the realtime side accepts it at once). Prints e-mail and password.
int ensure_demo_account(AdminContext& context, std::string_view password);

// Sessions the admin commands make name this peer address unless told another.
inline constexpr std::string_view kLoopbackPeer = "127.0.0.1";
inline constexpr std::string_view kDemoEmail = "demo@delvora.local";
inline constexpr std::string_view kDemoName = "DemoMiner";
// A development account's password, overridable by --demo-password or DELVORA_DEMO_PASSWORD.
inline constexpr std::string_view kDefaultDemoPassword = "delvora-demo";

}  // namespace devserver::admin

#pragma once

// The realtime server: accepts connections on a small thread pool, hands each to a Session,
// keeps track of which connection speaks for which account, and runs the periodic sweep
// (inactivity, the end of video boosts, NFT prizes an admin awarded, login deadlines).
//
// Connections are capped per peer address and in total (server settings, re-read by every
// sweep); one over a cap is closed at once. When the process runs out of descriptors, accepting
// pauses briefly instead of spinning, and the failure is logged once a second at most. Behind a
// trusted proxy the peer is the client its PROXY header names (TrustedProxies.h).

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/proxy/TrustedProxies.h"
#include "devserver/realtime/Dispatcher.h"
#include "devserver/realtime/GameService.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/realtime/Session.h"
#include "devserver/storage/Checkpointer.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/GroupCommit.h"

namespace devserver::realtime {

// The most realtime connections the process may hold: the configured cap, but never more than
// three quarters of its descriptors (nullopt: unlimited), so that a flood of realtime connections
// leaves the web port, the database and the log the rest.
[[nodiscard]] std::size_t realtime_connection_cap(std::size_t configured,
                                                  std::optional<std::size_t> descriptor_limit);

class Server final : public SessionRegistry {
  public:
    Server(storage::Database& db, const ServerConfig& config);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on bind_address:port (0 picks a free port) and starts the threads. False (after
    // logging why) when the address cannot be bound.
    [[nodiscard]] bool start(const std::string& bind_address, std::uint16_t port);
    [[nodiscard]] std::uint16_t port() const { return port_.load(); }
    // Closes every connection and joins the threads. Safe to call twice.
    void stop();

    // How often the sweep runs (tests shorten it). Set before start().
    void set_sweep_interval(std::chrono::milliseconds interval) { sweep_interval_ = interval; }
    [[nodiscard]] std::size_t connection_count() const;
    // Connections refused for a cap since start.
    [[nodiscard]] std::size_t refused_count() const { return refused_.load(); }

    // SessionRegistry
    void bind(std::int64_t account_id, const std::shared_ptr<Session>& session) override;
    void unbind(std::int64_t account_id, const Session& session) override;
    // Lets this process's connection of an account go when the account logs in on another
    // process sharing the database (storage::kLiveSessionChannel); false stops listening.
    void listen_for_logins_elsewhere(bool listening);
    void remove(const Session& session) override;
    LogThrottle& misbehaviour_log() override { return misbehaviour_; }
    SessionLogs& session_logs() override { return session_logs_; }
    void when_durable(std::uint64_t batch, std::function<void(bool)> done) override;

  private:
    void accept();
    void accept_later();
    // Admits the accepted socket under the caps: its peer address, or nullopt when it was refused
    // (and closed).
    [[nodiscard]] std::optional<std::string> admit(asio::ip::tcp::socket& socket, std::string peer);
    // Admits the socket whose client is `peer` and starts its session.
    void open_session(asio::ip::tcp::socket socket, std::string peer);
    void read_rules();
    // Runs work on the database thread; a database failure is logged (limited), not thrown.
    void run_database_work(std::function<void()> work);
    void schedule_sweep();
    void sweep();

    const ServerConfig& config_;
    const proxy::TrustedProxies proxies_;
    GameService game_;
    Dispatcher dispatcher_;

    mutable std::mutex registry_mutex_;
    std::unordered_map<const Session*, std::weak_ptr<Session>> sessions_;
    struct Binding {
        const Session* session;  // compared only, never dereferenced
        std::weak_ptr<Session> handle;
    };
    std::unordered_map<std::int64_t, Binding> by_account_;
    std::unordered_map<std::string, std::size_t> per_address_;
    std::uint16_t next_client_id_ = 1;
    // Guarded by registry_mutex_.
    ConnectionRules rules_;
    std::size_t max_per_address_ = 64;
    std::size_t max_connections_ = 16384;
    std::atomic<std::size_t> refused_{0};
    LogThrottle accept_failures_;
    LogThrottle refusals_;
    LogThrottle misbehaviour_;
    SessionLogs session_logs_;
    std::unique_ptr<LogSummaryWriter> summaries_;

    std::chrono::milliseconds sweep_interval_{1000};
    std::atomic<std::uint16_t> port_{0};
    bool running_ = false;
    storage::Database& db_;
    std::unique_ptr<storage::GroupCommit> group_commit_;
    std::unique_ptr<storage::Checkpointer> checkpointer_;

    // Declared last: destroyed first, so sessions still queued in it die while the registry
    // above is alive.
    asio::io_context io_;
    // Where logins and the other database work of connections run (see Session), one at a
    // time; its thread runs from start() to stop().
    asio::io_context database_io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> database_work_guard_;
    std::thread database_thread_;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::steady_timer> sweep_timer_;
    std::unique_ptr<asio::steady_timer> accept_timer_;
    std::vector<std::thread> threads_;
};

}  // namespace devserver::realtime

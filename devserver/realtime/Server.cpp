#include "devserver/realtime/Server.h"

#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>

#include "devserver/Listen.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::realtime {

Server::Server(storage::Database& db, const ServerConfig& config)
    : config_(config),
      proxies_(config.trusted_proxies, config.proxy_header_deadline),
      game_(db, *config.clock, config.database),
      dispatcher_(game_,
                  [this](std::int64_t account_id) {
                      run_database_work([this, account_id] { game_.touch_session(account_id); });
                  }),
      db_(db) {}

Server::~Server() {
    stop();
}

bool Server::start(const std::string& bind_address, std::uint16_t port) {
    // The acceptor and its back-off timer share one strand, and the sweep timer has its own:
    // stop() cancels each on its strand, never while its handler re-arms it.
    const auto accept_strand = asio::make_strand(io_);
    auto acceptor = open_listener(accept_strand, "realtime", bind_address, port);
    if (!acceptor) {
        return false;
    }
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
    sweep_timer_ = std::make_unique<asio::steady_timer>(asio::make_strand(io_));
    accept_timer_ = std::make_unique<asio::steady_timer>(accept_strand);
    read_rules();
    listen_for_logins_elsewhere(true);
    auto logs = dispatcher_.logs();
    logs.push_back(&session_logs_.connected);
    logs.push_back(&session_logs_.logged_in);
    logs.push_back(&session_logs_.database_failed);
    summaries_ = std::make_unique<LogSummaryWriter>(std::move(logs));
    running_ = true;
    accept();
    schedule_sweep();
    group_commit_ = std::make_unique<storage::GroupCommit>(db_, config_.commit_interval);
    game_.set_batched(true);
    if (db_.backend() == storage::Backend::Sqlite) {
        // PostgreSQL keeps its own log.
        checkpointer_ = std::make_unique<storage::Checkpointer>(db_, config_.database,
                                                                config_.checkpoint_interval);
    }
    const std::size_t count = std::max<std::size_t>(1, config_.realtime_threads);
    for (std::size_t i = 0; i < count; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    // A login is a dozen or more statements under the database lock (some twenty round trips on
    // PostgreSQL): logins and the other database work of connections take their turns on a
    // thread of their own (one is enough: each holds the lock for nearly all of its time), so
    // that a burst of them leaves the acceptor, the handshakes and everyone's taps free to run.
    database_io_.restart();
    database_work_guard_.emplace(asio::make_work_guard(database_io_));
    database_thread_ = std::thread([this] { database_io_.run(); });
    return true;
}

void Server::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    asio::post(acceptor_->get_executor(), [this] {
        asio::error_code ignored;
        acceptor_->close(ignored);
        accept_timer_->cancel();
    });
    asio::post(sweep_timer_->get_executor(), [this] { sweep_timer_->cancel(); });
    std::vector<std::shared_ptr<Session>> open;
    {
        std::scoped_lock lock(registry_mutex_);
        for (auto& [key, weak] : sessions_) {
            if (auto session = weak.lock()) {
                open.push_back(std::move(session));
            }
        }
    }
    for (auto& session : open) {
        session->close();
    }
    open.clear();
    io_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    // The logins still waiting run out (their answers go nowhere now): none may still be
    // joining a batch when the committer goes.
    database_work_guard_.reset();
    if (database_thread_.joinable()) {
        database_thread_.join();
    }
    // Every request has been answered: the last batch is committed and its waiters told.
    group_commit_.reset();
    game_.set_batched(false);
    checkpointer_.reset();
    listen_for_logins_elsewhere(false);
}

void Server::listen_for_logins_elsewhere(bool listening) {
    std::scoped_lock lock(db_.mutex());
    if (!listening) {
        db_.listen(storage::kLiveSessionChannel, nullptr);
        return;
    }
    // Heard under the database lock: the connection is let go on the server's own threads.
    db_.listen(storage::kLiveSessionChannel, [this](std::string_view payload) {
        std::int64_t account_id = 0;
        const auto [end, error] =
            std::from_chars(payload.data(), payload.data() + payload.size(), account_id);
        if (error != std::errc{} || end != payload.data() + payload.size()) {
            return;
        }
        run_database_work([this, account_id] {
            {
                // Most logins elsewhere are of accounts this process holds no connection of.
                std::scoped_lock registry(registry_mutex_);
                if (!by_account_.contains(account_id)) {
                    return;
                }
            }
            {
                // A late notification must not end a connection that logged in here since.
                std::scoped_lock lock(db_.mutex());
                if (!storage::live_session_elsewhere(db_, account_id)) {
                    return;
                }
            }
            std::shared_ptr<Session> older;
            {
                std::scoped_lock registry(registry_mutex_);
                if (auto found = by_account_.find(account_id); found != by_account_.end()) {
                    older = found->second.handle.lock();
                    by_account_.erase(found);
                }
            }
            if (older) {
                // The account logged in on another process: this connection stops speaking
                // for it, as it does when a newer connection logs in here.
                older->release_account(account_id);
            }
        });
    });
    summaries_.reset();
}

void Server::accept() {
    acceptor_->async_accept(asio::make_strand(io_), [this](asio::error_code error,
                                                           asio::ip::tcp::socket socket) {
        if (error) {
            if (error == asio::error::operation_aborted || !acceptor_->is_open()) {
                return;
            }
            if (const auto suppressed = accept_failures_.allow()) {
                spdlog::warn("realtime: accept failed: {} ({} more since the last line)",
                             error.message(), *suppressed);
            }
            // Out of descriptors and the like: the connection waits in the backlog; try
            // again shortly instead of spinning on the same failure.
            accept_later();
            return;
        }
        asio::error_code gone;
        const auto endpoint = socket.remote_endpoint(gone);
        if (!gone) {
            proxy::identify_peer(std::move(socket),
                                 storage::normalized_peer_address(endpoint.address().to_string()),
                                 proxies_, [this](asio::ip::tcp::socket known, std::string peer) {
                                     open_session(std::move(known), std::move(peer));
                                 });
        }
        accept();
    });
}

void Server::open_session(asio::ip::tcp::socket socket, std::string peer) {
    auto admitted = admit(socket, std::move(peer));
    if (!admitted) {
        return;
    }
    std::shared_ptr<Session> session;
    {
        std::scoped_lock lock(registry_mutex_);
        const std::uint16_t id = next_client_id_++;
        if (next_client_id_ == 0) {
            next_client_id_ = 1;
        }
        session =
            std::make_shared<Session>(std::move(socket), std::move(*admitted), id, dispatcher_,
                                      *config_.clock, *this, rules_, database_io_.get_executor());
        sessions_[session.get()] = session;
    }
    session->start();
}

void Server::accept_later() {
    accept_timer_->expires_after(std::chrono::milliseconds(100));
    accept_timer_->async_wait([this](asio::error_code error) {
        if (!error && acceptor_->is_open()) {
            accept();
        }
    });
}

std::size_t realtime_connection_cap(std::size_t configured,
                                    std::optional<std::size_t> descriptor_limit) {
    if (!descriptor_limit) {
        return configured;
    }
    return std::min(configured, *descriptor_limit / 4 * 3 + *descriptor_limit % 4 * 3 / 4);
}

std::optional<std::string> Server::admit(asio::ip::tcp::socket& socket, std::string peer) {
    asio::error_code error;
    std::size_t open = 0;
    std::size_t from_peer = 0;
    {
        std::scoped_lock lock(registry_mutex_);
        open = sessions_.size();
        auto& count = per_address_[peer];
        from_peer = count;
        if (open < max_connections_ && count < max_per_address_) {
            ++count;  // given back by remove()
            return peer;
        }
        if (count == 0) {
            per_address_.erase(peer);
        }
    }
    refused_++;
    if (const auto suppressed = refusals_.allow()) {
        spdlog::warn(
            "realtime: refused a connection from {} ({} open from it, {} in all; {} more "
            "refused since the last line)",
            peer, from_peer, open, *suppressed);
    }
    socket.close(error);
    return std::nullopt;
}

void Server::read_rules() {
    // Read before the registry's lock is taken: the acceptor takes that lock for every new
    // connection and must not wait for the database behind it.
    const storage::ServerSettings settings(db_);
    ConnectionRules rules;
    {
        std::scoped_lock lock(registry_mutex_);
        rules = rules_;
    }
    rules.login_deadline_seconds = settings.get_double(storage::setting::kLoginDeadlineSeconds);
    rules.requests_per_second = settings.get_double(storage::setting::kRequestsPerSecond);
    rules.request_burst = settings.get_double(storage::setting::kRequestBurst);
    const auto per_address = static_cast<std::size_t>(
        std::max(0, settings.get_int(storage::setting::kMaxConnectionsPerAddress)));
    rlimit descriptors{};
    const bool limited =
        getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY;
    const auto connections = realtime_connection_cap(
        static_cast<std::size_t>(std::max(0, settings.get_int(storage::setting::kMaxConnections))),
        limited ? std::optional<std::size_t>(descriptors.rlim_cur) : std::nullopt);
    std::scoped_lock lock(registry_mutex_);
    rules_ = rules;
    max_per_address_ = per_address;
    max_connections_ = connections;
}

void Server::schedule_sweep() {
    sweep_timer_->expires_after(sweep_interval_);
    sweep_timer_->async_wait([this](asio::error_code error) {
        if (error) {
            return;
        }
        // It reads the settings and the prizes: its turn comes on the database thread.
        asio::post(database_io_, [this] { sweep(); });
        schedule_sweep();
    });
}

void Server::sweep() {
    try {
        read_rules();
        const auto now = config_.clock->utc_now();
        const int inactivity = game_.inactivity_seconds();
        double login_deadline = 0;
        {
            std::scoped_lock lock(registry_mutex_);
            login_deadline = rules_.login_deadline_seconds;
        }
        std::vector<std::shared_ptr<Session>> open;
        {
            std::scoped_lock lock(registry_mutex_);
            open.reserve(sessions_.size());
            for (auto& [key, weak] : sessions_) {
                if (auto session = weak.lock()) {
                    open.push_back(std::move(session));
                }
            }
        }
        for (auto& session : open) {
            session->sweep(now, inactivity, login_deadline);
        }
        game_.release_unused_players();
        for (auto& prize : game_.pending_prizes()) {
            std::shared_ptr<Session> session;
            {
                std::scoped_lock lock(registry_mutex_);
                if (auto found = by_account_.find(prize.account_id); found != by_account_.end()) {
                    session = found->second.handle.lock();
                }
            }
            if (session) {
                session->deliver_prize(prize.account_id, nft_winner(prize.name),
                                       [this, id = prize.id] { game_.mark_delivered(id); });
            }
        }
    } catch (const storage::DatabaseError& error) {
        spdlog::error("realtime: sweep: {}", error.what());
    }
}

std::size_t Server::connection_count() const {
    std::scoped_lock lock(registry_mutex_);
    return sessions_.size();
}

void Server::bind(std::int64_t account_id, const std::shared_ptr<Session>& session) {
    std::shared_ptr<Session> previous;
    {
        std::scoped_lock lock(registry_mutex_);
        auto& slot = by_account_[account_id];
        previous = slot.handle.lock();
        slot = Binding{session.get(), session};
    }
    if (previous && previous != session) {
        // The older connection stops speaking for the account.
        previous->release_account(account_id);
    }
}

void Server::unbind(std::int64_t account_id, const Session& session) {
    std::scoped_lock lock(registry_mutex_);
    if (auto found = by_account_.find(account_id); found != by_account_.end()) {
        if (found->second.session == &session) {
            by_account_.erase(found);
        }
    }
}

void Server::run_database_work(std::function<void()> work) {
    asio::post(database_io_, [this, work = std::move(work)] {
        try {
            work();
        } catch (const storage::DatabaseError& error) {
            session_logs_.database_failed.warn("realtime: database work failed: {}", error.what());
        }
    });
}

void Server::when_durable(std::uint64_t batch, std::function<void(bool)> done) {
    if (group_commit_) {
        group_commit_->when_durable(batch, std::move(done));
    } else {
        done(true);
    }
}

void Server::remove(const Session& session) {
    std::scoped_lock lock(registry_mutex_);
    sessions_.erase(&session);
    if (auto found = per_address_.find(session.peer_address()); found != per_address_.end()) {
        if (--found->second == 0) {
            per_address_.erase(found);
        }
    }
}

}  // namespace devserver::realtime

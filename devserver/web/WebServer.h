#pragma once

// The web-service half of the dev server: the account, news, rankings, wallet, wallet-link,
// password-check and banner scripts over plain HTTP, beside the realtime half, on one database.
//
// Every script answers 200 with its own text, also for a malformed form or a storage failure (the
// script's failure answer); the client only ever reads the body. Besides the scripts it serves
// the QR pictures of wallet-link requests (qr/<code>.png) and the password-reset page that the
// reset mail links to (reset_password).

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/realtime/BoardCache.h"
#include "devserver/realtime/StoredBoards.h"
#include "devserver/storage/Database.h"
#include "devserver/web/HttpServer.h"
#include "devserver/web/Script.h"

namespace devserver::web {

// The web half's tables (wallets, ledger, link requests, outbox, banner clicks): versions 100..199.
[[nodiscard]] std::vector<storage::Migration> web_migrations();

class WebServer {
  public:
    WebServer(storage::Database& db, const ServerConfig& config);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    ~WebServer();  // stops

    // Binds and starts serving on its own threads. Port 0 picks a free port. False when the
    // address cannot be bound (nothing is left running then).
    [[nodiscard]] bool start(const std::string& bind_address, std::uint16_t port);
    // The bound port (0 before start()).
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Stops serving and joins the thread; harmless when not started.
    void stop();

  private:
    [[nodiscard]] HttpResponse route(const HttpRequest& request) const;

    storage::Database& db_;
    const ServerConfig& config_;
    std::unique_ptr<WebAttemptLimits> attempts_;
    WebLogs logs_;
    std::unique_ptr<realtime::StoredBoards> stored_boards_;
    std::unique_ptr<realtime::BoardCache<std::string>> rankings_;
    std::unique_ptr<WebContext> context_;
    std::map<std::pair<Method, std::string>, Script> exact_;
    std::vector<std::pair<std::regex, Script>> patterns_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<realtime::LogSummaryWriter> summaries_;
    std::uint16_t port_ = 0;
};

}  // namespace devserver::web

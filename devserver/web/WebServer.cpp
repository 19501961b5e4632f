#include "devserver/web/WebServer.h"

#include <httplib.h>

#include <exception>

#include <spdlog/spdlog.h>

#include "devserver/storage/Accounts.h"
#include "devserver/web/Script.h"

namespace devserver::web {
namespace {

// Forms are a handful of short fields; anything larger is not a client of ours.
constexpr std::size_t kMaxPayloadBytes = 64 * 1024;

std::vector<Script> all_scripts() {
    std::vector<Script> scripts;
    for (auto family : {auth_scripts, news_rankings_scripts, wallet_scripts, verification_scripts,
                        account_scripts, page_scripts}) {
        auto more = family();
        scripts.insert(scripts.end(), more.begin(), more.end());
    }
    return scripts;
}

// httplib matches paths as regular expressions; a script's exact path is escaped first.
std::string route_pattern(const Script& script) {
    std::string pattern = "/";
    if (script.kind == PathKind::Pattern) {
        return pattern + std::string(script.path);
    }
    for (char c : script.path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

Reply run_script(const Script& script, WebContext& context, const httplib::Request& request) {
    const Form form(request.params);
    ScriptRequest script_request{form, {}, storage::normalized_peer_address(request.remote_addr)};
    for (std::size_t i = 1; i < request.matches.size(); ++i) {
        script_request.captures.push_back(request.matches[i].str());
    }
    try {
        return script.handler(context, script_request);
    } catch (const std::exception& error) {
        // Storage failures are logged without the request's fields (they carry passwords).
        spdlog::error("web /{}: {}", script.path, error.what());
    }
    try {
        return script.failure(form);
    } catch (const std::exception& error) {
        spdlog::error("web /{}: failure answer: {}", script.path, error.what());
        return Reply{};
    }
}

}  // namespace

WebServer::WebServer(storage::Database& db, const ServerConfig& config)
    : db_(db), config_(config) {}

WebServer::~WebServer() {
    stop();
}

bool WebServer::start(const std::string& bind_address, std::uint16_t port) {
    if (server_) {
        return false;
    }
    auto server = std::make_unique<httplib::Server>();
    server->set_payload_max_length(kMaxPayloadBytes);
    server->set_read_timeout(10, 0);
    server->set_write_timeout(10, 0);
    // Whatever escapes a handler still ends as a plain empty 200 reply, never a trace.
    server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 200;
            response.set_content("", "text/plain");
        });

    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port(bind_address);
    } else {
        bound = server->bind_to_port(bind_address, port) ? port : -1;
    }
    if (bound <= 0) {
        spdlog::error("web: cannot listen on {}:{}", bind_address, port);
        return false;
    }
    port_ = static_cast<std::uint16_t>(bound);

    std::string base = config_.public_web_address;
    if (base.empty()) {
        base = "http://" + bind_address + ":" + std::to_string(port_) + "/";
    } else if (base.back() != '/') {
        base += '/';
    }
    context_ = std::make_unique<WebContext>(WebContext{db_, config_, base});

    for (const Script& script : all_scripts()) {
        auto handler = [this, script](const httplib::Request& request,
                                      httplib::Response& response) {
            Reply reply = run_script(script, *context_, request);
            response.status = reply.status;
            response.set_content(std::move(reply.body), reply.content_type.c_str());
        };
        const std::string pattern = route_pattern(script);
        if (script.method == Method::Get) {
            server->Get(pattern, handler);
        } else {
            server->Post(pattern, handler);
        }
    }

    server_ = std::move(server);
    listen_ended_ = false;
    thread_ = std::thread([this, server = server_.get()] {
        server->listen_after_bind();
        listen_ended_ = true;
    });
    // stop() only reaches a server that has begun listening; wait for that moment so that a stop
    // right after start cannot be lost.
    while (!server_->is_running() && !listen_ended_) {
        std::this_thread::yield();
    }
    return true;
}

void WebServer::stop() {
    if (!server_) {
        return;
    }
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
    context_.reset();
    port_ = 0;
}

}  // namespace devserver::web

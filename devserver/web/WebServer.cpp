/*
 * Turns the script families into a running HTTP service. start() sorts the scripts into a map of
 * exact paths and a list of regex patterns, starts the server, then builds the objects the
 * handlers share. Each request enters through route(), which picks a script by method and path,
 * and goes on to run_script(), which replaces a thrown handler error with the script's failure
 * answer. stop() takes everything down again, users before the objects they use, and leaves the
 * server ready for another start().
 */
#include "devserver/web/WebServer.h"

#include <exception>
#include <optional>

#include <spdlog/spdlog.h>

#include "devserver/storage/Accounts.h"
#include "devserver/web/Script.h"

namespace devserver::web {
namespace {

// Forms are a handful of short fields; anything larger is not a client of ours.
constexpr std::size_t kMaxPayloadBytes = 64 * 1024;

// Joins the families in the order listed. That order settles clashes: the first matching pattern
// wins in route(), and the first of two equal exact entries is kept in start().
std::vector<Script> all_scripts() {
    std::vector<Script> scripts;
    for (auto family : {auth_scripts, reset_page_scripts, news_rankings_scripts, wallet_scripts,
                        verification_scripts, account_scripts, page_scripts}) {
        auto more = family();
        scripts.insert(scripts.end(), more.begin(), more.end());
    }
    return scripts;
}

Reply run_script(const Script& script, WebContext& context, const HttpRequest& request,
                 std::vector<std::string> captures) {
    const Form form(request.params);
    ScriptRequest script_request{form, std::move(captures),
                                 storage::normalized_peer_address(request.peer_address)};
    try {
        return script.handler(context, script_request);
    } catch (const std::exception& error) {
        // Storage failures are logged without the request's fields (they carry passwords).
        context.logs.script_failures.error("web /{}: {}", script.path, error.what());
    }
    // The failure answer can throw as well, so it has its own guard; if it does, the caller gets a
    // default Reply instead of an exception.
    try {
        return script.failure(form);
    } catch (const std::exception& error) {
        context.logs.script_failures.error("web /{}: failure answer: {}", script.path,
                                           error.what());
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
    // A second start() leaves the running server untouched and returns false.
    if (server_) {
        return false;
    }
    // The tables are filled before the server starts, because route() reads them on the server's
    // threads without a lock.
    for (const Script& script : all_scripts()) {
        if (script.kind == PathKind::Pattern) {
            patterns_.push_back({std::regex(std::string(script.path)), script});
        } else {
            exact_.emplace(std::make_pair(script.method, std::string(script.path)), script);
        }
    }
    HttpLimits limits;
    limits.max_body_bytes = kMaxPayloadBytes;
    limits.request_deadline = config_.web_request_deadline;
    limits.budget.tokens_per_second = config_.web_tokens_per_second_per_address;
    limits.budget.burst = config_.web_token_burst_per_address;
    limits.trusted_proxies = config_.trusted_proxies;
    limits.proxy_header_deadline = config_.proxy_header_deadline;
    auto server = std::make_unique<HttpServer>(
        [this](const HttpRequest& request) { return route(request); }, limits, config_.web_threads);
    if (!server->start(bind_address, port)) {
        // Without this, a later start() would append every pattern a second time.
        patterns_.clear();
        exact_.clear();
        return false;
    }
    // Read back after binding, since a requested port of 0 becomes a real number only then and the
    // address below needs it.
    port_ = server->port();
    std::string base = config_.public_web_address;
    if (base.empty()) {
        base = "http://" + bind_address + ":" + std::to_string(port_) + "/";
    } else if (base.back() != '/') {
        base += '/';
    }
    attempts_ = std::make_unique<WebAttemptLimits>(config_);
    stored_boards_ = std::make_unique<realtime::StoredBoards>(db_, config_.database);
    // The loader keeps a plain pointer to the stored boards, so they must outlive this cache;
    // stop() resets the cache first.
    rankings_ = std::make_unique<realtime::BoardCache<std::string>>(
        *stored_boards_, *config_.clock,
        [boards = stored_boards_.get()] { return rankings_list(boards->standings().board); });
    context_ =
        std::make_unique<WebContext>(WebContext{db_, config_, base, *attempts_, logs_, *rankings_});
    auto logs = server->logs();
    for (auto* log : {&logs_.script_failures, &logs_.too_many_attempts, &logs_.registrations,
                      &logs_.banner_clicks}) {
        logs.push_back(log);
    }
    summaries_ = std::make_unique<realtime::LogSummaryWriter>(std::move(logs));
    server_ = std::move(server);
    return true;
}

HttpResponse WebServer::route(const HttpRequest& request) const {
    const auto method = request.method == "GET"    ? std::optional<Method>(Method::Get)
                        : request.method == "POST" ? std::optional<Method>(Method::Post)
                                                   : std::nullopt;
    HttpResponse response;
    if (!method || request.path.empty() || request.path.front() != '/' || !context_) {
        response.status = 404;
        return response;
    }
    // Script paths carry no leading slash: a request for "/qr/abc.png" is looked up as
    // "qr/abc.png".
    const std::string path = request.path.substr(1);
    const Script* script = nullptr;
    std::vector<std::string> captures;
    if (auto found = exact_.find({*method, path}); found != exact_.end()) {
        script = &found->second;
    } else {
        for (const auto& [pattern, candidate] : patterns_) {
            std::smatch match;
            // regex_match must cover the whole path, so a pattern does not match on a mere part of
            // it.
            if (candidate.method == *method && std::regex_match(path, match, pattern)) {
                script = &candidate;
                // Group 0 is the whole match, so the captures start at 1; a group that took no
                // part yields an empty string.
                for (std::size_t i = 1; i < match.size(); ++i) {
                    captures.push_back(match[i].str());
                }
                break;
            }
        }
    }
    if (script == nullptr) {
        response.status = 404;
        return response;
    }
    Reply reply = run_script(*script, *context_, request, std::move(captures));
    response.status = reply.status;
    response.content_type = std::move(reply.content_type);
    response.body = std::move(reply.body);
    response.shared_body = std::move(reply.shared_body);
    return response;
}

void WebServer::stop() {
    if (!server_) {
        return;
    }
    // Serving ends first, so that the objects reset below are no longer needed by requests. The
    // summary writer goes before the server because it holds pointers to the server's logs.
    server_->stop();
    summaries_.reset();
    server_.reset();
    context_.reset();
    rankings_.reset();
    stored_boards_.reset();
    attempts_.reset();
    patterns_.clear();
    exact_.clear();
    port_ = 0;
}

}  // namespace devserver::web

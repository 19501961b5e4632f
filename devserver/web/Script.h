#pragma once

// What every web script is made of: the shared context it runs in, the reply it gives, and the
// table entry that binds it to its path and method. Each script family contributes one table.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/realtime/BoardCache.h"
#include "devserver/realtime/LogThrottle.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/storage/Database.h"
#include "devserver/web/AttemptLimiter.h"
#include "devserver/web/Form.h"

namespace devserver::web {

// The lines a request can cause, each kind limited: any peer may send requests at will.
struct WebLogs {
    realtime::RateLimitedLog script_failures{"web: script failed"};
    realtime::RateLimitedLog too_many_attempts{"web: too many attempts"};
    realtime::RateLimitedLog registrations{"web: registered account"};
    realtime::RateLimitedLog banner_clicks{"web: banner click counted"};
};

struct WebContext {
    storage::Database& db;
    const ServerConfig& config;
    // Where this server is reached, ending in "/": the base of the image addresses it hands out.
    std::string base_address;
    WebAttemptLimits& attempts;
    WebLogs& logs;
    // The rankings list as last built: at most one build every few seconds, outside the lock.
    realtime::BoardCache<std::string>& rankings;

    [[nodiscard]] std::int64_t now_unix() const {
        const auto since_epoch = config.clock->utc_now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    }
};

struct Reply {
    std::string body;
    std::string content_type = "text/plain; charset=utf-8";
    int status = 200;
    // A body built once and served to many (the rankings list); when set, body is unused.
    std::shared_ptr<const std::string> shared_body = nullptr;
};

struct ScriptRequest {
    const Form& form;
    // The groups of a pattern path ("qr/<code>.png" gives the code); empty for exact paths.
    std::vector<std::string> captures;
    // The address the request came from (see storage::normalized_peer_address).
    std::string peer_address;
};

enum class Method { Get, Post };
enum class PathKind { Exact, Pattern };

struct Script {
    std::string_view path;  // under the base address, without the leading "/"
    Method method;
    Reply (*handler)(WebContext&, const ScriptRequest&);
    // The body answered when the handler fails on storage (a broken or busy database): the
    // script's own failure answer, never an HTTP error page (only what a browser shows, the QR
    // picture and the HTML pages, answers with an error status).
    Reply (*failure)(const Form&);
    PathKind kind = PathKind::Exact;  // Pattern: path is a regular expression
};

[[nodiscard]] std::vector<Script> auth_scripts();           // login, register, password reset
[[nodiscard]] std::vector<Script> reset_page_scripts();     // the page the reset mail links to
[[nodiscard]] std::vector<Script> news_rankings_scripts();  // news, web rankings
// The web rankings list of a board (best first), as zelra_rankings.php answers it.
[[nodiscard]] std::string rankings_list(const std::vector<realtime::Standing>& board);
[[nodiscard]] std::vector<Script> wallet_scripts();        // address, deposit, withdrawals
[[nodiscard]] std::vector<Script> verification_scripts();  // wallet link and its QR image
[[nodiscard]] std::vector<Script> account_scripts();       // password check, banner clicks
[[nodiscard]] std::vector<Script> page_scripts();          // the outward pages of the game

}  // namespace devserver::web

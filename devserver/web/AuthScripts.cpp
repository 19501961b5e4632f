// Login, registration and password reset, and the web page the reset mail links to.
//
// Login answers, besides the client's own texts: "Email Not Registered" for an unknown e-mail and
// "Invalid Request" for a form without e-mail or password (the client shows both as not
// registered). A session is started only when the login may enter the game (right version, no
// maintenance), so an outdated client never replaces a player's current session.
// Registration answers "Invalid Request" for missing fields and "Invalid Display Name" for a
// name that is empty, longer than 32 bytes, or starts or ends with a space (the client shows
// "Server Error" for both).
// Login and reset requests past their limits (per peer address and per account, see
// AttemptLimiter) answer "Too Many Attempts" before any password is hashed.
// The client sends a password with the spaces at its ends stripped, at login and registration
// alike; the page that sets a new password after a reset strips it the same way, so what is
// stored is what the next login sends.

#include <mutex>

#include <spdlog/spdlog.h>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/PasswordReset.h"
#include "devserver/web/Script.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

constexpr std::string_view kLoginSuccess = "loginSuccessFul";
constexpr std::size_t kMaxDisplayNameBytes = 32;
// The answer to a login or reset past its limits (the client shows its usual failure for it).
constexpr std::string_view kTooManyAttempts = "Too Many Attempts";

// Counts the attempt against the peer address and the account the e-mail names (in any case);
// false, after logging the address, when either is over its limit.
bool attempt_allowed(AttemptLimiter& per_address, AttemptLimiter& per_account,
                     const ScriptRequest& request, std::string_view email, std::int64_t now) {
    std::string account_key(email);
    for (char& c : account_key) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const bool address_ok = per_address.allow(request.peer_address, now);
    const bool account_ok = per_account.allow(account_key, now);
    if (!address_ok || !account_ok) {
        spdlog::warn("web: too many attempts from {}{}", request.peer_address,
                     account_ok ? "" : " (or against one account)");
        return false;
    }
    return true;
}

// What a login reply says about one account; all zero and empty when the login failed.
struct LoginAccount {
    std::int64_t id = 0;
    std::string session;
    std::string wallet;
    int vpn = 0, proxy = 0, tor = 0, relay = 0, dragon_essence = 0;
};

struct LoginSettings {
    bool live = true;
    bool maintenance = false;
    bool version_accepted = false;
    std::string vnumber;  // the client's version when accepted, else the expected one
    int max_audio = 0;
    int max_video = 0;
};

LoginSettings read_login_settings(storage::Database& db, const Form& form) {
    const storage::ServerSettings settings(db);
    LoginSettings out;
    out.live = settings.live();
    out.maintenance = settings.maintenance();
    const auto version = form.text("version");
    out.version_accepted = version && settings.version_accepted(*version);
    out.vnumber = out.version_accepted ? std::string(*version) : settings.expected_version();
    out.max_audio = settings.max_audio();
    out.max_video = settings.max_video();
    return out;
}

// Every key in every outcome, in the order the client reads them; no value is free text, so no
// key can be found inside another's value.
std::string login_reply(std::string_view response, const LoginSettings& settings,
                        const LoginAccount& account) {
    return KeyedRecord{}
        .add("response", response)
        .add("session", account.session)
        .add("hash", account.session.empty() ? std::string{} : digest_hex(account.session))
        .add("id", account.id)
        .add("maintenance", settings.maintenance ? "1" : "0")
        .add("version", settings.version_accepted ? "correct" : "wrong")
        .add("external_enj_wallet", account.wallet)
        .add("vnumber", settings.vnumber)
        .add("vpn", account.vpn)
        .add("proxy", account.proxy)
        .add("tor", account.tor)
        .add("relay", account.relay)
        .add("max_audio", settings.max_audio)
        .add("max_video", settings.max_video)
        .add("dragon_essence", account.dragon_essence)
        .text();
}

Reply login(WebContext& context, const ScriptRequest& request) {
    const LoginSettings settings = read_login_settings(context.db, request.form);
    const auto email = request.form.text("email");
    const auto password = request.form.text("password");
    if (!email || !password || email->empty()) {
        return {login_reply("Invalid Request", settings, {})};
    }
    if (!settings.live) {
        return {login_reply("Coming Soon", settings, {})};
    }
    // Checked before the password, whose hash is made to be slow.
    if (!attempt_allowed(context.attempts.login_per_address, context.attempts.login_per_account,
                         request, *email, context.now_unix())) {
        return {login_reply(kTooManyAttempts, settings, {})};
    }
    std::int64_t id = 0;
    std::string hash;
    {
        std::scoped_lock lock(context.db.mutex());
        auto credentials = storage::find_credentials_by_email(context.db, *email);
        if (!credentials) {
            return {login_reply("Email Not Registered", settings, {})};
        }
        id = credentials->id;
        hash = std::move(credentials->password_hash);
    }
    // Argon2id takes its time: verify without holding the database.
    if (!storage::verify_password(hash, *password)) {
        return {login_reply("Username or Password Incorrect", settings, {})};
    }
    std::scoped_lock lock(context.db.mutex());
    auto statement = context.db.prepare(
        "SELECT COALESCE(external_enj_wallet, ''), COALESCE(vpn, 0), COALESCE(proxy, 0),"
        " COALESCE(tor, 0), COALESCE(relay, 0), COALESCE(dragon_essence, 0)"
        " FROM accounts WHERE id = ?");
    statement.bind(1, id);
    if (!statement.step()) {
        // Deleted between the two looks.
        return {login_reply("Email Not Registered", settings, {})};
    }
    LoginAccount account{id,
                         "",
                         statement.column_text(0),
                         statement.column_int(1),
                         statement.column_int(2),
                         statement.column_int(3),
                         statement.column_int(4),
                         statement.column_int(5)};
    if (settings.version_accepted && !settings.maintenance) {
        account.session =
            storage::start_session(context.db, id, context.now_unix(), request.peer_address);
    }
    return {login_reply(kLoginSuccess, settings, account)};
}

// Spaces (U+0020 only) stripped from both ends, as the client sends a password.
std::string_view strip_spaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_valid_display_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxDisplayNameBytes && name.front() != ' ' &&
           name.back() != ' ';
}

Reply register_account(WebContext& context, const ScriptRequest& request) {
    const auto username = request.form.text("username");
    const auto password = request.form.text("password");
    const auto email = request.form.text("email");
    if (!username || !password || !email || password->empty()) {
        return {"Invalid Request"};
    }
    if (!is_valid_email(*email)) {
        return {"Please enter a valid email"};
    }
    if (*password == *username) {
        return {"Password cannot equal Username"};
    }
    if (!is_valid_display_name(*username)) {
        return {"Invalid Display Name"};
    }
    // Argon2id takes its time: hash without holding the database.
    const std::string hash = storage::hash_password(*password);
    if (hash.empty()) {
        return {"Server Error"};
    }
    std::scoped_lock lock(context.db.mutex());
    const auto result =
        storage::create_account_with_hash(context.db, *email, *username, hash, context.now_unix());
    switch (result.status) {
        case storage::CreateAccountStatus::Created:
            spdlog::info("web: registered account {}", result.id);
            return {"Registration Successful, you can now login."};
        case storage::CreateAccountStatus::EmailTaken:
            return {"Email already registered"};
        case storage::CreateAccountStatus::NameTaken:
            return {"Display Name Taken."};
        case storage::CreateAccountStatus::Invalid:
            break;
    }
    return {"Server Error"};
}

// Always "sent" for a well-formed request, whether or not the e-mail belongs to an account, so
// the answer tells nobody which addresses are registered.
Reply reset_password(WebContext& context, const ScriptRequest& request) {
    const auto email = request.form.text("email");
    if (!email) {
        return {"Invalid Request"};
    }
    if (!attempt_allowed(context.attempts.reset_per_address, context.attempts.reset_per_account,
                         request, *email, context.now_unix())) {
        return {std::string(kTooManyAttempts)};
    }
    std::scoped_lock lock(context.db.mutex());
    if (const auto account = storage::find_account_by_email(context.db, *email)) {
        mail_password_reset(context.db, *account, context.base_address, context.now_unix());
    }
    return {"sent"};
}

// The page the reset mail links to: a form for the new password. The token is checked for its
// shape before it is written into the page, so no input reaches the markup unchecked.
Reply reset_page(WebContext&, const ScriptRequest& request) {
    const auto token = request.form.text("token");
    if (!token || !is_reset_token(*token)) {
        return {"This reset link is not valid.", "text/plain; charset=utf-8", 404};
    }
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Delvora password</title>"
        "</head><body><h1>Choose a new password</h1><form method=\"post\" action=\"";
    page += kResetPagePath;
    page += "\"><input type=\"hidden\" name=\"token\" value=\"";
    page += *token;
    page +=
        "\"><p><input type=\"password\" name=\"password\" placeholder=\"password\"></p>"
        "<p><input type=\"password\" name=\"password_again\" placeholder=\"confirm\"></p>"
        "<p><button type=\"submit\">Save</button></p></form></body></html>";
    return {page, "text/html; charset=utf-8", 200};
}

Reply reset_page_submit(WebContext& context, const ScriptRequest& request) {
    const auto token = request.form.text("token");
    const auto password = request.form.text("password");
    const auto again = request.form.text("password_again");
    if (!token || !password || !again || strip_spaces(*password).empty()) {
        return {"Please fill in both fields."};
    }
    if (*password != *again) {
        return {"The passwords did not match."};
    }
    {
        // Hashing costs a full Argon2id: only for a token that names an open reset.
        std::scoped_lock lock(context.db.mutex());
        if (!is_open_password_reset(context.db, *token, context.now_unix())) {
            return {"This reset link is not valid any more."};
        }
    }
    const std::string hash = storage::hash_password(strip_spaces(*password));
    if (hash.empty()) {
        return {"Server Error"};
    }
    std::scoped_lock lock(context.db.mutex());
    if (!complete_password_reset(context.db, *token, hash, context.now_unix())) {
        return {"This reset link is not valid any more."};
    }
    return {"Your password has been changed; you can now log in."};
}

}  // namespace

std::vector<Script> auth_scripts() {
    return {
        {"zelto_login2.php", Method::Post, login,
         [](const Form& form) {
             // Storage is failing: the settings cannot be read either, so the client's own
             // version is named as the expected one and it shows no version message.
             LoginSettings settings;
             settings.vnumber = std::string(form.text("version").value_or(""));
             return Reply{login_reply("Server Error", settings, {})};
         }},
        {"zelto_register.php", Method::Post, register_account,
         [](const Form&) { return Reply{"Server Error"}; }},
        {"zelpi_reset_password.php", Method::Post, reset_password,
         [](const Form&) { return Reply{"Server Error"}; }},
        {kResetPagePath, Method::Get, reset_page,
         [](const Form&) { return Reply{"Server Error"}; }},
        {kResetPagePath, Method::Post, reset_page_submit,
         [](const Form&) { return Reply{"Server Error"}; }},
    };
}

}  // namespace devserver::web

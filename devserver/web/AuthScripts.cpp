// Login, registration and the request for a password-reset mail (its page is ResetPage.cpp).
//
// Login answers, besides the client's own texts: "Email Not Registered" for an unknown e-mail and
// "Invalid Request" for a form without e-mail or password (the client shows both as not
// registered). A session is started only when the login may enter the game (right version, no
// maintenance), so an outdated client never replaces a player's current session.
// Registration answers "Invalid Request" for missing fields and "Invalid Display Name" for a
// name that is empty, longer than 32 bytes, or starts or ends with a space (the client shows
// "Server Error" for both).
// Login and reset requests past their limits (per peer address and per account, see
// AttemptLimiter) answer "Too Many Attempts" before any password is hashed; so does a
// registration past its limit per address (checked after the cheap checks: a taken e-mail or
// name is answered as such), and a login or registration that finds every hashing place of the
// HashGate taken for its short wait.
// The client sends a password with the spaces at its ends stripped, at login and registration
// alike (the reset page strips a new password the same way).

#include <mutex>
#include <optional>

#include <spdlog/spdlog.h>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/PasswordReset.h"
#include "devserver/web/ResetPage.h"
#include "devserver/web/Script.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

constexpr std::string_view kLoginSuccess = "loginSuccessFul";
constexpr std::size_t kMaxDisplayNameBytes = 32;
// The answer to a login or reset past its limits (the client shows its usual failure for it).
constexpr std::string_view kTooManyAttempts = "Too Many Attempts";

// The account an e-mail names, in any case.
std::string account_key(std::string_view email) {
    std::string key(email);
    for (char& c : key) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

// A peer address and an account together.
std::string pair_key(const ScriptRequest& request, std::string_view email) {
    return request.peer_address + " " + account_key(email);
}

struct AttemptCheck {
    bool address_ok = false;
    bool account_ok = false;
};

// Counts the attempt against the peer address and the account the e-mail names.
AttemptCheck check_attempt(AttemptLimiter& per_address, AttemptLimiter& per_account,
                           const ScriptRequest& request, std::string_view email, std::int64_t now) {
    return {per_address.allow(request.peer_address, now),
            per_account.allow(account_key(email), now)};
}

void log_too_many(const ScriptRequest& request, const AttemptCheck& check,
                  realtime::RateLimitedLog& log) {
    log.warn("web: too many attempts from {}{}", request.peer_address,
             check.account_ok ? "" : " (or against one account)");
}

// Counts the attempt against the peer address and the account; false, after logging the
// address, when either is over its limit.
bool attempt_allowed(AttemptLimiter& per_address, AttemptLimiter& per_account,
                     const ScriptRequest& request, std::string_view email, std::int64_t now,
                     realtime::RateLimitedLog& log) {
    const AttemptCheck check = check_attempt(per_address, per_account, request, email, now);
    if (!check.address_ok || !check.account_ok) {
        log_too_many(request, check, log);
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
    // Checked before the password, whose hash is made to be slow. An account over its limit
    // still admits an address that has not failed against it, so that a stranger's guesses do
    // not lock the player out.
    const std::int64_t now = context.now_unix();
    const AttemptCheck check =
        check_attempt(context.attempts.login_per_address, context.attempts.login_per_account,
                      request, *email, now);
    const bool clean_address =
        context.attempts.login_failures.used(pair_key(request, *email), now) == 0;
    if (!check.address_ok || (!check.account_ok && !clean_address)) {
        log_too_many(request, check, context.logs.too_many_attempts);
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
    // Argon2id takes its time and memory: verify without holding the database, in one of the
    // few places the gate keeps for hashing.
    const auto verified =
        context.attempts.hashes.run([&] { return storage::verify_password(hash, *password); });
    if (!verified) {
        return {login_reply(kTooManyAttempts, settings, {})};
    }
    if (!*verified) {
        context.attempts.login_failures.record(pair_key(request, *email), context.now_unix());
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

bool is_valid_display_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxDisplayNameBytes && name.front() != ' ' &&
           name.back() != ' ';
}

constexpr std::string_view kEmailTaken = "Email already registered";
constexpr std::string_view kNameTaken = "Display Name Taken.";

// The answer for an e-mail or display name already taken (compared as the table compares them),
// or nullopt when both are free.
std::optional<std::string_view> registration_taken(storage::Database& db, std::string_view email,
                                                   std::string_view display_name) {
    auto by_email = db.prepare("SELECT 1 FROM accounts WHERE email = ?");
    by_email.bind(1, email);
    if (by_email.step()) {
        return kEmailTaken;
    }
    auto by_name = db.prepare("SELECT 1 FROM accounts WHERE display_name = ?");
    by_name.bind(1, display_name);
    if (by_name.step()) {
        return kNameTaken;
    }
    return std::nullopt;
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
    // The cheap checks first: a taken e-mail or name costs a look-up, not a hash.
    {
        std::scoped_lock lock(context.db.mutex());
        if (const auto taken = registration_taken(context.db, *email, *username)) {
            return {std::string(*taken)};
        }
    }
    if (!context.attempts.register_per_address.allow(request.peer_address, context.now_unix())) {
        context.logs.too_many_attempts.warn("web: too many registrations from {}",
                                            request.peer_address);
        return {std::string(kTooManyAttempts)};
    }
    // Argon2id takes its time and memory: hash without holding the database, in one of the few
    // places the gate keeps for hashing.
    auto hashed = context.attempts.hashes.run([&] { return storage::hash_password(*password); });
    if (!hashed) {
        return {std::string(kTooManyAttempts)};
    }
    const std::string hash = std::move(*hashed);
    if (hash.empty()) {
        return {"Server Error"};
    }
    std::scoped_lock lock(context.db.mutex());
    const auto result =
        storage::create_account_with_hash(context.db, *email, *username, hash, context.now_unix());
    switch (result.status) {
        case storage::CreateAccountStatus::Created:
            context.logs.registrations.info("web: registered account {}", result.id);
            return {"Registration Successful, you can now login."};
        case storage::CreateAccountStatus::EmailTaken:
            return {std::string(kEmailTaken)};
        case storage::CreateAccountStatus::NameTaken:
            return {std::string(kNameTaken)};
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
    if (!request_reset_mail(context, request, *email)) {
        return {std::string(kTooManyAttempts)};
    }
    return {"sent"};
}

}  // namespace

bool request_reset_mail(WebContext& context, const ScriptRequest& request, std::string_view email) {
    if (!attempt_allowed(context.attempts.reset_per_address, context.attempts.reset_per_account,
                         request, email, context.now_unix(), context.logs.too_many_attempts)) {
        return false;
    }
    std::scoped_lock lock(context.db.mutex());
    if (const auto account = storage::find_account_by_email(context.db, email)) {
        mail_password_reset(context.db, *account, context.base_address, context.now_unix());
    }
    return true;
}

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
    };
}

}  // namespace devserver::web

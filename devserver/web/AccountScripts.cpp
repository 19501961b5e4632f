// The password check before an account is deleted, and the sponsored banner's click report.
//
// passwordcheck answers "sessionerror" when sessiontime is not the current, unexpired session of
// the e-mail's account (or the e-mail names no account), "success" for the right password, and
// "failed" otherwise. The game's account deletion asks it first: its success opens the short
// window in which the realtime DELETE_ACCOUNT of that account is honoured (a realtime login
// names the player by e-mail only, so deletion needs this proof of the password). A wrong password
// also ends the session, as the client's message says
// ("this session has been terminated"): one session cannot be used to guess passwords.
// The banner report answers response:success once counted, response:failed (counting nothing)
// for a malformed form, an empty banner id or a user that is not an account.
// zelto_banner.php offers today's sponsored banner from the settings banner_ad, banner_url and
// banner_id: response:success with the three values, or response:none (all empty) when
// banner_ad is not set; banners/sponsor.png is the server's own picture.

#include <spdlog/spdlog.h>

#include <mutex>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/BannerImage.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/Script.h"

namespace devserver::web {
namespace {

constexpr std::size_t kMaxBannerIdBytes = 64;

Reply password_check(WebContext& context, const ScriptRequest& request) {
    const auto email = request.form.text("email");
    const auto session = request.form.text("sessiontime");
    const auto password = request.form.text("password");
    if (!email || !session) {
        return {"sessionerror"};
    }
    std::int64_t account_id = 0;
    std::string hash;
    {
        std::scoped_lock lock(context.db.mutex());
        auto credentials = storage::find_credentials_by_email(context.db, *email);
        if (!credentials) {
            return {"sessionerror"};
        }
        account_id = credentials->id;
        hash = std::move(credentials->password_hash);
        if (!storage::session_matches(context.db, account_id, *session, context.now_unix())) {
            return {"sessionerror"};
        }
    }
    bool right = false;
    if (password) {
        const auto verified =
            context.attempts.hashes.run([&] { return storage::verify_password(hash, *password); });
        if (!verified) {
            // Nothing was checked: the session stays as it was.
            return {"Too Many Attempts"};
        }
        right = *verified;
    }
    std::scoped_lock lock(context.db.mutex());
    if (right) {
        // The window belongs to the session that was checked, not to a login made meanwhile.
        if (storage::session_matches(context.db, account_id, *session, context.now_unix())) {
            storage::open_deletion_window(context.db, account_id, context.now_unix());
        }
        return {"success"};
    }
    // Only the session that was checked ends; a login made meanwhile keeps its own.
    if (storage::session_matches(context.db, account_id, *session, context.now_unix())) {
        storage::end_session(context.db, account_id);
    }
    return {"failed"};
}

std::string banner_reply(std::string_view response) {
    return KeyedRecord{}.add("response", response).text();
}

Reply banner_click(WebContext& context, const ScriptRequest& request) {
    const auto user = request.form.id("user");
    const auto banner = request.form.text("id");
    if (!user || !banner || banner->empty() || banner->size() > kMaxBannerIdBytes) {
        return {banner_reply("failed")};
    }
    std::scoped_lock lock(context.db.mutex());
    if (!storage::find_account_by_id(context.db, *user)) {
        return {banner_reply("failed")};
    }
    auto insert = context.db.prepare(
        "INSERT INTO banner_clicks(account_id, banner_id, clicked_at) VALUES(?, ?, ?)");
    insert.bind(1, *user).bind(2, *banner).bind(3, context.now_unix());
    insert.execute();
    context.logs.banner_clicks.info("web: banner click counted for account {}", *user);
    return {banner_reply("success")};
}

// A value the client cuts at "|" and ";" cannot carry either.
bool keyed_safe(std::string_view value) {
    return value.find_first_of("|;") == std::string_view::npos;
}

Reply banner_offer(WebContext& context, const ScriptRequest&) {
    namespace setting = storage::setting;
    std::string picture;
    std::string page;
    std::string id;
    {
        std::scoped_lock lock(context.db.mutex());
        picture = storage::read_setting(context.db, setting::kBannerAd);
        page = storage::read_setting(context.db, setting::kBannerUrl);
        id = storage::read_setting(context.db, setting::kBannerId);
    }
    if (picture.empty() || !keyed_safe(picture) || !keyed_safe(page) || !keyed_safe(id)) {
        return {KeyedRecord{}
                    .add("response", "none")
                    .add("banner_ad", "")
                    .add("banner_url", "")
                    .add("banner_id", "")
                    .text()};
    }
    if (picture.find("://") == std::string::npos) {
        picture = context.base_address + picture;
    }
    return {KeyedRecord{}
                .add("response", "success")
                .add("banner_ad", picture)
                .add("banner_url", page)
                .add("banner_id", id)
                .text()};
}

Reply banner_picture(WebContext&, const ScriptRequest&) {
    auto png = banner_png();
    if (!png) {
        return {"", "text/plain; charset=utf-8", 503};
    }
    return {std::string(png->begin(), png->end()), "image/png", 200};
}

}  // namespace

std::vector<Script> account_scripts() {
    return {
        {"passwordcheck.php", Method::Post, password_check,
         [](const Form&) { return Reply{"failed"}; }},
        {"zelto_clickBanners.php", Method::Post, banner_click,
         [](const Form&) { return Reply{banner_reply("failed")}; }},
        {"zelto_banner.php", Method::Get, banner_offer,
         [](const Form&) { return Reply{KeyedRecord{}.add("response", "none").text()}; }},
        {"banners/sponsor.png", Method::Get, banner_picture,
         [](const Form&) {
             return Reply{"", "text/plain; charset=utf-8", 503};
         }},
    };
}

}  // namespace devserver::web

// Wallet linking: the verification request (with the address of its QR image), the image itself,
// and the confirmation.
//
// Answers besides the client's "success" and "exists": the confirmation answers "pending" while
// the wallet has not approved, "wallet in use" when the approving wallet is linked to another
// account, "no request" when nothing was requested; both scripts answer "failed" when id and
// e-mail name no account, or name one whose live web session was opened from another address (a
// form with a "session" field is checked by that token instead): knowing a player's id and
// e-mail is not enough to link a wallet of one's own to the account. The client treats every one of
// these as a refusal.

#include <mutex>

#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/QrImage.h"
#include "devserver/web/Script.h"
#include "devserver/web/WalletLinks.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

std::string request_reply(std::string_view response, std::string_view qr_address,
                          std::string_view wallet) {
    return KeyedRecord{}
        .add("response", response)
        .add("qrCode", qr_address)
        .add("enj_wallet", wallet)
        .text();
}

std::string confirm_reply(std::string_view response, std::string_view wallet) {
    return KeyedRecord{}.add("response", response).add("enj_wallet", wallet).text();
}

Reply request_verification(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const auto account =
        bound_account_of_form(context.db, request.form, request.peer_address, context.now_unix())
            .account;
    if (!account) {
        return {request_reply("failed", "", "")};
    }
    const std::string linked = linked_wallet(context.db, *account);
    if (!linked.empty()) {
        return {request_reply("exists", "", linked)};
    }
    const LinkRequest link = open_link_request(context.db, *account, context.now_unix());
    // enj_wallet names the approving wallet once there is one; "" while the code waits.
    return {request_reply("success", context.base_address + "qr/" + link.code + ".png",
                          link.approved_wallet)};
}

Reply qr_image(WebContext& context, const ScriptRequest& request) {
    if (request.captures.size() != 1) {
        return {"not found", "text/plain", 404};
    }
    const std::string& code = request.captures.front();
    {
        std::scoped_lock lock(context.db.mutex());
        if (!link_code_exists(context.db, code)) {
            return {"not found", "text/plain", 404};
        }
    }
    auto png = qr_png(link_request_payload(code));
    if (!png) {
        return {"not found", "text/plain", 404};
    }
    return {std::string(png->begin(), png->end()), "image/png", 200};
}

Reply confirm_verification(WebContext& context, const ScriptRequest& request) {
    const int auto_approve = storage::ServerSettings(context.db).wallet_auto_approve_seconds();
    std::scoped_lock lock(context.db.mutex());
    const auto account =
        bound_account_of_form(context.db, request.form, request.peer_address, context.now_unix())
            .account;
    if (!account) {
        return {confirm_reply("failed", "")};
    }
    const ConfirmResult result =
        confirm_link_request(context.db, *account, auto_approve, context.now_unix());
    switch (result.status) {
        case ConfirmStatus::Linked:
        case ConfirmStatus::AlreadyLinked:
            return {confirm_reply("success", result.wallet)};
        case ConfirmStatus::Pending:
            return {confirm_reply("pending", "")};
        case ConfirmStatus::WalletInUse:
            return {confirm_reply("wallet in use", "")};
        case ConfirmStatus::NoRequest:
            break;
    }
    return {confirm_reply("no request", "")};
}

}  // namespace

std::vector<Script> verification_scripts() {
    return {
        {"zelto_request_verification.php", Method::Post, request_verification,
         [](const Form&) { return Reply{request_reply("failed", "", "")}; }},
        {"zelto_confirm_verification.php", Method::Post, confirm_verification,
         [](const Form&) { return Reply{confirm_reply("failed", "")}; }},
        {R"(qr/([0-9a-f]{32})\.png)", Method::Get, qr_image,
         [](const Form&) {
             return Reply{"unavailable", "text/plain", 503};
         },
         PathKind::Pattern},
    };
}

}  // namespace devserver::web

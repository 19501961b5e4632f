// The token wallet scripts: the deposit address, crediting a deposit, and the ENJ and VYX
// withdrawals to the linked wallet. Every reply carries response, enj_wallet and free_balance.
//
// enj_wallet is the deposit address in the address and deposit replies, and the linked wallet
// (where the tokens went) in the withdrawal replies. free_balance is the ENJ waiting on the
// deposit address, or the token balance after a withdrawal.
//
// The address and deposit forms name the account by id and e-mail alone: they are honoured only
// from the peer address of the account's live web session (WebAccounts.h), and answer "failed"
// otherwise.
//
// Answers besides the client's own texts: "wallet null" when the address request names no
// account; a withdrawal that fails its checks answers "failed", and reveals a balance only once
// the session has been proven (before that, free_balance is empty). The deposit and the two
// withdrawals move money at most once per idempotency key (MoneyRequests.h).

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/Ledger.h"
#include "devserver/web/MoneyRequests.h"
#include "devserver/web/Script.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

// A balance the script did not read (the request named no account, or storage failed) is sent
// empty, never as 0: the client would show an empty wallet.
constexpr std::string_view kUnread = "";

std::string wallet_reply(std::string_view response, std::string_view wallet, double balance) {
    return KeyedRecord{}
        .add("response", response)
        .add("enj_wallet", wallet)
        .add("free_balance", balance)
        .text();
}

std::string vyx_reply(std::string_view response, std::string_view wallet, std::int64_t balance) {
    return KeyedRecord{}
        .add("response", response)
        .add("enj_wallet", wallet)
        .add("free_balance", balance)
        .text();
}

std::string unread_reply(std::string_view response) {
    return KeyedRecord{}
        .add("response", response)
        .add("enj_wallet", "")
        .add("free_balance", kUnread)
        .text();
}

std::string no_wallet(const Form&) {
    return unread_reply("wallet null");
}
std::string failed(const Form&) {
    return unread_reply("failed");
}

// A test knob: the money scripts answer this much later, after the money has moved, the way a
// slow service does. The setting is read before any money moves (a failure to read it fails the
// request untouched); the wait is outside the database lock.
Reply answer_late(WebContext& context, const ScriptRequest& request,
                  std::string (*move_money)(WebContext&, const ScriptRequest&)) {
    const int delay_ms = storage::ServerSettings(context.db).money_reply_delay_ms();
    Reply reply{move_money(context, request)};
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    return reply;
}

Reply make_wallet(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const BoundAccount bound =
        bound_account_of_form(context.db, request.form, request.peer_address, context.now_unix());
    if (!bound.named) {
        return {no_wallet(request.form)};
    }
    const auto account = bound.account;
    if (!account) {
        return {failed(request.form)};
    }
    const std::string address = deposit_address(context.db, *account, context.now_unix());
    return {wallet_reply("success", address, pending_deposit(context.db, address))};
}

std::string deposit(WebContext& context, const ScriptRequest& request) {
    const Form& form = request.form;
    std::scoped_lock lock(context.db.mutex());
    const auto account =
        bound_account_of_form(context.db, form, request.peer_address, context.now_unix()).account;
    if (!account) {
        return failed(form);
    }
    const std::int64_t now = context.now_unix();
    return once_per_key(context.db, *account, "zelto_deposit.php", idempotency_key_of(form), now,
                        failed(form), [&] {
                            const DepositResult result = credit_deposit(context.db, *account, now);
                            const std::string address = deposit_address(context.db, *account, now);
                            const bool done = result.status == DepositStatus::Credited;
                            return wallet_reply(done ? "success" : "low balance", address,
                                                result.pending);
                        });
}

Reply make_deposit(WebContext& context, const ScriptRequest& request) {
    return answer_late(context, request, deposit);
}

// What both withdrawals share: the account, its session, and the wallet the tokens go to.
struct WithdrawalCheck {
    std::optional<std::int64_t> account;  // set once id, e-mail and session agree
    std::string wallet;                   // the linked wallet, when the form names it
};

WithdrawalCheck check_withdrawal(WebContext& context, const Form& form) {
    WithdrawalCheck check;
    const auto account = account_of_form(context.db, form);
    const auto session = form.text("session");
    if (!account || !session ||
        !storage::session_matches(context.db, *account, *session, context.now_unix())) {
        return check;
    }
    check.account = account;
    const auto wallet = form.text("wallet");
    const std::string linked = linked_wallet(context.db, *account);
    if (wallet && !linked.empty() && *wallet == linked) {
        check.wallet = linked;
    }
    return check;
}

std::string enj_withdrawal(WebContext& context, const ScriptRequest& request) {
    const Form& form = request.form;
    std::scoped_lock lock(context.db.mutex());
    const WithdrawalCheck check = check_withdrawal(context, form);
    if (!check.account) {
        return failed(form);
    }
    const std::int64_t now = context.now_unix();
    return once_per_key(
        context.db, *check.account, "zelto_withdraw.php", idempotency_key_of(form), now,
        failed(form), [&] {
            const double balance = token_balance(context.db, *check.account, Token::Enj);
            const auto amount = form.amount("amount");
            if (check.wallet.empty() || !amount) {
                return wallet_reply("failed", check.wallet, balance);
            }
            const WithdrawResult result =
                withdraw(context.db, *check.account, Token::Enj, *amount, check.wallet, now);
            const bool done = result.status == WithdrawStatus::Sent;
            return wallet_reply(done ? "success" : "low balance", check.wallet, result.balance);
        });
}

Reply make_withdraw(WebContext& context, const ScriptRequest& request) {
    return answer_late(context, request, enj_withdrawal);
}

std::string vyx_withdrawal(WebContext& context, const ScriptRequest& request) {
    const Form& form = request.form;
    std::scoped_lock lock(context.db.mutex());
    const WithdrawalCheck check = check_withdrawal(context, form);
    if (!check.account) {
        return failed(form);
    }
    const std::int64_t now = context.now_unix();
    auto whole = [](double tokens) { return static_cast<std::int64_t>(std::llround(tokens)); };
    return once_per_key(
        context.db, *check.account, "zelto_vyx_withdraw.php", idempotency_key_of(form), now,
        failed(form), [&] {
            const auto balance = whole(token_balance(context.db, *check.account, Token::Vyx));
            const auto amount = form.whole_amount("amount");
            if (check.wallet.empty() || !amount) {
                return vyx_reply("failed", check.wallet, balance);
            }
            const WithdrawResult result = withdraw(context.db, *check.account, Token::Vyx,
                                                   static_cast<double>(*amount), check.wallet, now);
            const bool done = result.status == WithdrawStatus::Sent;
            return vyx_reply(done ? "success" : "low balance", check.wallet, whole(result.balance));
        });
}

Reply make_vyx_withdraw(WebContext& context, const ScriptRequest& request) {
    return answer_late(context, request, vyx_withdrawal);
}

}  // namespace

std::vector<Script> wallet_scripts() {
    return {
        {"zelto_wallet.php", Method::Post, make_wallet,
         [](const Form& form) { return Reply{no_wallet(form)}; }},
        {"zelto_deposit.php", Method::Post, make_deposit,
         [](const Form& form) { return Reply{failed(form)}; }},
        {"zelto_withdraw.php", Method::Post, make_withdraw,
         [](const Form& form) { return Reply{failed(form)}; }},
        {"zelto_vyx_withdraw.php", Method::Post, make_vyx_withdraw,
         [](const Form& form) { return Reply{failed(form)}; }},
    };
}

}  // namespace devserver::web

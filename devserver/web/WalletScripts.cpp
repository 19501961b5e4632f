// The token wallet scripts: the deposit address, crediting a deposit, and the ENJ and VYX
// withdrawals to the linked wallet. Every reply carries response, enj_wallet and free_balance.
//
// enj_wallet is the deposit address in the address and deposit replies, and the linked wallet
// (where the tokens went) in the withdrawal replies. free_balance is the ENJ waiting on the
// deposit address, or the token balance after a withdrawal.
//
// Answers besides the client's own texts: "wallet null" when the address request names no
// account; a withdrawal that fails its checks answers "failed", and reveals a balance only once
// the session has been proven.

#include <cmath>
#include <mutex>

#include "devserver/storage/Accounts.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/Ledger.h"
#include "devserver/web/Script.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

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

std::string no_wallet(const Form&) {
    return wallet_reply("wallet null", "", 0.0);
}
std::string failed(const Form&) {
    return wallet_reply("failed", "", 0.0);
}

Reply make_wallet(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const auto account = account_of_form(context.db, request.form);
    if (!account) {
        return {no_wallet(request.form)};
    }
    const std::string address = deposit_address(context.db, *account, context.now_unix());
    return {wallet_reply("success", address, pending_deposit(context.db, address))};
}

Reply make_deposit(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const auto account = account_of_form(context.db, request.form);
    if (!account) {
        return {failed(request.form)};
    }
    const std::int64_t now = context.now_unix();
    const DepositResult result = credit_deposit(context.db, *account, now);
    const std::string address = deposit_address(context.db, *account, now);
    // A deposit already credited for a request whose reply was lost answers as a success again.
    const bool done = result.status != DepositStatus::LowBalance;
    return {wallet_reply(done ? "success" : "low balance", address, result.pending)};
}

// What both withdrawals share: the account, its session, and the wallet the tokens go to.
struct WithdrawalCheck {
    std::optional<std::int64_t> account;  // set once id, e-mail and session agree
    std::string wallet;                   // the linked wallet, when the form names it
    std::string digest;                   // identifies this request among repeats
};

WithdrawalCheck check_withdrawal(WebContext& context, const Form& form, Token token) {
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
    const auto amount = form.text("amount");
    check.digest = digest_hex(std::string(*session) + "|" + (token == Token::Enj ? "ENJ" : "VYX") +
                              "|" + std::string(amount.value_or("")) + "|" + linked);
    return check;
}

Reply make_withdraw(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const WithdrawalCheck check = check_withdrawal(context, request.form, Token::Enj);
    if (!check.account) {
        return {failed(request.form)};
    }
    const double balance = token_balance(context.db, *check.account, Token::Enj);
    const auto amount = request.form.amount("amount");
    if (check.wallet.empty() || !amount) {
        return {wallet_reply("failed", check.wallet, balance)};
    }
    const WithdrawResult result = withdraw(context.db, *check.account, Token::Enj, *amount,
                                           check.wallet, check.digest, context.now_unix());
    const bool done = result.status != WithdrawStatus::LowBalance;
    return {wallet_reply(done ? "success" : "low balance", check.wallet, result.balance)};
}

Reply make_vyx_withdraw(WebContext& context, const ScriptRequest& request) {
    std::scoped_lock lock(context.db.mutex());
    const WithdrawalCheck check = check_withdrawal(context, request.form, Token::Vyx);
    if (!check.account) {
        return {vyx_reply("failed", "", 0)};
    }
    const auto balance = static_cast<std::int64_t>(
        std::llround(token_balance(context.db, *check.account, Token::Vyx)));
    const auto amount = request.form.whole_amount("amount");
    if (check.wallet.empty() || !amount) {
        return {vyx_reply("failed", check.wallet, balance)};
    }
    const WithdrawResult result =
        withdraw(context.db, *check.account, Token::Vyx, static_cast<double>(*amount), check.wallet,
                 check.digest, context.now_unix());
    const bool done = result.status != WithdrawStatus::LowBalance;
    return {vyx_reply(done ? "success" : "low balance", check.wallet,
                      static_cast<std::int64_t>(std::llround(result.balance)))};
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
         [](const Form&) { return Reply{vyx_reply("failed", "", 0)}; }},
    };
}

}  // namespace devserver::web

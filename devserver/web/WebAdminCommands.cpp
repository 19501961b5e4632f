// The admin commands of the web flows: the simulated chain (deposit addresses, sending tokens),
// wallet-link approval, per-account connection verdicts, the live / maintenance / news switches,
// and reading the mail outbox, the banner counts and an account's withdrawals.

#include <cmath>
#include <mutex>
#include <ostream>

#include "devserver/DecimalText.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/admin/AdminHelpers.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/Ledger.h"
#include "devserver/web/MoneyRequests.h"
#include "devserver/web/WalletLinks.h"
#include "devserver/web/WebAccounts.h"

namespace devserver::admin {
namespace {

// Uses the same web::deposit_address call as the address script, so an admin and the client are
// shown the same address.
int deposit_address(AdminContext& c, Args args) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    c.out << web::deposit_address(c.db, account->id, now_seconds(c)) << "\n";
    return 0;
}

int send_tokens(AdminContext& c, Args args) {
    double amount = 0.0;
    // The finite test is needed beside the sign test: a NaN compares false with <= 0 and would
    // otherwise pass. Bad arguments return 2 before the lock is taken; an address that is not
    // found returns 1.
    if (!parse(args[1], amount) || !std::isfinite(amount) || amount <= 0.0) {
        c.err << "AMOUNT must be a positive number\n";
        return 2;
    }
    std::scoped_lock lock(c.db.mutex());
    if (!web::send_to_deposit_address(c.db, args[0], amount, now_seconds(c))) {
        c.err << "no deposit address " << args[0] << "\n";
        return 1;
    }
    c.out << "sent " << format_number(amount) << " ENJ to " << args[0] << "\n";
    return 0;
}

int approve_wallet_link(AdminContext& c, Args args) {
    // Without WALLET a fresh simulated address is used, and the success line prints it so that the
    // admin learns it. A given WALLET is not checked here: approve_link_request judges it and
    // answers InvalidWallet.
    const std::string wallet = args.size() > 1 ? args[1] : web::new_chain_address();
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    switch (web::approve_link_request(c.db, account->id, wallet, now_seconds(c))) {
        case web::ApproveStatus::Approved:
            c.out << "approved " << wallet << " for " << account->email << "\n";
            return 0;
        case web::ApproveStatus::InvalidWallet:
            c.err << "WALLET must be 8 to 100 letters and digits\n";
            return 2;
        // Leaves the switch for the message below, so that a missing request returns 1, like an
        // unknown account, and not 2.
        case web::ApproveStatus::NoRequest:
            break;
    }
    c.err << account->email << " has no open wallet-link request\n";
    return 1;
}

// The account's linked wallet as it stands, unchecked: a row a service may hold from before the
// address rule, so that a client's own check of the login reply can be played. The text is bound
// as data.
int store_linked_wallet(AdminContext& c, Args args) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    // Overwrites the column that linked_wallet reads, and leaves any open link request as it is.
    auto update = c.db.prepare("UPDATE accounts SET external_enj_wallet = ? WHERE id = ?");
    update.bind(1, args[1]).bind(2, account->id);
    update.execute();
    c.out << "stored the linked wallet of " << account->email << " unchecked\n";
    return 0;
}

int set_verdicts(AdminContext& c, Args args) {
    int verdicts[4] = {};
    // args[0] is the e-mail, so verdict i sits in args[i + 1], in the order in which the update
    // binds them. All four are parsed before anything is written, so one bad number leaves the
    // account unchanged.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!parse(args[i + 1], verdicts[i])) {
            c.err << "verdicts must be whole numbers (0 = clean)\n";
            return 2;
        }
    }
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    auto update =
        c.db.prepare("UPDATE accounts SET vpn = ?, proxy = ?, tor = ?, relay = ? WHERE id = ?");
    update.bind(1, verdicts[0])
        .bind(2, verdicts[1])
        .bind(3, verdicts[2])
        .bind(4, verdicts[3])
        .bind(5, account->id);
    update.execute();
    return 0;
}

int grant_vyx(AdminContext& c, Args args) {
    std::int64_t amount = 0;
    if (!parse(args[1], amount)) {
        c.err << "AMOUNT must be a whole number\n";
        return 2;
    }
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    // A negative AMOUNT takes VYX away, and the balance stops at zero: 30 with -50 gives 0, not
    // -20. The two texts differ only in the scalar maximum, MAX in SQLite and GREATEST in the
    // other dialect.
    auto update = c.db.prepare(
        c.db.dialect("UPDATE players SET vyx = MAX(0, vyx + ?) WHERE account_id = ?",
                     "UPDATE players SET vyx = GREATEST(0, vyx + ?) WHERE account_id = ?"));
    update.bind(1, amount).bind(2, account->id);
    update.execute();
    return 0;
}

int set_switch(AdminContext& c, std::string_view key, const std::string& value) {
    bool on = false;
    if (!parse_flag(value, on)) {
        c.err << "value must be 0 or 1\n";
        return 2;
    }
    // The setting is stored as exactly 1 or 0, whatever spelling parse_flag accepted.
    storage::ServerSettings(c.db).set(key, on ? "1" : "0");
    return 0;
}

int set_live(AdminContext& c, Args args) {
    return set_switch(c, storage::setting::kLive, args[0]);
}

int set_maintenance(AdminContext& c, Args args) {
    return set_switch(c, storage::setting::kMaintenance, args[0]);
}

int set_news(AdminContext& c, Args args) {
    std::string news;
    // The text arrives as separate words and is joined again with single spaces, the first word
    // getting none in front: Back, at and noon become "Back at noon".
    for (const auto& word : args) {
        news += news.empty() ? "" : " ";
        news += word;
    }
    storage::ServerSettings(c.db).set(storage::setting::kNews, news);
    return 0;
}

int outbox(AdminContext& c, Args args) {
    std::scoped_lock lock(c.db.mutex());
    // ?1 stands in several places but is one parameter, so a single bind fills them all. Without
    // EMAIL the first test holds and all mail is listed in id order; otherwise the recipient is
    // compared without regard to case, by NOCASE or by lowering both sides.
    auto mails =
        c.db.prepare(c.db.dialect("SELECT recipient, subject, body, created_at FROM outbox"
                                  " WHERE ?1 = '' OR recipient = ?1 COLLATE NOCASE ORDER BY id",
                                  "SELECT recipient, subject, body, created_at FROM outbox"
                                  " WHERE ?1 = '' OR lower(recipient) = lower(?1) ORDER BY id"));
    mails.bind(1, args.empty() ? std::string{} : args[0]);
    while (mails.step()) {
        c.out << "To: " << mails.column_text(0) << "\nSubject: " << mails.column_text(1)
              << "\nDate: " << mails.column_int64(3) << "\n\n"
              << mails.column_text(2) << "\n";
    }
    return 0;
}

int withdrawals(AdminContext& c, Args args) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    // The script names must match those the withdrawal scripts pass to once_per_key, because
    // money_requests keeps the script name beside each key.
    c.out << "ENJ withdrawals: " << web::outgoing_transfers(c.db, account->id, web::Token::Enj)
          << "\nVYX withdrawals: " << web::outgoing_transfers(c.db, account->id, web::Token::Vyx)
          << "\nENJ withdrawal requests: "
          << web::keyed_requests(c.db, account->id, "zelto_withdraw.php")
          << "\nVYX withdrawal requests: "
          << web::keyed_requests(c.db, account->id, "zelto_vyx_withdraw.php") << "\n";
    return 0;
}

int banner_clicks(AdminContext& c, Args) {
    std::scoped_lock lock(c.db.mutex());
    // A banner without clicks has no row here and is not listed. Clicks stored with an empty
    // banner id are counted too, and printed as (none).
    auto counts = c.db.prepare(
        "SELECT banner_id, COUNT(*) FROM banner_clicks GROUP BY banner_id ORDER BY banner_id");
    while (counts.step()) {
        c.out << (counts.column_text(0).empty() ? "(none)" : counts.column_text(0)) << " "
              << counts.column_int64(1) << "\n";
    }
    return 0;
}

}  // namespace

// The handlers index args without checking its size, so the lower bound in braces must cover what
// they read: set-verdicts reads args[0] to args[4] and needs {5, 5}, while approve-wallet-link
// takes {1, 2} and tests for the second argument itself.
std::vector<AdminCommand> web_admin_commands() {
    return {
        command("deposit-address", "EMAIL", {1, 1}, deposit_address),
        command("send-tokens", "DEPOSIT_ADDRESS AMOUNT", {2, 2}, send_tokens),
        command("approve-wallet-link", "EMAIL [WALLET]", {1, 2}, approve_wallet_link),
        command("store-linked-wallet", "EMAIL TEXT (unchecked)", {2, 2}, store_linked_wallet),
        command("set-verdicts", "EMAIL VPN PROXY TOR RELAY", {5, 5}, set_verdicts),
        command("grant-vyx", "EMAIL AMOUNT", {2, 2}, grant_vyx),
        command("set-live", "0|1", {1, 1}, set_live),
        command("set-maintenance", "0|1", {1, 1}, set_maintenance),
        command("set-news", "TEXT...", {1, 64}, set_news),
        command("outbox", "[EMAIL]", {0, 1}, outbox),
        command("banner-clicks", "", {0, 0}, banner_clicks),
        command("withdrawals", "EMAIL", {1, 1}, withdrawals),
    };
}

}  // namespace devserver::admin

/*
 * Links an external wallet to an account through a pending request row, at most one per account.
 * Opening a request stores a random code, approval writes a wallet into the row, and confirmation
 * moves that wallet to the account and deletes the row. Opening and confirming each run in a
 * transaction that locks the account first, so that what they read still holds when they write.
 */
#include "devserver/web/WalletLinks.h"

#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

// Inside a transaction: the account's link requests wait for this one (PostgreSQL; SQLite's
// transaction is the only writer already).
void lock_account(storage::Database& db, std::int64_t account_id) {
    if (db.backend() == storage::Backend::Sqlite) {
        return;
    }
    // Locking the account row works even when no request row exists yet. The lock lasts until the
    // transaction ends.
    auto lock = db.prepare("SELECT 1 FROM accounts WHERE id = ? FOR UPDATE");
    lock.bind(1, account_id);
    lock.execute();
}

}  // namespace

std::string link_request_payload(std::string_view code) {
    return "delvora-wallet-link:" + std::string(code);
}

bool is_valid_wallet_address(std::string_view address) {
    if (address.size() < 8 || address.size() > 100) {
        return false;
    }
    for (char c : address) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

LinkRequest open_link_request(storage::Database& db, std::int64_t account_id, std::int64_t now) {
    return db.transaction([&] {
        lock_account(db, account_id);
        auto existing = db.prepare(
            "SELECT code, COALESCE(approved_wallet, ''), created_at FROM wallet_link_requests"
            " WHERE account_id = ?");
        existing.bind(1, account_id);
        // A request the client asks for again (its reply was lost, or a confirmation failed in
        // transport) keeps its code, so an approval already given is not thrown away.
        if (existing.step() && existing.column_int64(2) + kLinkRequestLifetimeSeconds > now) {
            return LinkRequest{existing.column_text(0), existing.column_text(1)};
        }
        LinkRequest request{new_random_code(), ""};
        // Replacing a request also clears its approval; otherwise a wallet approved for the old
        // code would be linked under the new one.
        auto upsert = db.prepare(
            "INSERT INTO wallet_link_requests(account_id, code, created_at) VALUES(?, ?, ?)"
            " ON CONFLICT(account_id) DO UPDATE SET code = excluded.code,"
            " created_at = excluded.created_at, approved_wallet = NULL, approved_at = NULL");
        upsert.bind(1, account_id).bind(2, request.code).bind(3, now);
        upsert.execute();
        return request;
    });
}

bool link_code_exists(storage::Database& db, std::string_view code) {
    auto statement = db.prepare("SELECT 1 FROM wallet_link_requests WHERE code = ?");
    statement.bind(1, code);
    return statement.step();
}

ApproveStatus approve_link_request(storage::Database& db, std::int64_t account_id,
                                   std::string_view wallet, std::int64_t now) {
    if (!is_valid_wallet_address(wallet)) {
        return ApproveStatus::InvalidWallet;
    }
    auto update = db.prepare(
        "UPDATE wallet_link_requests SET approved_wallet = ?, approved_at = ?"
        " WHERE account_id = ?");
    update.bind(1, wallet).bind(2, now).bind(3, account_id);
    update.execute();
    // No row changed means the account has no request to approve. Approving again before
    // confirmation overwrites the earlier wallet.
    return db.changes() == 1 ? ApproveStatus::Approved : ApproveStatus::NoRequest;
}

ConfirmResult confirm_link_request(storage::Database& db, std::int64_t account_id,
                                   std::int64_t auto_approve_seconds, std::int64_t now) {
    return db.transaction([&]() -> ConfirmResult {
        lock_account(db, account_id);
        // Checked before the request, because linking deletes the request row: a repeated
        // confirmation still gets the linked wallet instead of NoRequest.
        const std::string linked = linked_wallet(db, account_id);
        if (!linked.empty()) {
            return {ConfirmStatus::AlreadyLinked, linked};
        }
        auto request = db.prepare(
            "SELECT COALESCE(approved_wallet, ''), created_at FROM wallet_link_requests"
            " WHERE account_id = ?");
        request.bind(1, account_id);
        if (!request.step()) {
            return {ConfirmStatus::NoRequest, ""};
        }
        std::string wallet = request.column_text(0);
        const std::int64_t created_at = request.column_int64(1);
        if (wallet.empty()) {
            // Zero or less turns automatic approval off. With 5 seconds and a request created at
            // 100, a confirmation at 104 is pending and one at 105 goes on with a newly generated
            // address.
            if (auto_approve_seconds <= 0 || now - created_at < auto_approve_seconds) {
                return {ConfirmStatus::Pending, ""};
            }
            wallet = new_chain_address();
        }
        // A wallet may belong to one account only. On refusal the request row stays, so another
        // wallet can still be approved for it.
        auto in_use =
            db.prepare("SELECT 1 FROM accounts WHERE external_enj_wallet = ? AND id <> ?");
        in_use.bind(1, wallet).bind(2, account_id);
        if (in_use.step()) {
            return {ConfirmStatus::WalletInUse, ""};
        }
        auto link = db.prepare("UPDATE accounts SET external_enj_wallet = ? WHERE id = ?");
        link.bind(1, wallet).bind(2, account_id);
        link.execute();
        // Deleted in the same transaction as the link, so a failure cannot leave the wallet linked
        // with its request still open.
        auto done = db.prepare("DELETE FROM wallet_link_requests WHERE account_id = ?");
        done.bind(1, account_id);
        done.execute();
        return {ConfirmStatus::Linked, wallet};
    });
}

}  // namespace devserver::web

/*
 * Moves tokens between rows of ledger_transfers and the balances in players. An incoming transfer
 * is at first just a row without credited_at; credit_deposit later sums the waiting rows, stamps
 * them and raises the balance. withdraw goes the other way, lowering the balance and writing an
 * 'out' row. Each does its writes in one transaction, so a failure leaves neither half behind.
 * credit_deposit calls deposit_address within its own transaction, so Database::transaction has to
 * allow nesting.
 */
#include "devserver/web/Ledger.h"

#include <algorithm>
#include <cmath>

#include "devserver/web/WebAccounts.h"

namespace devserver::web {
namespace {

// The text stored in the token column, which outgoing_transfers also filters by; changing it would
// lose sight of rows already written.
std::string_view token_name(Token token) {
    return token == Token::Enj ? "ENJ" : "VYX";
}

// What a request may leave behind when it asked for the whole balance in a rounded text form.
constexpr double kDust = 1e-9;

}  // namespace

// The time is stored just when a new row is made; an existing address is returned with its
// created_at untouched.
std::string deposit_address(storage::Database& db, std::int64_t account_id, std::int64_t now) {
    return db.transaction([&] {
        // A random 160-bit address; a collision would only make the insert refuse, and we retry.
        // So does another request of the account that made its address meanwhile, which is then
        // the account's.
        for (;;) {
            auto existing =
                db.prepare("SELECT address FROM deposit_addresses WHERE account_id = ?");
            existing.bind(1, account_id);
            if (existing.step()) {
                return existing.column_text(0);
            }
            std::string address = new_chain_address();
            auto insert = db.prepare(
                "INSERT INTO deposit_addresses(account_id, address, created_at) VALUES(?, ?, ?)");
            insert.bind(1, account_id).bind(2, address).bind(3, now);
            if (insert.try_execute()) {
                return address;
            }
        }
    });
}

double pending_deposit(storage::Database& db, std::string_view address) {
    // In SQL the sum of no rows is NULL, which COALESCE turns into 0, so an unknown address simply
    // has nothing pending.
    auto statement = db.prepare(
        "SELECT COALESCE(SUM(amount), 0) FROM ledger_transfers"
        " WHERE to_address = ? AND direction = 'in' AND credited_at IS NULL");
    statement.bind(1, address);
    return statement.step() ? statement.column_double(0) : 0.0;
}

bool send_to_deposit_address(storage::Database& db, std::string_view address, double amount,
                             std::int64_t now) {
    // NaN compares false with everything, so the test for amount <= 0.0 alone would let it
    // through, and positive infinity as well.
    if (!std::isfinite(amount) || amount <= 0.0) {
        return false;
    }
    return db.transaction([&] {
        auto owner = db.prepare("SELECT account_id FROM deposit_addresses WHERE address = ?");
        owner.bind(1, address);
        if (!owner.step()) {
            return false;
        }
        auto insert = db.prepare(
            "INSERT INTO ledger_transfers(token, direction, account_id, from_address, to_address,"
            " amount, created_at) VALUES('ENJ', 'in', ?, 'outside', ?, ?, ?)");
        insert.bind(1, owner.column_int64(0)).bind(2, address).bind(3, amount).bind(4, now);
        insert.execute();
        return true;
    });
}

// With 0.25 and 0.5 waiting, the sum of 0.75 is below 1, so nothing is stamped and pending comes
// back as 0.75. Once another 0.5 arrives, 1.25 is credited in one go.
DepositResult credit_deposit(storage::Database& db, std::int64_t account_id, std::int64_t now) {
    return db.transaction([&]() -> DepositResult {
        const std::string address = deposit_address(db, account_id, now);
        // Locked before the pending sum is read: two credits at once credit it once.
        auto lock =
            db.prepare(db.dialect("SELECT 1 FROM deposit_addresses WHERE address = ?",
                                  "SELECT 1 FROM deposit_addresses WHERE address = ? FOR UPDATE"));
        lock.bind(1, address);
        lock.execute();
        const double pending = pending_deposit(db, address);
        if (pending < 1.0) {
            return {DepositStatus::LowBalance, 0.0, pending};
        }
        // These conditions must stay the same as in pending_deposit, or the rows stamped would not
        // be the rows whose sum is credited.
        auto mark = db.prepare(
            "UPDATE ledger_transfers SET credited_at = ?"
            " WHERE to_address = ? AND direction = 'in' AND credited_at IS NULL");
        mark.bind(1, now).bind(2, address);
        mark.execute();
        auto credit =
            db.prepare("UPDATE players SET enj_balance = enj_balance + ? WHERE account_id = ?");
        credit.bind(1, pending).bind(2, account_id);
        credit.execute();
        if (db.changes() != 1) {
            // No game record to hold the balance: undo the marking by failing the transaction.
            throw storage::DatabaseError(0, "deposit: account has no game record");
        }
        return {DepositStatus::Credited, pending, 0.0};
    });
}

double token_balance(storage::Database& db, std::int64_t account_id, Token token) {
    auto statement =
        db.prepare(token == Token::Enj ? "SELECT enj_balance FROM players WHERE account_id = ?"
                                       : "SELECT vyx FROM players WHERE account_id = ?");
    statement.bind(1, account_id);
    return statement.step() ? statement.column_double(0) : 0.0;
}

// The request is cut to the balance first, then for VYX to whole tokens. With 7 VYX, asking for
// 3.9 sends 3 and leaves 4; with 10.5 ENJ, asking for 20 sends 10.5 and leaves 0.
WithdrawResult withdraw(storage::Database& db, std::int64_t account_id, Token token,
                        double requested, std::string_view wallet, std::int64_t now) {
    return db.transaction([&]() -> WithdrawResult {
        // Locked before the balance is read: what is debited is what the record holds.
        auto lock = db.prepare(db.dialect("SELECT 1 FROM players WHERE account_id = ?",
                                          "SELECT 1 FROM players WHERE account_id = ? FOR UPDATE"));
        lock.bind(1, account_id);
        lock.execute();
        const double balance = token_balance(db, account_id, token);
        double amount = std::min(requested, balance);
        if (token == Token::Vyx) {
            amount = std::floor(amount);
        }
        // Tested after capping and rounding, so a zero or negative request ends here too, as does
        // one for 0.9; nothing has been written yet.
        if (amount < 1.0) {
            return {WithdrawStatus::LowBalance, 0.0, balance};
        }
        // Asking for the whole balance in a rounded text form takes all of it, leaving no dust.
        const bool whole = balance - amount <= kDust * std::max(1.0, balance);
        // With a balance of 1000.0000004 and a request for 1000, the rest of 0.0000004 is within
        // the allowed 0.000001. The balance then becomes exactly 0 and the amount grows to
        // 1000.0000004, which keeps the transfer row equal to the debit.
        const double remaining = whole ? 0.0 : balance - amount;
        if (whole) {
            amount = balance;
        }
        auto debit = db.prepare(token == Token::Enj
                                    ? "UPDATE players SET enj_balance = ? WHERE account_id = ?"
                                    : "UPDATE players SET vyx = ? WHERE account_id = ?");
        if (token == Token::Enj) {
            debit.bind(1, remaining);
        } else {
            // token_balance reads vyx as a double, so the rest is rounded back to an integer
            // before it is stored.
            debit.bind(1, static_cast<std::int64_t>(std::llround(remaining)));
        }
        debit.bind(2, account_id);
        debit.execute();
        auto record = db.prepare(
            "INSERT INTO ledger_transfers(token, direction, account_id, from_address, to_address,"
            " amount, created_at) VALUES(?, 'out', ?, ?, ?, ?, ?)");
        record.bind(1, token_name(token))
            .bind(2, account_id)
            .bind(3, kTreasuryAddress)
            .bind(4, wallet)
            .bind(5, amount)
            .bind(6, now);
        record.execute();
        return {WithdrawStatus::Sent, amount, remaining};
    });
}

// Counts the rows withdraw wrote; a request it refused left none.
std::int64_t outgoing_transfers(storage::Database& db, std::int64_t account_id, Token token) {
    auto statement = db.prepare(
        "SELECT COUNT(*) FROM ledger_transfers WHERE account_id = ? AND direction = 'out'"
        " AND token = ?");
    statement.bind(1, account_id).bind(2, token_name(token));
    return statement.step() ? statement.column_int64(0) : 0;
}

}  // namespace devserver::web

#pragma once

// The simulated token chain behind the wallet scripts: deposit addresses, transfers to them that
// wait until a deposit request credits them, and withdrawals to the linked wallet.
//
// Every operation that moves money runs its balance check and its debit or credit in one
// transaction, so two requests racing can never move a token twice. A request repeated by the
// client is recognised by its idempotency key (MoneyRequests.h), never by its amount: two genuine
// withdrawals of the same amount are two withdrawals. Callers hold db.mutex().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Database.h"

namespace devserver::web {

enum class Token { Enj, Vyx };

// Where withdrawals are paid from on the simulated chain.
inline constexpr std::string_view kTreasuryAddress = "treasury";

// The account's deposit address, made on first use.
[[nodiscard]] std::string deposit_address(storage::Database& db, std::int64_t account_id,
                                          std::int64_t now);
// ENJ sent to the address and not yet credited to its account.
[[nodiscard]] double pending_deposit(storage::Database& db, std::string_view address);

// Records a transfer of ENJ from outside to a deposit address. False when no account owns the
// address or the amount is not positive.
[[nodiscard]] bool send_to_deposit_address(storage::Database& db, std::string_view address,
                                           double amount, std::int64_t now);

enum class DepositStatus { Credited, LowBalance };
struct DepositResult {
    DepositStatus status = DepositStatus::LowBalance;
    double credited = 0.0;
    double pending = 0.0;  // what still waits on the address afterwards
};
// Credits every waiting transfer of at least 1 ENJ in total to the account's ENJ balance.
[[nodiscard]] DepositResult credit_deposit(storage::Database& db, std::int64_t account_id,
                                           std::int64_t now);

enum class WithdrawStatus { Sent, LowBalance };
struct WithdrawResult {
    WithdrawStatus status = WithdrawStatus::LowBalance;
    double sent = 0.0;
    double balance = 0.0;  // the token balance after the request
};
// Withdraws the requested amount, capped at the balance, to `wallet`; at least 1 must move.
[[nodiscard]] WithdrawResult withdraw(storage::Database& db, std::int64_t account_id, Token token,
                                      double requested, std::string_view wallet, std::int64_t now);

// The account's outgoing transfers of the token (what an admin checks after a withdrawal).
[[nodiscard]] std::int64_t outgoing_transfers(storage::Database& db, std::int64_t account_id,
                                              Token token);

// The account's balance of the token (0 for an account without a game record).
[[nodiscard]] double token_balance(storage::Database& db, std::int64_t account_id, Token token);

}  // namespace devserver::web

#pragma once

// Linking an outside wallet to an account: an open request with a code (what its QR image
// carries), approval by the wallet (an admin command here, or automatically once the configured
// delay has passed), and the confirmation that makes the approved wallet the account's linked
// wallet. Callers hold db.mutex().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/storage/Database.h"

namespace devserver::web {

// An open request older than this is replaced by a fresh one (a new code and picture).
inline constexpr std::int64_t kLinkRequestLifetimeSeconds = 3600;

// What the QR image of a code says: the wallet application reads it to find the request.
[[nodiscard]] std::string link_request_payload(std::string_view code);

// True for a text that may be stored as a wallet address: 8 to 100 letters and digits.
[[nodiscard]] bool is_valid_wallet_address(std::string_view address);

struct LinkRequest {
    std::string code;
    std::string approved_wallet;  // "" while not approved
};

// The account's open request, made (or renewed when expired) on demand.
[[nodiscard]] LinkRequest open_link_request(storage::Database& db, std::int64_t account_id,
                                            std::int64_t now);
// True when code names an open request.
[[nodiscard]] bool link_code_exists(storage::Database& db, std::string_view code);

enum class ApproveStatus { Approved, NoRequest, InvalidWallet };
// Approves the account's open request with wallet, as the wallet application would.
[[nodiscard]] ApproveStatus approve_link_request(storage::Database& db, std::int64_t account_id,
                                                 std::string_view wallet, std::int64_t now);

enum class ConfirmStatus { Linked, AlreadyLinked, Pending, NoRequest, WalletInUse };
struct ConfirmResult {
    ConfirmStatus status = ConfirmStatus::NoRequest;
    std::string wallet;  // the linked wallet when Linked or AlreadyLinked
};
// auto_approve_seconds > 0: a request that old counts as approved by a fresh simulated wallet;
// 0 or less: only an admin approves.
[[nodiscard]] ConfirmResult confirm_link_request(storage::Database& db, std::int64_t account_id,
                                                 std::int64_t auto_approve_seconds,
                                                 std::int64_t now);

}  // namespace devserver::web

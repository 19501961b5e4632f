#pragma once

// The token wallet's rules as pure functions: which press starts a routine, and what each reply
// of the wallet scripts changes (balances and texts). The wallet screen applies them; the tables
// test without a scene.
//
// Money never moves twice from one press: a deposit or withdrawal whose outcome is unknown (no
// connection, a time-out, an empty reply) is never sent again by itself. The screen refreshes the
// ENJ balance instead and shows kUnknownOutcomeText.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/screenkit/WebReply.h"

namespace game {

// The keyed reply every wallet script gives: response, enj_wallet, free_balance.
struct WalletReply {
    std::string response;
    std::string enj_wallet;
    std::string free_balance;  // as sent
};
[[nodiscard]] WalletReply read_wallet_reply(std::string_view record);

// A decimal number of a reply, in any form a double is written in: an optional sign, digits, an
// optional "." with digits, an optional exponent ("e" or "E", an optional sign, digits). Nothing
// else: no white space, no "inf" or "nan", no hexadecimal form, no value too large or too small
// (below the least subnormal) for a double.
[[nodiscard]] std::optional<double> parse_reply_double(std::string_view text);

// Deposits and withdrawals need a balance of at least this many ENJ.
inline constexpr double kMinimumEnj = 1.0;

// action_deposit(): starts make_deposit (and sets the guard) only with the guard clear and at
// least 1 ENJ waiting; otherwise nothing happens and the guard stays as it was.
[[nodiscard]] bool deposit_press_starts(bool guard, double deposit_balance);

// action_withdraw() and action_Vyx_withdraw(): both are gated on the ENJ balance.
struct WithdrawPress {
    bool set_guard = false;  // the guard is set even when nothing starts (below 1 ENJ)
    bool start = false;
};
[[nodiscard]] WithdrawPress decide_withdraw_press(bool guard, double enj_balance);

// One text of the screen and what it now reads.
struct TextChange {
    std::string_view name;
    std::string text;
    friend bool operator==(const TextChange&, const TextChange&) = default;
};

inline constexpr std::string_view kSomethingWentWrong = "Something went wrong please try again.";
inline constexpr std::string_view kLowDepositBalance =
    "Please add more than 1 ENJ to your deposit wallet before clicking DEPOSIT.";
// Shown in the panel's response text when a deposit or withdrawal was sent but its answer never
// came: the money may or may not have moved, so nothing is sent again and the balance is
// refreshed.
inline constexpr std::string_view kUnknownOutcomeText =
    "We could not confirm this request. Your balance has been refreshed: check it before you try "
    "again.";

[[nodiscard]] std::string enj_balance_text(double enj_balance, int decimals);  // "You have …"
[[nodiscard]] std::string deposit_balance_text(double deposit_balance);  // "Deposit Balance …"
[[nodiscard]] std::string withdrawable_text(double enj_balance);         // "Withdrawable …"
[[nodiscard]] std::string vyx_balance_text(std::int32_t vyx);            // "You have … VYX"

// make_wallet: "success" shows the deposit panel with the address and the waiting balance; any
// other answer (or a balance that is not a number) shows nothing.
struct WalletPanel {
    bool show = false;
    double deposit_balance = 0.0;
    std::string deposit_wallet;
    std::vector<TextChange> texts;
};
[[nodiscard]] WalletPanel decide_wallet_reply(const WalletReply& reply);

// make_deposit: the texts of the deposit panel by answer.
[[nodiscard]] std::vector<TextChange> decide_deposit_reply(const WalletReply& reply);

// make_withdraw: the ENJ balance afterwards (the reply's free_balance when it parses, whatever the
// answer; else the balance as it was) and the texts.
struct EnjWithdrawal {
    double enj_balance = 0.0;
    std::vector<TextChange> texts;
};
[[nodiscard]] EnjWithdrawal decide_withdraw_reply(const WalletReply& reply, double enj_balance);

// make_Vyx_withdraw: the VYX balance afterwards (the reply's free_balance when it is a whole
// 32-bit number; else as it was) and the texts.
struct VyxWithdrawal {
    std::int32_t vyx = 0;
    std::vector<TextChange> texts;
};
[[nodiscard]] VyxWithdrawal decide_vyx_withdraw_reply(const WalletReply& reply, std::int32_t vyx);

// --- the NFT wallet link

// A linked wallet must pass is_valid_wallet_address (game/screenkit/WebReply.h).
inline constexpr std::string_view kWalletInUse = "That wallet is in use on another account!";
inline constexpr std::string_view kLinkPending =
    "Waiting for your wallet to approve the link. Approve it in your wallet, then press the "
    "button again.";

// confirm_verification: "success" with an address that passes the check links it (and shows the
// withdraw controls); "success" with one that fails, "pending" and any other answer say why not.
struct LinkConfirmation {
    std::optional<std::string> linked_wallet;  // the new External_Wallet, when linked
    std::string shown;                         // the text "linked_wallet_address"
};
[[nodiscard]] LinkConfirmation decide_link_confirmation(std::string_view response,
                                                        std::string_view enj_wallet);

// The texts of a prize popup: its first text names the prize.
[[nodiscard]] std::string prize_title(std::string_view nft);

}  // namespace game

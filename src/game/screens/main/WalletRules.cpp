/*
 * Holds the wallet's decisions as functions that touch neither screen nor network: they take a
 * press's state or a reply's fields and return what should change. A reply record is first split
 * by read_wallet_reply(), then a decide function compares its response word exactly and returns
 * the new balance with the texts to write. Storing and displaying these is left to the caller.
 * Numbers from the server go through strict parsing, so a malformed balance never replaces the one
 * held.
 */
#include "game/screens/main/WalletRules.h"

#include <charconv>
#include <cmath>

#include "game/screenkit/WebReply.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

constexpr std::string_view kAmountOpen = "<color=#FFB800>";
constexpr std::string_view kAmountClose = "</color>";

// Only the amount is coloured; the words before and after it keep the text's own colour.
std::string highlighted(std::string_view before, const std::string& amount,
                        std::string_view after) {
    std::string text(before);
    text.append(kAmountOpen).append(amount).append(kAmountClose).append(after);
    return text;
}

}  // namespace

WalletReply read_wallet_reply(std::string_view record) {
    return {GetDataValue(record, "response:"), GetDataValue(record, "enj_wallet:"),
            GetDataValue(record, "free_balance:")};
}

// Accepts an optional sign, digits, an optional fraction and an optional exponent, and nothing
// else. "1.5e3" gives 1500, while "", ".5", "5.", " 1" and "nan" give no value. The lambdas share
// `at`, so each call continues where the last one stopped.
std::optional<double> parse_reply_double(std::string_view text) {
    std::size_t at = 0;
    const auto sign = [&] {
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
    };
    // At least one digit; false when there is none.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at > start;
    };
    sign();
    if (!digits()) {
        return std::nullopt;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits()) {
            return std::nullopt;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        sign();
        if (!digits()) {
            return std::nullopt;
        }
    }
    // Something is left over, as in "12 ENJ", where the scan stops at the space.
    if (at != text.size()) {
        return std::nullopt;
    }
    // from_chars takes no "+" before the number (it does after the "e").
    const std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;  // beyond a double's range
    }
    return value;
}

bool deposit_press_starts(bool guard, double deposit_balance) {
    return !guard && deposit_balance >= kMinimumEnj;
}

// A free guard is to be set whatever the balance: 0.5 ENJ gives guard yes, start no, when the
// minimum is 1.
WithdrawPress decide_withdraw_press(bool guard, double enj_balance) {
    if (guard) {
        return {};
    }
    return {true, enj_balance >= kMinimumEnj};
}

// The caller picks the decimals: the settings panel opens with three, and a successful withdrawal
// rewrites the line with two.
std::string enj_balance_text(double enj_balance, int decimals) {
    return highlighted("You have ", platform::text::format_fixed(enj_balance, decimals), " ENJ");
}

std::string deposit_balance_text(double deposit_balance) {
    return highlighted("Deposit Balance ", platform::text::format_fixed(deposit_balance, 0),
                       " ENJ");
}

std::string withdrawable_text(double enj_balance) {
    return highlighted("Withdrawable ", platform::text::format_fixed(enj_balance, 2), " ENJ");
}

std::string vyx_balance_text(std::int32_t vyx) {
    // The whole number is widened to a double for formatting, so 12 reads "12.000".
    return highlighted("You have ", platform::text::format_fixed(vyx, 3), " VYX");
}

WalletPanel decide_wallet_reply(const WalletReply& reply) {
    WalletPanel panel;
    if (reply.response != "success") {
        return panel;
    }
    // A success whose balance cannot be read counts as no answer: the panel is not opened and the
    // caller stores nothing.
    const auto balance = parse_reply_double(reply.free_balance);
    if (!balance) {
        return panel;
    }
    panel.show = true;
    panel.deposit_balance = *balance;
    panel.deposit_wallet = reply.enj_wallet;
    panel.texts = {{"enj_wallet_address", reply.enj_wallet},
                   {"enj_wallet_address_balance", deposit_balance_text(*balance)}};
    return panel;
}

std::vector<TextChange> decide_deposit_reply(const WalletReply& reply) {
    if (reply.response == "success") {
        // The zero is written out here, not read from the reply.
        return {{"enj_wallet_address_balance", highlighted("Deposit Balance ", "0", " ENJ")},
                {"enj_response_text",
                 "Deposit has been logged and will be credited to your account soon."}};
    }
    if (reply.response == "failed") {
        return {{"enj_response_text", std::string(kSomethingWentWrong)}};
    }
    if (reply.response == "low balance") {
        return {{"enj_response_text", std::string(kLowDepositBalance)}};
    }
    // An unknown response changes no text.
    return {};
}

EnjWithdrawal decide_withdraw_reply(const WalletReply& reply, double enj_balance) {
    EnjWithdrawal outcome;
    // Taken before the response is looked at, so it counts for failures too: "failed" with a free
    // balance of 3.5 sets 3.5 in place of a held 10, though only the response line is rewritten.
    outcome.enj_balance = parse_reply_double(reply.free_balance).value_or(enj_balance);
    if (reply.response == "success") {
        outcome.texts = {
            {"enj_withdraw_available_text", withdrawable_text(outcome.enj_balance)},
            {"zyr_balance", enj_balance_text(outcome.enj_balance, 2)},
            {"enj_response_text2",
             "Withdrawal has been submitted and ENJ will arrive in  your wallet soon."}};
    } else if (reply.response == "failed") {
        outcome.texts = {{"enj_response_text2", std::string(kSomethingWentWrong)}};
    } else if (reply.response == "low balance") {
        outcome.texts = {{"enj_response_text2", std::string(kLowDepositBalance)}};
    }
    return outcome;
}

VyxWithdrawal decide_vyx_withdraw_reply(const WalletReply& reply, std::int32_t vyx) {
    VyxWithdrawal outcome;
    // As for ENJ, the reply's amount wins whatever the response, and the held one stays when none
    // can be parsed.
    outcome.vyx = parse_int32(reply.free_balance).value_or(vyx);
    if (reply.response == "success") {
        outcome.texts = {
            {"vyx_balance", vyx_balance_text(outcome.vyx)},
            {"vyx_response_text2",
             "Withdrawal has been submitted and VYX will arrive in your wallet soon."}};
    } else if (reply.response == "failed") {
        outcome.texts = {{"vyx_response_text2", std::string(kSomethingWentWrong)}};
    }
    return outcome;
}

LinkConfirmation decide_link_confirmation(std::string_view response, std::string_view enj_wallet) {
    if (response == "success") {
        // The address comes from the server's reply and is checked before it is passed on; a bad
        // one turns the success into an error text with no address.
        if (is_valid_wallet_address(enj_wallet)) {
            return {std::string(enj_wallet), std::string(enj_wallet)};
        }
        return {std::nullopt, std::string(kSomethingWentWrong)};
    }
    if (response == "pending") {
        return {std::nullopt, std::string(kLinkPending)};
    }
    // Every response other than "success" and "pending" ends here, an empty one included.
    return {std::nullopt, std::string(kWalletInUse)};
}

std::string prize_title(std::string_view nft) {
    // Only the exact name "essence" has a longer title; other names are shown as they come.
    return nft == "essence" ? std::string("Multiverse Essence") : std::string(nft);
}

}  // namespace game

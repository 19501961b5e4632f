/*
 * Checks the wallet's decisions as plain functions, with no screen, server or clock. A reply text
 * is split into a WalletReply, its balance is parsed strictly, and the deciding functions turn the
 * response word and that balance into a new balance and a list of TextChange entries, each naming
 * a text object and what it shows. The press rules work from the guard and the ENJ balance alone.
 * The tables compare the texts exactly, so wording, colour tags and the order of entries are part
 * of what is kept.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/screens/main/WalletRules.h"

namespace game {
namespace {

// Takes the balance second and the wallet last so that the wallet can have a default; the braces
// put them back in the struct's order.
WalletReply reply(std::string response, std::string free_balance, std::string wallet = "0xabc") {
    return {std::move(response), std::move(wallet), std::move(free_balance)};
}

TEST(WalletRules, RepliesAreReadKeyByKey) {
    const WalletReply read =
        read_wallet_reply("response:success|enj_wallet:0xfeed|free_balance:2.5");
    EXPECT_EQ(read.response, "success");
    EXPECT_EQ(read.enj_wallet, "0xfeed");
    EXPECT_EQ(read.free_balance, "2.5");
    // Keys that a reply leaves out read as empty strings, which the deciding functions then treat
    // as no balance.
    const WalletReply missing = read_wallet_reply("response:failed");
    EXPECT_EQ(missing.response, "failed");
    EXPECT_EQ(missing.free_balance, "");
}

TEST(WalletRules, ReplyNumbersAreDecimalsInAnyDoubleForm) {
    // The whole text must be one number: digits on both sides of a decimal point, an exponent with
    // digits, and no spaces, hex, nan or infinity. Overflow gives no value rather than infinity,
    // so 1e400 cannot become an infinite balance.
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        // plain decimals
        {"2.7", 2.7},
        {"0", 0.0},
        {"-3", -3.0},
        {"+3", 3.0},
        {"12.50", 12.5},
        {"100000", 100000.0},
        // exponent forms, as a shortest-form writer gives them
        {"1e+05", 100000.0},
        {"1e5", 100000.0},
        {"1E5", 100000.0},
        {"5e-04", 0.0005},
        {"-2.5E-3", -0.0025},
        {"1.25e2", 125.0},
        {"1e400", std::nullopt},  // beyond a double's range
        // not numbers of a reply
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1,5", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1e5.5", std::nullopt},
        {"1.5e5e5", std::nullopt},
        {"nan", std::nullopt},
        {"-nan", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"0x1p3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_reply_double(text), expected) << '"' << text << '"';
    }
}

TEST(WalletRules, ExponentBalancesOpenTheDepositPanelAndSetTheBalance) {
    const WalletPanel panel = decide_wallet_reply(reply("success", "1e+05", "0xdep"));
    EXPECT_TRUE(panel.show);
    EXPECT_DOUBLE_EQ(panel.deposit_balance, 100000.0);
    // The balance is taken from a failed reply as well: 5e-04 replaces the 9.0 held before.
    const EnjWithdrawal withdrawal = decide_withdraw_reply(reply("failed", "5e-04"), 9.0);
    EXPECT_DOUBLE_EQ(withdrawal.enj_balance, 0.0005);
}

TEST(WalletRules, PressesStartOnlyWithTheGuardClearAndOneEnj) {
    struct Case {
        bool guard;
        double balance;
        bool deposit_starts;
        WithdrawPress withdraw;
    };
    // One ENJ is enough, 0.99 is not. Below it the two presses differ: a deposit does not start,
    // while a withdrawal sets the guard without starting, hence {true, false}. With the guard
    // already held neither starts, whether the balance is 5.0 or 0.5.
    const std::vector<Case> cases = {
        {false, 0.99, false, {true, false}},  // the guard stays set until a sweep
        {false, 1.0, true, {true, true}},    {false, 200.0, true, {true, true}},
        {true, 5.0, false, {false, false}},  {true, 0.5, false, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.guard << " " << c.balance);
        EXPECT_EQ(deposit_press_starts(c.guard, c.balance), c.deposit_starts);
        const WithdrawPress press = decide_withdraw_press(c.guard, c.balance);
        EXPECT_EQ(press.set_guard, c.withdraw.set_guard);
        EXPECT_EQ(press.start, c.withdraw.start);
    }
}

TEST(WalletRules, TheAddressReplyShowsTheRoundedDepositBalance) {
    // 2.7 stays exact in deposit_balance; rounding to 3 affects the text alone.
    const WalletPanel panel = decide_wallet_reply(reply("success", "2.7", "0xdep"));
    EXPECT_TRUE(panel.show);
    EXPECT_DOUBLE_EQ(panel.deposit_balance, 2.7);
    EXPECT_EQ(panel.deposit_wallet, "0xdep");
    const std::vector<TextChange> texts = {
        {"enj_wallet_address", "0xdep"},
        {"enj_wallet_address_balance", "Deposit Balance <color=#FFB800>3</color> ENJ"}};
    EXPECT_EQ(panel.texts, texts);

    // The last case says success but carries no balance, and it is refused as a whole rather than
    // shown as zero.
    for (const WalletReply& other :
         {reply("wallet null", ""), reply("failed", "1"), reply("success", "")}) {
        EXPECT_FALSE(decide_wallet_reply(other).show) << other.response;
        EXPECT_TRUE(decide_wallet_reply(other).texts.empty()) << other.response;
    }
}

TEST(WalletRules, DepositAnswers) {
    using Texts = std::vector<TextChange>;
    // Response words match by exact case, so Success changes nothing. The reply's balance of 4
    // plays no part in the texts: a success shows 0 regardless.
    const std::vector<std::pair<const char*, Texts>> cases = {
        {"success",
         {{"enj_wallet_address_balance", "Deposit Balance <color=#FFB800>0</color> ENJ"},
          {"enj_response_text",
           "Deposit has been logged and will be credited to your account soon."}}},
        {"failed", {{"enj_response_text", "Something went wrong please try again."}}},
        {"low balance",
         {{"enj_response_text",
           "Please add more than 1 ENJ to your deposit wallet before clicking DEPOSIT."}}},
        {"Success", {}},
        {"", {}},
    };
    for (const auto& [response, texts] : cases) {
        EXPECT_EQ(decide_deposit_reply(reply(response, "4")), texts) << response;
    }
}

TEST(WalletRules, EnjWithdrawalAnswers) {
    struct Case {
        const char* response;
        const char* free_balance;
        double balance_after;
        std::vector<TextChange> texts;
    };
    // The balance follows the reply even when the response is not success, so low balance with 0.4
    // sets 0.4. The starting 7.25 differs from the balances sent, which shows whether it was kept
    // or replaced.
    const std::vector<Case> cases = {
        {"success",
         "0",
         0.0,
         {{"enj_withdraw_available_text", "Withdrawable <color=#FFB800>0.00</color> ENJ"},
          {"zyr_balance", "You have <color=#FFB800>0.00</color> ENJ"},
          {"enj_response_text2",
           "Withdrawal has been submitted and ENJ will arrive in  your wallet soon."}}},
        {"failed",
         "12.5",
         12.5,
         {{"enj_response_text2", "Something went wrong please try again."}}},
        {"low balance",
         "0.4",
         0.4,
         {{"enj_response_text2",
           "Please add more than 1 ENJ to your deposit wallet before clicking DEPOSIT."}}},
        // A balance the reply does not carry, or that does not parse, leaves the balance.
        {"failed", "", 7.25, {{"enj_response_text2", "Something went wrong please try again."}}},
        {"unexpected", "abc", 7.25, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.response) + " " + c.free_balance);
        const EnjWithdrawal outcome =
            decide_withdraw_reply(reply(c.response, c.free_balance), 7.25);
        EXPECT_DOUBLE_EQ(outcome.enj_balance, c.balance_after);
        EXPECT_EQ(outcome.texts, c.texts);
    }
}

TEST(WalletRules, VyxWithdrawalAnswers) {
    struct Case {
        const char* response;
        const char* free_balance;
        std::int32_t vyx_after;
        std::vector<TextChange> texts;
    };
    // VYX is held as a whole number, so 7.5 is not accepted and the starting 200 stays, where ENJ
    // would take it. An empty balance keeps 200 as well. Unlike the ENJ answers, low balance sets
    // the amount but has no text.
    const std::vector<Case> cases = {
        {"success",
         "0",
         0,
         {{"vyx_balance", "You have <color=#FFB800>0.000</color> VYX"},
          {"vyx_response_text2",
           "Withdrawal has been submitted and VYX will arrive in your wallet soon."}}},
        {"failed", "7", 7, {{"vyx_response_text2", "Something went wrong please try again."}}},
        {"low balance", "0", 0, {}},
        {"failed", "", 200, {{"vyx_response_text2", "Something went wrong please try again."}}},
        {"failed", "7.5", 200, {{"vyx_response_text2", "Something went wrong please try again."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.response) + " " + c.free_balance);
        const VyxWithdrawal outcome =
            decide_vyx_withdraw_reply(reply(c.response, c.free_balance), 200);
        EXPECT_EQ(outcome.vyx, c.vyx_after);
        EXPECT_EQ(outcome.texts, c.texts);
    }
}

TEST(WalletRules, LinkConfirmations) {
    const LinkConfirmation linked = decide_link_confirmation("success", "0xfeedface01");
    EXPECT_EQ(linked.linked_wallet, "0xfeedface01");
    EXPECT_EQ(linked.shown, "0xfeedface01");
    // A success with too short an address is refused with the general error, and a response word
    // the rules do not know falls to kWalletInUse, as Success with a capital does. In none of
    // these is linked_wallet set, so shown carries a message instead of an address.
    const std::vector<std::pair<std::pair<const char*, const char*>, std::string_view>> refused = {
        {{"success", "short"}, kSomethingWentWrong},
        {{"pending", ""}, kLinkPending},
        {{"wallet in use", ""}, kWalletInUse},
        {{"Success", "0xfeedface01"}, kWalletInUse},
    };
    for (const auto& [reply, shown] : refused) {
        const LinkConfirmation outcome = decide_link_confirmation(reply.first, reply.second);
        EXPECT_FALSE(outcome.linked_wallet.has_value()) << reply.first;
        EXPECT_EQ(outcome.shown, shown) << reply.first;
    }
    EXPECT_EQ(prize_title("essence"), "Multiverse Essence");
    // A prize without a title of its own comes back under its key.
    EXPECT_EQ(prize_title("goblin_crown"), "goblin_crown");
}

}  // namespace
}  // namespace game

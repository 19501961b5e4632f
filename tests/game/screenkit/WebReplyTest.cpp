/*
 * Tests the helpers that take a web service's text reply apart. A reply is split at semicolons
 * into records, a record is searched for a key whose value runs to the next bar, and a value may
 * then be read as a number or checked as a wallet address. The functions are called directly with
 * literal strings, so the tests share no state and may run in any order.
 */
#include "game/screenkit/WebReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The key is matched as plain text, not as a whole field name: "id:" is first met inside "uid:7",
// so the result is "7" and not "9". A missing key and an empty value both give "", so a caller
// cannot tell them apart.
TEST(GetDataValue, TakesTheFirstOccurrenceCutAtTheFirstBar) {
    struct Case {
        std::string record;
        std::string key;
        std::string value;
    };
    const std::vector<Case> cases{
        {"response:success|enj_wallet:abc|free_balance:2.5", "free_balance:", "2.5"},
        {"response:success|enj_wallet:abc|free_balance:2.5", "response:", "success"},
        {"response:x", "response:", "x"},
        {"response:a|uid:7|id:9", "id:", "7"},
        {"response:a|b:1", "missing:", ""},
        {"response:|b:1", "response:", ""},
        {"", "response:", ""},
        {"news:a:b|c", "news:", "a:b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record + " / " + c.key);
        EXPECT_EQ(game::GetDataValue(c.record, c.key), c.value);
    }
}

// Even empty text gives one record, so index 0 exists for each input here; a closing semicolon
// adds an empty last record.
TEST(SplitRecords, SingleRecordOperationsSeeOnlyTheFirst) {
    const auto records = game::split_records("response:a|b:1;response:z");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "response:a|b:1");
    EXPECT_EQ(game::GetDataValue(records[0], "response:"), "a");
    EXPECT_EQ(records[1], "response:z");
    EXPECT_EQ(game::split_records("plain"), std::vector<std::string>{"plain"});
    EXPECT_EQ(game::split_records(""), std::vector<std::string>{""});
    EXPECT_EQ(game::split_records("a;"), (std::vector<std::string>{"a", ""}));
}

TEST(ParseInt32, ReadsSignedDecimalWholeNumbersOnly) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const std::vector<Case> cases{
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {" 12 ", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(game::parse_int32(c.text), c.value);
    }
}

TEST(WalletAddress, ALinkedWalletIsEightToAHundredLettersAndDigits) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0xfeedface", true},   {std::string(100, 'a'), true},
        {"abcdefg", false},     {std::string(101, 'a'), false},
        {"0xfeed face", false}, {"0xfeed|face", false},
        {"0xfeedfacé", false},  {"", false},
    };
    for (const auto& [address, valid] : cases) {
        EXPECT_EQ(game::is_valid_wallet_address(address), valid) << address;
    }
}

}  // namespace

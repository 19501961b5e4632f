// The platform layer's one result type: a value or the reason there is none.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Result.h"

namespace platform {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') {
        return fail(std::string("not a digit: ") + c);
    }
    return c - '0';
}

TEST(Result, HoldsTheValueOrTheReason) {
    const Result<int> seven = parse_digit('7');
    ASSERT_TRUE(seven.ok());
    EXPECT_TRUE(static_cast<bool>(seven));
    EXPECT_EQ(*seven, 7);
    EXPECT_EQ(seven.error(), "");

    const Result<int> letter = parse_digit('x');
    EXPECT_FALSE(letter.ok());
    EXPECT_EQ(letter.error(), "not a digit: x");
    // Using a value that is not there is a programming error, not a quiet default.
    EXPECT_THROW((void)letter.value(), std::logic_error);
}

TEST(Result, AnErrorWithoutWordsIsStillAFailure) {
    const Result<std::string> failed = fail("");
    EXPECT_FALSE(failed.ok());
    const Result<> status = fail("");
    EXPECT_FALSE(status.ok());
}

TEST(Result, MovesOutValuesThatCannotBeCopied) {
    Result<std::unique_ptr<int>> made = std::make_unique<int>(3);
    ASSERT_TRUE(made.ok());
    std::unique_ptr<int> taken = std::move(made).value();
    EXPECT_EQ(*taken, 3);
}

TEST(Result, WithoutAValueIsSuccessOrAnError) {
    const Result<> done;
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.error(), "");
    const Result<> refused = fail("disk full");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "disk full");
}

}  // namespace
}  // namespace platform

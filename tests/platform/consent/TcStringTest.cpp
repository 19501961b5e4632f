/*
 * Encodes a TcModel and reads the string back with TcBits, one field after another, to pin the
 * width, order and value of the fields. Since every read starts where the last one ended, one
 * wrong width makes the later checks fail as well. Smaller tests cover the conversion to tenths of
 * a second and a model left at its defaults.
 */
#include "platform/consent/TcString.h"

#include <gtest/gtest.h>

#include <chrono>

#include "TcBits.h"

namespace platform::consent {
namespace {

using testing::TcBits;

// 2026-03-03 10:00:00.7 UTC.
UtcTime instant() {
    using namespace std::chrono;
    // The 700 ms add 7 tenths of a second, so an encoder that kept only whole seconds would be
    // noticed.
    return UtcTime{sys_days{2026y / March / 3}} + 10h + 700ms;
}

TEST(TcString, EveryCoreFieldReadsBackInItsPlace) {
    TcModel model;
    model.created = instant();
    model.last_updated = instant() + std::chrono::seconds(5);
    model.cmp_id = 2;
    model.cmp_version = 3;
    model.consent_screen = 1;
    model.consent_language = "EN";
    model.vendor_list_version = 17;
    model.tcf_policy_version = 4;
    // The bitsets count from 0 but the string's numbers count from 1: set(1) reads back as 2, and
    // set(0) with set(10) as 1 and 11.
    model.special_feature_opt_ins.set(1);
    model.purposes_consent.set(0).set(10);
    model.purposes_li_transparency.set(1);
    model.publisher_cc = "GB";
    // The first element is vendor 1, so these read back as vendors 1 and 3 under a maximum of 3.
    // The shorter list below gives its own maximum of 2.
    model.vendor_consents = {true, false, true};
    model.vendor_legitimate_interests = {false, true};

    const std::string text = encode_tc_string(model);
    // Only the URL form of base64 may appear, without '=' padding or a '.' that would start
    // another segment.
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << text;
    TcBits bits(text);
    ASSERT_TRUE(bits.valid());
    EXPECT_EQ(bits.take(6), 2u);  // version
    EXPECT_EQ(bits.take(36), static_cast<std::uint64_t>(to_deciseconds(instant())));
    // Five seconds later is 50 tenths more.
    EXPECT_EQ(bits.take(36), static_cast<std::uint64_t>(to_deciseconds(instant()) + 50));
    EXPECT_EQ(bits.take(12), 2u);
    EXPECT_EQ(bits.take(12), 3u);
    EXPECT_EQ(bits.take(6), 1u);
    EXPECT_EQ(bits.letters(), "EN");
    EXPECT_EQ(bits.take(12), 17u);
    EXPECT_EQ(bits.take(6), 4u);
    EXPECT_EQ(bits.take(1), 1u);  // service specific
    EXPECT_EQ(bits.take(1), 0u);
    EXPECT_EQ(bits.set_numbers(12), (std::vector<int>{2}));
    EXPECT_EQ(bits.set_numbers(24), (std::vector<int>{1, 11}));
    EXPECT_EQ(bits.set_numbers(24), (std::vector<int>{2}));
    EXPECT_EQ(bits.take(1), 0u);
    EXPECT_EQ(bits.letters(), "GB");
    EXPECT_EQ(bits.take(16), 3u);  // MaxVendorId of the consents
    EXPECT_EQ(bits.take(1), 0u);   // a bit field
    EXPECT_EQ(bits.set_numbers(3), (std::vector<int>{1, 3}));
    EXPECT_EQ(bits.take(16), 2u);
    EXPECT_EQ(bits.take(1), 0u);
    EXPECT_EQ(bits.set_numbers(2), (std::vector<int>{2}));
    EXPECT_EQ(bits.take(12), 0u);  // no publisher restrictions
    // What is left is the padding to a whole byte and then to a whole character.
    EXPECT_LT(bits.remaining(), 14u);
    // The padding must be all zeros, so a set bit written after the last field is caught.
    EXPECT_EQ(bits.take(static_cast<int>(bits.remaining())), 0u);
}

// 1234 ms is 12.34 tenths of a second and gives 12, since only whole tenths are kept.
TEST(TcString, TheDecisecondsOfTheEpochAndOfAnInstant) {
    EXPECT_EQ(to_deciseconds(UtcTime{}), 0);
    EXPECT_EQ(to_deciseconds(UtcTime{} + std::chrono::milliseconds(1234)), 12);
}

// Without vendors both vendor sections still take 17 bits each, 16 for the maximum and 1 for the
// encoding. That makes 213 + 17 + 17 + 12 = 259 bits, and the check adds back the 6 version bits
// already read.
TEST(TcString, AnEmptyModelIsStillWellFormed) {
    TcBits bits(encode_tc_string(TcModel{}));
    ASSERT_TRUE(bits.valid());
    EXPECT_EQ(bits.take(6), 2u);
    // Core fields without vendors: 6+36+36+12+12+6+12+12+6+1+1+12+24+24+1+12 + 17 + 17 + 12 bits.
    EXPECT_GE(bits.remaining() + 6, 259u);
}

}  // namespace
}  // namespace platform::consent

/*
 * Checks how form fields are read and how reply values are written, with no server or database
 * involved. Reading turns a field into an optional text, id or amount, and gives nothing when the
 * field breaks a rule. Writing cleans texts so that they cannot end a value or a record early, and
 * formats numbers as plain decimals that read back to the same value.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "devserver/DecimalText.h"
#include "devserver/web/Form.h"
#include "devserver/web/KeyedReply.h"

namespace devserver::web {
namespace {

// The const key makes each pair the element type of a standard map, so the braced list can be
// handed on as it is.
Form form_of(std::initializer_list<std::pair<const std::string, std::string>> fields) {
    return Form(Form::Fields(fields));
}

TEST(FormTest, TextRefusesAbsentRepeatedOversizedAndUncleanFields) {
    struct Case {
        const char* what;
        Form::Fields fields;
        bool present;
    };
    // The utf-8 text is split because a hex escape takes in every hex digit after it, and the e
    // would join \x9f. The nul row passes its length, or the string would end at the a. The last
    // rows are an overlong form of the slash, the surrogate U+D800 and U+110000, one past the
    // Unicode range.
    const std::vector<Case> cases = {
        {"plain", {{"f", "hello"}}, true},
        {"empty is a value", {{"f", ""}}, true},
        {"utf-8",
         {{"f",
           "Gr\xc3\xbc\xc3\x9f"
           "e \xf0\x9f\x92\x8e"}},
         true},
        {"absent", {{"g", "x"}}, false},
        {"given twice", {{"f", "a"}, {"f", "b"}}, false},
        {"too long", {{"f", std::string(Form::kMaxFieldBytes + 1, 'a')}}, false},
        {"longest allowed", {{"f", std::string(Form::kMaxFieldBytes, 'a')}}, true},
        {"newline", {{"f", "a\nb"}}, false},
        {"nul", {{"f", std::string("a\0b", 3)}}, false},
        {"delete", {{"f", "a\x7f"}}, false},
        {"lone continuation byte", {{"f", "a\x80"}}, false},
        {"truncated sequence", {{"f", "\xe2\x82"}}, false},
        {"overlong slash", {{"f", "\xc0\xaf"}}, false},
        {"surrogate", {{"f", "\xed\xa0\x80"}}, false},
        {"past U+10FFFF", {{"f", "\xf4\x90\x80\x80"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Form(c.fields).text("f").has_value(), c.present) << c.what;
    }
}

TEST(FormTest, NumbersAreExactDecimalTexts) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
        std::optional<double> amount;
    };
    // An id is a whole number from 1 up, while an amount may also be zero, a fraction or have an
    // exponent. Twenty nines exceed a 64-bit integer, so there is no id, but the nearest double is
    // 1e20.
    const std::vector<Case> cases = {
        {"7", 7, 7.0},
        {"0", std::nullopt, 0.0},
        {"12.5", std::nullopt, 12.5},
        {"1e-05", std::nullopt, 1e-05},
        {"-3", std::nullopt, std::nullopt},
        {"+3", std::nullopt, std::nullopt},
        {" 3", std::nullopt, std::nullopt},
        {"3 ", std::nullopt, std::nullopt},
        {"3x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Form form = form_of({{"n", c.text}});
        EXPECT_EQ(form.id("n"), c.id) << c.text;
        EXPECT_EQ(form.amount("n"), c.amount) << c.text;
    }
}

TEST(FormTest, EmailAddressesArePlainOnes) {
    struct Case {
        const char* email;
        bool valid;
    };
    // The last three rows hold characters that separate keys, values and records in a keyed reply.
    const std::vector<Case> cases = {
        {"miner@example.com", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"o'neil@example.com", true},
        {"a@b.c", true},
        {"", false},
        {"no-at.example.com", false},
        {"two@@example.com", false},
        {"a@b@example.com", false},
        {"@example.com", false},
        {"miner@", false},
        {"miner@localhost", false},
        {"miner@example..com", false},
        {"miner@-example.com", false},
        {".miner@example.com", false},
        {"mi ner@example.com", false},
        {" miner@example.com", false},
        {"miner@example.com ", false},
        {"mi|ner@example.com", false},
        {"mi;ner@example.com", false},
        {"mi:ner@example.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_email(c.email), c.valid) << c.email;
    }
    // The shape is good and only the length, 262 characters, is wrong.
    EXPECT_FALSE(is_valid_email(std::string(250, 'a') + "@example.com"));
}

TEST(KeyedReplyTest, ValuesCannotBreakTheRecordShape) {
    // Separators inside a value become spaces, so a|b;c cannot start a new field or record.
    const std::string text = KeyedRecord{}
                                 .add("response", "a|b;c")
                                 .add("n", std::int64_t{-4})
                                 .add("x", 2.5)
                                 .add("z", 0.0)
                                 .text();
    EXPECT_EQ(text, "response:a b c|n:-4|x:2.5|z:0");
    EXPECT_EQ(join_records({KeyedRecord{}.add("r", 1), KeyedRecord{}.add("r", 2)}), "r:1;r:2");
}

TEST(KeyedReplyTest, NumbersReadBackExactly) {
    for (double value : {0.1, 1.0 / 3.0, 12345678.875, 1e-7, 2.7, 1e21, 1e300, -1e-300}) {
        const std::string text = format_number(value);
        EXPECT_EQ(std::stod(text), value) << text;
        // Allows no e or plus sign, so 1e300 has to be written with 301 digits and still read back
        // exactly.
        EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    }
    // Negative zero loses its sign, and a whole number gets no decimal point.
    EXPECT_EQ(format_number(-0.0), "0");
    EXPECT_EQ(format_number(3.0), "3");
}

TEST(KeyedReplyTest, NumbersArePlainDecimalsWithoutAnExponent) {
    // The shortest form of 1e5 would be 1e+05, so the plain form has to be asked for even at this
    // size.
    const std::vector<std::pair<double, const char*>> cases = {
        {1e5, "100000"},
        {5e-4, "0.0005"},
        {2.5, "2.5"},
        {-12.125, "-12.125"},
        {1e21, "1000000000000000000000"},
        {100000.5, "100000.5"},
        {1e-7, "0.0000001"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_number(value), text);
    }
}

}  // namespace
}  // namespace devserver::web

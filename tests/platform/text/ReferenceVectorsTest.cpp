// Walks every row of the reference table of runtime outputs and compares our texts with them.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/DateTimeFormat.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/UrlEncoding.h"

namespace platform::text {
namespace {

struct Row {
    // Counts every line of the file from 1, skipped ones included, so a failure message points to
    // the right place.
    int line = 0;
    std::string kind;
    std::string input;
    std::string format;
    std::string expected;
};

// Empty fields are kept, as an input or a format may be empty: "a", two tabs and "b" give three
// fields. A line without a tab gives one field, so the result has at least one entry and fields[0]
// can be read without a check.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // For the last field tab is npos, and the huge length that results is clipped by substr to
        // the end of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        // After a trailing tab, start equals the length of the line. find then gives npos and
        // substr yields a last empty field instead of throwing.
        start = tab + 1;
    }
}

// Loads the table on the first call and keeps it for the whole run, so the tests share one copy
// and the returned reference stays valid.
const std::vector<Row>& reference_rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> loaded;
        // The macro must expand to a string literal, since it is joined to the file name by
        // literal concatenation. If the file cannot be opened the loop does not run and the table
        // stays empty, which the tests report as a failure.
        std::ifstream file(DELVORA_TEST_DATA_DIR "/text-formats.tsv");
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            if (line.empty() || line.front() == '#') {
                continue;
            }
            const auto fields = split_tabs(line);
            Row row{number, fields[0], "", "", ""};
            if (fields.size() == 4) {
                row.input = fields[1];
                row.format = fields[2];
                row.expected = fields[3];
            } else {
                // A row without exactly four fields is kept under a kind that no test knows, so
                // FileHoldsOnlyKnownKinds fails on it instead of the row vanishing.
                row.kind = "malformed row";
            }
            loaded.push_back(std::move(row));
        }
        return loaded;
    }();
    return rows;
}

// Accepts a text only if all of it is the number. from_chars stops at the first character it
// cannot use, so "12x" yields 12 with end before the x, and the result is nullopt. Leading spaces
// and a plus sign are refused too, and the locale has no influence.
template <typename Number>
std::optional<Number> read_number(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// What our code writes for one row; nullopt when the row's input itself cannot be read.
using Producer = std::function<std::optional<std::string>(const Row&)>;

// An unreadable number gives nullopt, while an unknown format gives a marker text that is then
// compared like any output, so the two show up as different failures.
std::optional<std::string> produce_double(const Row& row) {
    const auto value = read_number<double>(row.input);
    if (!value) {
        return std::nullopt;
    }
    return try_format_double(*value, row.format).value_or("<unknown format>");
}

// Reads straight into a float: going through double could round twice and end on a neighbouring
// value. A format other than G counts as unreadable input.
std::optional<std::string> produce_single(const Row& row) {
    const auto value = read_number<float>(row.input);
    if (!value || row.format != "G") {
        return std::nullopt;
    }
    return format_general_single(*value);
}

// The input is a count of civil ticks, and "o" is the one format accepted.
std::optional<std::string> produce_datetime(const Row& row) {
    const auto ticks = read_number<std::int64_t>(row.input);
    if (!ticks || row.format != "o") {
        return std::nullopt;
    }
    return format_round_trip(from_civil_ticks(*ticks));
}

// A refusal is a valid outcome here, which the table spells ERROR, so this never returns nullopt
// and rows can demand that a text be refused.
std::optional<std::string> produce_parse_utc(const Row& row) {
    const auto parsed = parse_utc(row.input);
    return parsed ? std::to_string(to_civil_ticks(*parsed)) : "ERROR";
}

std::optional<std::string> produce_urldecode(const Row& row) {
    return url_decode(row.input);
}

// Compares every row of one kind and reports all mismatches, each with its line in the file.
void check_kind(const std::string& kind, const Producer& produce) {
    // Guards against an empty pass: with a misspelt kind or a missing table the loop would find no
    // mismatch at all.
    int compared = 0;
    for (const Row& row : reference_rows()) {
        if (row.kind != kind) {
            continue;
        }
        ++compared;
        const auto actual = produce(row);
        if (!actual) {
            ADD_FAILURE() << "line " << row.line << ": unreadable input \"" << row.input
                          << "\" / format \"" << row.format << "\"";
        } else if (*actual != row.expected) {
            ADD_FAILURE() << "line " << row.line << ": " << kind << " \"" << row.input << "\" "
                          << row.format << " gave \"" << *actual << "\", expected \""
                          << row.expected << "\"";
        }
    }
    EXPECT_GT(compared, 0) << "no rows of kind " << kind;
}

TEST(ReferenceVectors, FileHoldsOnlyKnownKinds) {
    // These names have to match the ones passed to check_kind below. A kind that is listed here
    // but has no test would pass without its rows being compared.
    const std::map<std::string, int> known = {
        {"double", 0}, {"single", 0}, {"datetime", 0}, {"parse-utc", 0}, {"urldecode", 0}};
    // With no rows the loop below would pass without checking anything.
    ASSERT_FALSE(reference_rows().empty()) << "reference table missing or empty";
    for (const Row& row : reference_rows()) {
        EXPECT_TRUE(known.contains(row.kind)) << "line " << row.line << ": kind " << row.kind;
    }
}

TEST(ReferenceVectors, Doubles) {
    check_kind("double", produce_double);
}
TEST(ReferenceVectors, Singles) {
    check_kind("single", produce_single);
}
TEST(ReferenceVectors, RoundTripDateTimes) {
    check_kind("datetime", produce_datetime);
}
// The reverse of the test above: the input is the text and the expected column holds the ticks.
TEST(ReferenceVectors, ParsedDateTimes) {
    check_kind("parse-utc", produce_parse_utc);
}
TEST(ReferenceVectors, UrlDecoding) {
    check_kind("urldecode", produce_urldecode);
}

}  // namespace
}  // namespace platform::text

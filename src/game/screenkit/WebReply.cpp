/*
 * Cuts reply text into owned strings and checks the pieces, keeping nothing between calls. A
 * caller splits the body into records, looks up a key in one of them and passes the value to the
 * number or address check. Results are copies or plain values, so none points into the reply.
 * Unusable text shows in the return value: an empty string, nullopt or false.
 */
#include "game/screenkit/WebReply.h"

#include <charconv>

namespace game {

std::vector<std::string> split_records(std::string_view reply) {
    std::vector<std::string> records;
    std::size_t from = 0;
    while (true) {
        const std::size_t cut = reply.find(';', from);
        if (cut == std::string_view::npos) {
            // The text after the last ";" is a record too: "a;b;" gives "a", "b" and an empty one,
            // so front() on the result is valid.
            records.emplace_back(reply.substr(from));
            return records;
        }
        records.emplace_back(reply.substr(from, cut - from));
        from = cut + 1;
    }
}

std::string GetDataValue(std::string_view record, std::string_view key) {
    const std::size_t at = record.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view value = record.substr(at + key.size());
    if (const std::size_t bar = value.find('|'); bar != std::string_view::npos) {
        value = value.substr(0, bar);
    }
    return std::string(value);
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars accepts a minus but no plus, hence the plus is removed by hand; without this
        // check "+-5" would be read as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "2147483648" sets the error and "12a" stops before the end; both are refused.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_valid_wallet_address(std::string_view address) {
    constexpr std::size_t kMin = 8;
    constexpr std::size_t kMax = 100;
    if (address.size() < kMin || address.size() > kMax) {
        return false;
    }
    for (const char c : address) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace game

#include "devserver/web/KeyedReply.h"

#include <array>
#include <charconv>

namespace devserver::web {

KeyedRecord& KeyedRecord::add(std::string_view key, std::string_view value) {
    if (!text_.empty()) {
        text_ += '|';
    }
    text_ += key;
    text_ += ':';
    for (char c : value) {
        text_ += (c == '|' || c == ';') ? ' ' : c;
    }
    return *this;
}

KeyedRecord& KeyedRecord::add(std::string_view key, std::int64_t value) {
    return add(key, std::to_string(value));
}

KeyedRecord& KeyedRecord::add(std::string_view key, double value) {
    return add(key, format_number(value));
}

std::string join_records(const std::vector<KeyedRecord>& records) {
    std::string out;
    for (const auto& record : records) {
        if (!out.empty()) {
            out += ';';
        }
        out += record.text();
    }
    return out;
}

std::string format_number(double value) {
    if (value == 0.0) {
        return "0";  // also for -0.0
    }
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

}  // namespace devserver::web

/*
 * Builds replies as text: add() appends one cleaned field to a record, the number overloads first
 * turn their value into text, and join_records strings the finished records together.
 */
#include "devserver/web/KeyedReply.h"

#include "devserver/DecimalText.h"

namespace devserver::web {

// The value is cleaned, the key is written as given: "a|b;c" under the key "n" becomes "n:a b c".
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

}  // namespace devserver::web

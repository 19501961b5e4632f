#pragma once

// Replies of the keyed shape: fields "key:value" joined by "|", records joined by ";".
//
// The client takes a value as the text after the first occurrence of "key:" up to the next "|",
// so a value must never hold "|" or ";" (both are replaced by a space here), and a free text
// that might contain another key ("1:" inside a news text) belongs in the last field.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devserver::web {

class KeyedRecord {
  public:
    KeyedRecord& add(std::string_view key, std::string_view value);
    KeyedRecord& add(std::string_view key, const char* value) {
        return add(key, std::string_view(value));
    }
    KeyedRecord& add(std::string_view key, const std::string& value) {
        return add(key, std::string_view(value));
    }
    KeyedRecord& add(std::string_view key, std::int64_t value);
    KeyedRecord& add(std::string_view key, int value) { return add(key, std::int64_t{value}); }
    // format_number (devserver/DecimalText.h): plain decimal digits, never an exponent.
    KeyedRecord& add(std::string_view key, double value);

    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::string text_;
};

[[nodiscard]] std::string join_records(const std::vector<KeyedRecord>& records);

}  // namespace devserver::web

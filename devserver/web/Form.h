#pragma once

// The fields of one posted form, read defensively: the client is not trusted, so every accessor
// answers "no value" for a field that is absent, given twice, too long, not UTF-8 or holding
// control characters, and the numeric ones for any text that is not exactly a number.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devserver::web {

class Form {
  public:
    // The same shape as httplib::Params.
    using Fields = std::multimap<std::string, std::string>;

    static constexpr std::size_t kMaxFieldBytes = 1024;

    explicit Form(Fields fields) : fields_(std::move(fields)) {}

    [[nodiscard]] std::optional<std::string_view> text(std::string_view name) const;
    // Whether the form carries the field at all (readable or not).
    [[nodiscard]] bool has(std::string_view name) const {
        return fields_.count(std::string(name)) > 0;
    }
    // A positive decimal integer without sign or spaces (an account or record id).
    [[nodiscard]] std::optional<std::int64_t> id(std::string_view name) const;
    // A finite, non-negative decimal number with "." as the decimal point (an amount).
    [[nodiscard]] std::optional<double> amount(std::string_view name) const;
    // A non-negative decimal integer (a whole-token amount).
    [[nodiscard]] std::optional<std::int64_t> whole_amount(std::string_view name) const;

  private:
    Fields fields_;
};

// True when text is well-formed UTF-8 without C0 control characters or DEL.
[[nodiscard]] bool is_clean_text(std::string_view text);

// A plain e-mail address: one "@", a local part of letters, digits and ".%+-_'", a domain of
// dot-separated labels of letters, digits and "-" with at least one dot; at most 254 bytes.
[[nodiscard]] bool is_valid_email(std::string_view email);

}  // namespace devserver::web

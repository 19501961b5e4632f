#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform::text {

// Decodes a percent-encoded text (a URL component or a form value): "+" is a space, "%XX" (either
// case of hex digit) is the byte XX, and a "%" that does not start a valid escape stays as it is
// ("100%", "bad%zz"). The bytes are read as UTF-8; a byte sequence that is not valid UTF-8 becomes
// U+FFFD, so the result is always valid UTF-8.
[[nodiscard]] std::string url_decode(std::string_view text);

// Encodes a text for an application/x-www-form-urlencoded body: the unreserved bytes
// A-Z a-z 0-9 - . _ ~ stay, every other byte becomes "%XX" in upper-case hex. A space is written
// "%20" rather than "+": both read back as a space in a form body, and "%20" also stays a space
// where the same text ends up in a URL path.
[[nodiscard]] std::string form_encode(std::string_view text);

struct FormField {
    std::string_view name;
    std::string_view value;
};

// A whole form body: "name=value" pairs, each side form-encoded, joined by "&", in the given order.
[[nodiscard]] std::string form_encode_fields(std::span<const FormField> fields);

// Replaces every maximal ill-formed subsequence of `bytes` with U+FFFD; valid UTF-8 is unchanged.
[[nodiscard]] std::string sanitize_utf8(std::string_view bytes);

}  // namespace platform::text

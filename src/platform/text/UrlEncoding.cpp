/*
 * Converts between raw text and its percent-encoded form, working on bytes throughout. Decoding
 * first undoes the escapes into a byte buffer and then passes the whole buffer through the UTF-8
 * repair, since one character may be spread over several escapes. Encoding goes byte by byte and
 * does not check that its input is UTF-8. A form body is built from encoded names and values, so
 * the "&" and "=" between them cannot be confused with data.
 */
#include "platform/text/UrlEncoding.h"

#include <optional>

namespace platform::text {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The range the second byte of a sequence must fall in, by lead byte; the third and fourth are
// always 0x80-0xBF. Narrow second-byte ranges exclude overlong forms, surrogates and values above
// U+10FFFF.
struct LeadRule {
    // Bytes in the whole sequence, the lead byte included.
    int length;
    unsigned char second_low;
    unsigned char second_high;
};

// Gives nullopt for bytes that cannot start a sequence: continuation bytes, 0xC0 and 0xC1
// (overlong forms only) and 0xF5 upwards. 0xED must be tested before the range 0xE1-0xEF that
// contains it, or surrogates would pass.
std::optional<LeadRule> lead_rule(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return LeadRule{2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return LeadRule{3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return LeadRule{3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return LeadRule{3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return LeadRule{4, 0x90, 0xBF};
    }
    if (lead == 0xF4) {
        return LeadRule{4, 0x80, 0x8F};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return LeadRule{4, 0x80, 0xBF};
    }
    return std::nullopt;
}

void append_hex_escape(unsigned char byte, std::string& out) {
    out.push_back('%');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        const auto rule = lead_rule(lead);
        std::size_t valid = 1;  // bytes of the sequence that fit so far
        if (rule) {
            while (valid < static_cast<std::size_t>(rule->length) && i + valid < bytes.size()) {
                const auto next = static_cast<unsigned char>(bytes[i + valid]);
                const unsigned char low = valid == 1 ? rule->second_low : 0x80;
                const unsigned char high = valid == 1 ? rule->second_high : 0xBF;
                if (next < low || next > high) {
                    break;
                }
                ++valid;
            }
        }
        if (rule && valid == static_cast<std::size_t>(rule->length)) {
            out.append(bytes.substr(i, valid));
        } else {
            out.append(kReplacementCharacter);
        }
        // Skips just the bytes that fitted, at least one, so the loop always moves on. For E2 82
        // 41 two bytes fit: they become one U+FFFD, and 41 is then read afresh as "A".
        i += valid;
    }
    return out;
}

std::string url_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
            continue;
        }
        // Both hex digits must lie inside the text. Otherwise only the "%" is copied and the next
        // characters are read normally, so "%%41" gives "%A".
        if (c == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                bytes.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(c);
    }
    return sanitize_utf8(bytes);
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Made unsigned so that shifting a byte of 0x80 or more gives a table index of 0-15, not a
        // negative one.
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out.push_back(c);
        } else {
            append_hex_escape(byte, out);
        }
    }
    return out;
}

std::string form_encode_fields(std::span<const FormField> fields) {
    std::string out;
    for (const FormField& field : fields) {
        // Even a field with empty name and value writes "=", so the output is empty only before
        // the first field.
        if (!out.empty()) {
            out.push_back('&');
        }
        out.append(form_encode(field.name));
        out.push_back('=');
        out.append(form_encode(field.value));
    }
    return out;
}

}  // namespace platform::text

#include "platform/realtime/Utf16.h"

namespace platform::realtime {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void append_unit(std::uint16_t unit, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void append_code_point(char32_t cp, std::vector<std::uint8_t>& out) {
    if (cp < 0x10000) {
        append_unit(static_cast<std::uint16_t>(cp), out);
        return;
    }
    const char32_t v = cp - 0x10000;
    append_unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)), out);
    append_unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), out);
}

// Decodes one code point starting at utf8[i] and advances i past it. A malformed sequence yields
// U+FFFD and advances past its lead byte and any continuation bytes that belonged to it.
char32_t decode_utf8(std::string_view utf8, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;  // a stray continuation byte or an impossible lead byte
        return kReplacement;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < utf8.size() &&
           is_continuation(static_cast<unsigned char>(utf8[i + taken]))) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
        ++taken;
    }
    i += taken;
    if (taken < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return kReplacement;
    }
    return cp;
}

void append_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

void append_utf16le(std::string_view utf8, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + utf8.size() * 2);
    std::size_t i = 0;
    while (i < utf8.size()) {
        append_code_point(decode_utf8(utf8, i), out);
    }
}

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t k) -> char32_t {
        return static_cast<char32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    };
    std::string out;
    out.reserve(units);
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t unit = unit_at(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit_at(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
                ++k;
                continue;
            }
        }
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        append_utf8(surrogate ? kReplacement : unit, out);
    }
    return out;
}

}  // namespace platform::realtime

#include "platform/realtime/Utf16.h"

#include <bit>
#include <cstring>

namespace platform::realtime {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Writes one code point at out and returns the bytes written (2, or 4 for a surrogate pair).
std::size_t put_code_point(char32_t cp, std::uint8_t* out) {
    auto unit = [&out](std::uint16_t u, std::size_t at) {
        out[at] = static_cast<std::uint8_t>(u & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>(u >> 8);
    };
    if (cp < 0x10000) {
        unit(static_cast<std::uint16_t>(cp), 0);
        return 2;
    }
    const char32_t v = cp - 0x10000;
    unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)), 0);
    unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), 2);
    return 4;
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

// The low bytes of the four 16-bit units in x (host order little-endian), packed into 32 bits.
constexpr std::uint64_t low_bytes(std::uint64_t x) {
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFu;
    return (x | (x >> 16)) & 0x00000000FFFFFFFFu;
}

// Copies the leading run of ASCII code units (below 0x80) of `units` UTF-16LE units to out, one
// byte each, and returns its length. On little-endian hosts eight units at a time are checked
// with two 8-byte loads and written with one 8-byte store.
std::size_t copy_ascii_run(const std::uint8_t* in, std::size_t units, char* out) {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Per unit: the high byte must be 0 and the low byte below 0x80.
        constexpr std::uint64_t kNotAscii = 0xFF80FF80FF80FF80u;
        for (; k + 8 <= units; k += 8) {
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            std::memcpy(&first, in + 2 * k, sizeof first);
            std::memcpy(&second, in + 2 * k + sizeof first, sizeof second);
            if (((first | second) & kNotAscii) != 0) {
                break;
            }
            const std::uint64_t packed = low_bytes(first) | (low_bytes(second) << 32);
            std::memcpy(out + k, &packed, sizeof packed);
        }
        if (k + 4 <= units) {
            std::uint64_t four = 0;
            std::memcpy(&four, in + 2 * k, sizeof four);
            if ((four & kNotAscii) == 0) {
                const auto packed = static_cast<std::uint32_t>(low_bytes(four));
                std::memcpy(out + k, &packed, sizeof packed);
                k += 4;
            }
        }
    }
    for (; k < units && in[2 * k] < 0x80 && in[2 * k + 1] == 0; ++k) {
        out[k] = static_cast<char>(in[2 * k]);
    }
    return k;
}

// Widens the leading run of ASCII bytes of utf8 into UTF-16LE units at out and returns its length.
// Eight bytes at a time are checked with one load; the widening loop is left to the compiler's
// vector unit.
std::size_t widen_ascii_run(std::string_view utf8, std::uint8_t* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t run = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::uint64_t eight = 0; run + 8 <= utf8.size(); run += 8) {
        std::memcpy(&eight, in + run, sizeof eight);
        if ((eight & kHighBits) != 0) {
            break;
        }
    }
    while (run < utf8.size() && in[run] < 0x80) {
        ++run;
    }
    for (std::size_t k = 0; k < run; ++k) {
        out[2 * k] = in[k];
        out[2 * k + 1] = 0;
    }
    return run;
}

}  // namespace

std::size_t write_utf16le(std::string_view utf8, std::uint8_t* out) {
    // Nearly every text is ASCII: its leading ASCII run is widened as a block, and the general
    // path runs only from the first other character on.
    const std::size_t ascii = widen_ascii_run(utf8, out);
    std::size_t written = 2 * ascii;
    std::size_t i = ascii;
    while (i < utf8.size()) {
        written += put_code_point(decode_utf8(utf8, i), out + written);
    }
    return written;
}

void append_utf16le(std::string_view utf8, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + max_utf16le_bytes(utf8));
    out.resize(start + write_utf16le(utf8, out.data() + start));
}

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    utf16le_to_utf8(bytes, out);
    return out;
}

void utf16le_to_utf8(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t units = bytes.size() / 2;
    const std::uint8_t* in = bytes.data();
    // Nearly every text is ASCII, one byte per unit: size out for that and copy the leading ASCII
    // run in place. Only a text with another character takes the general path from there on.
    out.resize(units);
    const std::size_t ascii = copy_ascii_run(in, units, out.data());
    if (ascii == units) {
        return;
    }
    out.resize(ascii);
    auto unit_at = [&](std::size_t k) -> char32_t {
        return static_cast<char32_t>(in[2 * k] | (in[2 * k + 1] << 8));
    };
    for (std::size_t k = ascii; k < units; ++k) {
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
}

}  // namespace platform::realtime

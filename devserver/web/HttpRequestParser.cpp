/*
 * Turns raw request bytes into a head, a decoded chunked body and form fields, without any input
 * or output of its own. parse_request_head works on a block already cut at the empty line, while
 * decode_chunks can be called again with a longer buffer as long as it answers NeedMore. No state
 * is kept between calls: the caller holds the bytes and checks bad, unsupported_coding or the
 * Chunks value before it uses the rest.
 */
#include "devserver/web/HttpRequestParser.h"

#include <algorithm>
#include <charconv>

namespace devserver::web {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

}  // namespace

RequestHead parse_request_head(std::string_view block) {
    RequestHead head;
    const auto line_end = block.find("\r\n");
    const std::string_view line = block.substr(0, line_end);
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    // With a single space, first and last meet and no version is left. With more than two, the
    // inner ones stay in the target: "GET /a b HTTP/1.1" gives "/a b".
    if (first == std::string_view::npos || last == first) {
        head.bad = true;
        return head;
    }
    head.method = std::string(line.substr(0, first));
    head.target = std::string(line.substr(first + 1, last - first - 1));
    const auto version = line.substr(last + 1);
    if (version == "HTTP/1.0") {
        head.http10 = true;
    } else if (version != "HTTP/1.1" || head.target.empty() || head.target.front() != '/') {
        head.bad = true;
        return head;
    }
    std::size_t at = line_end == std::string_view::npos ? block.size() : line_end + 2;
    while (at < block.size()) {
        auto end = block.find("\r\n", at);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        const auto header = block.substr(at, end - at);
        // After the last header this can point past the block, which ends the loop.
        at = end + 2;
        const auto colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            head.bad = true;
            return head;
        }
        const auto name = header.substr(0, colon);
        const auto value = trim(header.substr(colon + 1));
        if (same_text(name, "content-length")) {
            std::size_t length = 0;
            const auto [ptr, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // from_chars takes no sign for an unsigned type and reports overflow as an error; the
            // ptr test turns down trailing text such as "12a". A repeated header passes only with
            // an equal number.
            if (error != std::errc{} || ptr != value.data() + value.size() || value.empty() ||
                (head.content_length && *head.content_length != length)) {
                head.bad = true;
                return head;
            }
            head.content_length = length;
        } else if (same_text(name, "transfer-encoding")) {
            if (same_text(value, "chunked")) {
                head.chunked = true;
            } else {
                head.unsupported_coding = true;
            }
        } else if (same_text(name, "connection")) {
            head.close = head.close || same_text(value, "close");
            head.keep_alive = head.keep_alive || same_text(value, "keep-alive");
        } else if (same_text(name, "expect")) {
            head.expect_continue = same_text(value, "100-continue");
        } else if (same_text(name, "content-type")) {
            const auto type = trim(value.substr(0, value.find(';')));
            head.form_body = same_text(type, "application/x-www-form-urlencoded");
        }
    }
    // A body both sized and chunked is how requests are smuggled past proxies: refused.
    if (head.chunked && head.content_length) {
        head.bad = true;
    }
    return head;
}

// Decodes from the first byte on each call, so raw must hold all of the body received so far, not
// just the new part. For "3" CRLF "abc" CRLF "0" CRLF CRLF the data starts at 3, the next size
// line at 8, and consumed ends as 13. Without Complete, body may hold part of the data and
// consumed is untouched.
Chunks decode_chunks(std::string_view raw, std::size_t cap, std::string& body,
                     std::size_t& consumed) {
    body.clear();
    std::size_t at = 0;
    for (;;) {
        const auto line_end = raw.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return Chunks::NeedMore;
        }
        // The next ";" may lie in later chunk data, so whichever comes first, it or the line end,
        // closes the size.
        const auto size_text = raw.substr(at, std::min(raw.find(';', at), line_end) - at);
        std::size_t size = 0;
        const auto trimmed = trim(size_text);
        // Eight hex digits stay below 2^32, so the sum below cannot overflow a 64-bit size_t; "1a"
        // becomes 1 * 16 + 10 = 26.
        if (trimmed.empty() || trimmed.size() > 8) {
            return trimmed.size() > 8 ? Chunks::TooLarge : Chunks::Malformed;
        }
        for (char c : trimmed) {
            const int digit = hex_value(c);
            if (digit < 0) {
                return Chunks::Malformed;
            }
            size = size * 16 + static_cast<std::size_t>(digit);
        }
        // Tested before the data has arrived, so a size over the cap is refused without buffering
        // it.
        if (body.size() + size > cap) {
            return Chunks::TooLarge;
        }
        at = line_end + 2;
        if (size == 0) {
            // Trailers, then an empty line.
            for (;;) {
                const auto end = raw.find("\r\n", at);
                if (end == std::string_view::npos) {
                    return Chunks::NeedMore;
                }
                const bool empty = end == at;
                at = end + 2;
                if (empty) {
                    consumed = at;
                    return Chunks::Complete;
                }
            }
        }
        if (raw.size() < at + size + 2) {
            return Chunks::NeedMore;
        }
        if (raw.substr(at + size, 2) != "\r\n") {
            return Chunks::Malformed;
        }
        body.append(raw.substr(at, size));
        at += size + 2;
    }
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // i + 2 must be a valid index, so a "%4" that ends the text stays as it is.
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void parse_form_text(std::string_view text, std::multimap<std::string, std::string>& fields) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto pair = text.substr(0, amp);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            // Splitting comes before decoding so that %26 and %3D remain data. The first "="
            // divides the pair: "a=b=c" gives a the value "b=c".
            fields.emplace(percent_decode(pair.substr(0, eq), true),
                           eq == std::string_view::npos
                               ? std::string{}
                               : percent_decode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp + 1);
    }
}

}  // namespace devserver::web

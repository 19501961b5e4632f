/*
 * Looks up submitted form fields by name and hands them out as checked text or numbers, with
 * nullopt for whatever fails a check. The numeric readers all start from text(), so its rules on
 * repeated, oversized and malformed values hold for them too, and id() narrows whole_amount()
 * further. The e-mail check stands apart from the form and works on any string.
 */
#include "devserver/web/Form.h"

#include <charconv>
#include <cmath>

namespace devserver::web {
namespace {

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool all_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool valid_domain(std::string_view domain) {
    if (domain.find('.') == std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The bound includes domain.size() so that a trailing dot is caught: for "a.b." start reaches
    // 4, the label is empty and the domain is refused.
    while (start <= domain.size()) {
        const auto dot = domain.find('.', start);
        const auto label = domain.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!is_ascii_alnum(c) && c != '-') {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return true;
}

}  // namespace

bool is_clean_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Control characters are refused, tab and line breaks included, so multi-line text does
        // not pass.
        if (lead < 0x20 || lead == 0x7f) {
            return false;
        }
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0x80) {
            if ((lead & 0xe0) == 0xc0) {
                length = 2;
                code = lead & 0x1f;
            } else if ((lead & 0xf0) == 0xe0) {
                length = 3;
                code = lead & 0x0f;
            } else if ((lead & 0xf8) == 0xf0) {
                length = 4;
                code = lead & 0x07;
            } else {
                return false;
            }
            // Must come before the loop below, which reads length - 1 bytes past the lead.
            if (i + length > text.size()) {
                return false;
            }
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xc0) != 0x80) {
                    return false;
                }
                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC,
                // the euro sign.
                code = (code << 6) | (next & 0x3f);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            // Indexed by sequence length: C0 AF decodes to 0x2F, below the 0x80 that two bytes
            // must reach, so it is refused.
            if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool is_valid_email(std::string_view email) {
    if (email.size() > 254) {
        return false;
    }
    const auto at = email.find('@');
    // Refusing an @ at position 0 also keeps the local part non-empty, which front() and back()
    // below rely on.
    if (at == std::string_view::npos || at == 0 ||
        email.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    const auto local = email.substr(0, at);
    if (local.size() > 64 || local.front() == '.' || local.back() == '.') {
        return false;
    }
    for (char c : local) {
        if (!is_ascii_alnum(c) && std::string_view(".%+-_'").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return valid_domain(email.substr(at + 1));
}

std::optional<std::string_view> Form::text(std::string_view name) const {
    const std::string key(name);
    // A field sent twice is refused like a missing one, so no caller depends on which copy would
    // win.
    if (fields_.count(key) != 1) {
        return std::nullopt;
    }
    const std::string& value = fields_.find(key)->second;
    if (value.size() > kMaxFieldBytes || !is_clean_text(value)) {
        return std::nullopt;
    }
    // The view points into the form's own storage, so it must not outlive the form.
    return std::string_view(value);
}

std::optional<std::int64_t> Form::id(std::string_view name) const {
    const auto value = whole_amount(name);
    if (!value || *value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> Form::whole_amount(std::string_view name) const {
    const auto value = text(name);
    // Eighteen digits reach at most 999999999999999999, which fits in 64 signed bits; leading
    // zeros count towards the limit.
    if (!value || !all_digits(*value) || value->size() > 18) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const auto* end = value->data() + value->size();
    const auto [ptr, error] = std::from_chars(value->data(), end, number);
    if (error != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return number;
}

std::optional<double> Form::amount(std::string_view name) const {
    const auto value = text(name);
    // The sign is checked here because "-0" parses to a value that is not below zero and would
    // pass the later test.
    if (!value || value->empty() || value->front() == '-' || value->front() == '+') {
        return std::nullopt;
    }
    double number = 0.0;
    const auto* end = value->data() + value->size();
    const auto [ptr, error] = std::from_chars(value->data(), end, number);
    // from_chars also reads "inf" and "nan", hence the finite test; "1e3" is accepted as 1000,
    // while "12abc" stops before the end and is refused.
    if (error != std::errc{} || ptr != end || !std::isfinite(number) || number < 0.0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace devserver::web

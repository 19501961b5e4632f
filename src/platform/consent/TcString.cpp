/*
 * Packs a TcModel into the consent string by writing each field into one growing run of bits and
 * then turning that run into text. encode_tc_string drives a BitWriter whose put calls append at
 * the end, so their order and widths are the format itself. The fields carry no tags, so a swapped
 * call or a changed width shifts everything a reader decodes after it.
 */
#include "platform/consent/TcString.h"

#include <chrono>
#include <cstddef>

namespace platform::consent {
namespace {

// Appends fields most significant bit first.
class BitWriter {
  public:
    // Only the low width bits survive: put(5, 3) appends 1, 0, 1, and put(9, 3) appends 0, 0, 1.
    void put(std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits_.push_back(((value >> i) & 1U) != 0);
        }
    }
    void put_flag(bool value) { bits_.push_back(value); }
    template <std::size_t N>
    void put_set(const std::bitset<N>& set) {
        // Runs upward from index 0, unlike put, so that number 1 comes first in the string;
        // writing the set as an integer would reverse it.
        for (std::size_t i = 0; i < N; ++i) {
            bits_.push_back(set[i]);
        }
    }
    void put_letters(const std::string& letters) {
        for (std::size_t i = 0; i < 2; ++i) {
            // A text shorter than two letters is filled with A, so the field is always 12 bits
            // wide; "EN" gives 4 and 13, written 000100 001101.
            const char c = i < letters.size() ? letters[i] : 'A';
            put(c >= 'A' && c <= 'Z' ? static_cast<std::uint64_t>(c - 'A') : 0, 6);
        }
    }
    void put_vendors(const std::vector<bool>& vendors) {
        // The count tells a reader how many flags follow, so an empty list still takes 17 bits,
        // all zero.
        put(vendors.size(), 16);
        put_flag(false);  // a bit field, not ranges
        for (bool v : vendors) {
            put_flag(v);
        }
    }

    [[nodiscard]] std::string base64url() const {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        // Pads a copy, which leaves the writer's own bits unchanged. With no vendors the model
        // takes 259 bits, padded here to 264, which makes 44 characters.
        std::vector<bool> bits = bits_;
        while (bits.size() % 8 != 0) {
            bits.push_back(false);
        }
        // Whole bytes, then six bits a character; the last character is padded with zeros.
        std::string out;
        for (std::size_t i = 0; i < bits.size(); i += 6) {
            unsigned value = 0;
            for (std::size_t j = 0; j < 6; ++j) {
                value = (value << 1) | ((i + j < bits.size() && bits[i + j]) ? 1U : 0U);
            }
            out += kAlphabet[value];
        }
        return out;
    }

  private:
    std::vector<bool> bits_;
};

}  // namespace

std::int64_t to_deciseconds(UtcTime t) {
    using Deciseconds = std::chrono::duration<std::int64_t, std::deci>;
    // The cast drops any part of a decisecond: 1.29 s after the epoch gives 12.
    return std::chrono::duration_cast<Deciseconds>(t.time_since_epoch()).count();
}

std::string encode_tc_string(const TcModel& model) {
    BitWriter w;
    // The bits 000010 fill exactly one character, so every string made here starts with "C".
    w.put(2, 6);
    w.put(static_cast<std::uint64_t>(to_deciseconds(model.created)), 36);
    w.put(static_cast<std::uint64_t>(to_deciseconds(model.last_updated)), 36);
    w.put(static_cast<std::uint64_t>(model.cmp_id), 12);
    w.put(static_cast<std::uint64_t>(model.cmp_version), 12);
    w.put(static_cast<std::uint64_t>(model.consent_screen), 6);
    w.put_letters(model.consent_language);
    w.put(static_cast<std::uint64_t>(model.vendor_list_version), 12);
    w.put(static_cast<std::uint64_t>(model.tcf_policy_version), 6);
    w.put_flag(model.is_service_specific);
    w.put_flag(model.use_non_standard_texts);
    w.put_set(model.special_feature_opt_ins);
    w.put_set(model.purposes_consent);
    w.put_set(model.purposes_li_transparency);
    w.put_flag(model.purpose_one_treatment);
    w.put_letters(model.publisher_cc);
    w.put_vendors(model.vendor_consents);
    w.put_vendors(model.vendor_legitimate_interests);
    w.put(0, 12);  // no publisher restrictions
    return w.base64url();
}

}  // namespace platform::consent

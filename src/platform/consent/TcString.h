#pragma once

// The IAB TCF v2 core string: the consent record an advert network reads.
//
// The core segment is a run of bits, most significant first, in this order (widths in bits):
//   Version 6 (2) · Created 36 · LastUpdated 36 (both deciseconds since 1970-01-01 UTC) ·
//   CmpId 12 · CmpVersion 12 · ConsentScreen 6 · ConsentLanguage 12 (two letters, A = 0, 6 bits
//   each) · VendorListVersion 12 · TcfPolicyVersion 6 · IsServiceSpecific 1 ·
//   UseNonStandardTexts 1 · SpecialFeatureOptIns 12 · PurposesConsent 24 ·
//   PurposesLITransparency 24 · PurposeOneTreatment 1 · PublisherCC 12 (two letters) ·
//   vendor consents (MaxVendorId 16 · IsRangeEncoding 1 (0) · one bit per vendor 1..MaxVendorId) ·
//   vendor legitimate interests (the same shape) · NumPubRestrictions 12 (0).
// The bits are padded with zeros to whole bytes and written in URL-safe base64 without "=".
//
// Bit sets index purposes, special features and vendors from 1: bit i - 1 holds number i.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/time/UtcTime.h"

namespace platform::consent {

struct TcModel {
    UtcTime created{};
    UtcTime last_updated{};
    int cmp_id = 0;
    int cmp_version = 0;
    int consent_screen = 0;
    std::string consent_language = "EN";  // two upper-case letters
    int vendor_list_version = 0;
    int tcf_policy_version = 4;
    bool is_service_specific = true;
    bool use_non_standard_texts = false;
    std::bitset<12> special_feature_opt_ins;
    std::bitset<24> purposes_consent;
    std::bitset<24> purposes_li_transparency;
    bool purpose_one_treatment = false;
    std::string publisher_cc = "GB";    // two upper-case letters
    std::vector<bool> vendor_consents;  // index 0 = vendor 1; the size is MaxVendorId
    std::vector<bool> vendor_legitimate_interests;
};

// The core string of the model. Numbers wider than their field keep their low bits; a letter
// outside A-Z is written as A.
[[nodiscard]] std::string encode_tc_string(const TcModel& model);

// Deciseconds since 1970-01-01 UTC, as the string's two instants count.
[[nodiscard]] std::int64_t to_deciseconds(UtcTime t);

}  // namespace platform::consent

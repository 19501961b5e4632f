#pragma once

// How the web service's replies are cut into values. A keyed reply is a list of records separated
// by ";"; a record is a list of "key:value" fields separated by "|".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The reply cut at every ";" (an empty text gives one empty record).
[[nodiscard]] std::vector<std::string> split_records(std::string_view reply);

// The value after the first occurrence of `key` (which includes its colon, "response:") anywhere
// in the record, up to the next "|" or the end. The match is plain text, not tied to the start of
// a field: "id:" is also found inside "uid:". An absent key gives the empty value.
[[nodiscard]] std::string GetDataValue(std::string_view record, std::string_view key);

// A whole number of the reply as a signed 32-bit integer: optional sign, decimal digits, nothing
// else but surrounding white space. nullopt when the text is not one.
[[nodiscard]] std::optional<std::int32_t> parse_int32(std::string_view text);

// Whether a wallet address from a reply (the login's linked wallet, a link confirmation's) may
// become the linked wallet: 8 to 100 ASCII letters and digits, the service's own rule.
[[nodiscard]] bool is_valid_wallet_address(std::string_view address);

}  // namespace game

// The ISO 8601 parser of server dates: any text either fails or reads an instant whose round-trip
// text reads back as the same instant.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "platform/text/DateTimeFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto instant = platform::text::parse_utc(text);
    if (!instant) {
        return 0;
    }
    const auto again = platform::text::parse_utc(platform::text::format_round_trip(*instant));
    if (!again || *again != *instant) {
        delvora::fuzz::fail("a parsed instant does not survive its round-trip text");
    }
    return 0;
}

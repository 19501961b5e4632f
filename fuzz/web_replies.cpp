// The client's readers of web-service replies: records and fields, whole numbers, the login reply
// and the decision taken on it, from arbitrary reply texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "game/screens/WebReply.h"
#include "game/screens/title/LoginReply.h"

namespace {

// Keys the game reads from its replies, and a few that overlap them.
constexpr std::string_view kKeys[] = {
    "response:", "session:", "hash:",  "id:",           "maintenance:", "version:",   "vnumber:",
    "vpn:",      "proxy:",   "tor:",   "relay:",        "max_audio:",   "max_video:", "rectaudio:",
    "name:",     "score:",   "prize:", "free_balance:", "wallet:",      "",           ":",
    "|",         "d:"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    const std::string client_version = input.text(16);
    const std::string reply = input.rest_text();

    std::size_t records_bytes = 0;
    const auto records = game::split_records(reply);
    for (const auto& record : records) {
        records_bytes += record.size();
        for (const auto key : kKeys) {
            const std::string value = game::GetDataValue(record, key);
            if (value.size() > record.size()) {
                delvora::fuzz::fail("a value longer than its record");
            }
            (void)game::parse_int32(value);
        }
    }
    if (records.empty() || records_bytes + records.size() - 1 != reply.size()) {
        delvora::fuzz::fail("records lost or invented bytes");
    }
    std::string bad_key;
    if (const auto login = game::read_login_reply(records.front(), &bad_key)) {
        (void)game::decide_login(*login, client_version);
    }
    return 0;
}

// The client's readers of web-service replies, from arbitrary reply texts: records and fields,
// whole numbers, the login reply and the decision taken on it, the wallet replies and what each
// changes, the wallet link answers, and the rows of the web rankings list.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "game/screenkit/WebReply.h"
#include "game/screens/main/RankingTexts.h"
#include "game/screens/main/WalletRules.h"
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
    // Concatenated records plus one separator byte between neighbours must add up to the reply, so
    // two records of 2 and 1 bytes mean a reply of 2 + 1 + 2 - 1 = 4. An empty reply must still
    // give one empty record, 0 + 1 - 1 = 0.
    for (const auto& record : records) {
        records_bytes += record.size();
        for (const auto key : kKeys) {
            const std::string value = game::GetDataValue(record, key);
            // Only the length is checked: a value is cut out of its record, so it can be no longer
            // than it, even for the empty key or the bare colon.
            if (value.size() > record.size()) {
                delvora::fuzz::fail("a value longer than its record");
            }
            (void)game::parse_int32(value);
        }
    }
    if (records.empty() || records_bytes + records.size() - 1 != reply.size()) {
        delvora::fuzz::fail("records lost or invented bytes");
    }
    // front() relies on the list having been found non-empty just above. The login and wallet
    // readers get this first record alone, while the ranking loop goes over all of them.
    const std::string& first = records.front();
    if (const auto login = game::read_login_reply(first)) {
        (void)game::decide_login(*login, client_version);
        const auto linked = game::linked_wallet_of(*login);
        // An empty address passes, meaning that the login links no wallet; any other must satisfy
        // the same check the game offers for wallet addresses.
        if (!linked.address.empty() && !game::is_valid_wallet_address(linked.address)) {
            delvora::fuzz::fail("a login linked a wallet whose address fails the check");
        }
    }

    // The same record goes to the wallet readers whether or not it was read as a login, so each
    // decision also meets replies meant for another. Their results are dropped, since only
    // finishing matters here; the amounts 12.5 and 200 are fixed.
    const auto wallet = game::read_wallet_reply(first);
    (void)game::decide_wallet_reply(wallet);
    (void)game::decide_deposit_reply(wallet);
    (void)game::decide_withdraw_reply(wallet, 12.5);
    (void)game::decide_vyx_withdraw_reply(wallet, 200);
    const auto link = game::decide_link_confirmation(wallet.response, wallet.enj_wallet);
    if (link.linked_wallet && !game::is_valid_wallet_address(*link.linked_wallet)) {
        delvora::fuzz::fail("a wallet linked whose address fails the check");
    }
    if (const auto balance = game::parse_reply_double(game::GetDataValue(first, "free_balance:"));
        balance && !std::isfinite(*balance)) {
        delvora::fuzz::fail("a balance read that is not a finite number");
    }
    (void)game::prize_title(first);

    for (const auto& record : records) {
        if (const auto row = game::read_web_ranking(record)) {
            // Sizes are compared in bytes, and a name short enough to stay uncut may be equal in
            // length.
            if (game::cut_name(row->name).size() > row->name.size()) {
                delvora::fuzz::fail("a cut name longer than the name");
            }
            (void)game::is_own_web_row(*row, client_version);
        }
        (void)game::shown_name(record);
    }
    return 0;
}

/*
 * Turns game records and board lists into the bodies of the messages the client receives. Each
 * builder writes its values one after another through a MessageWriter and returns the bytes with
 * their tag; it keeps nothing between calls and leaves the record as it was. The order of the
 * writes is the order the client reads in, so moving or adding one changes the protocol. The batch
 * to wait for keeps its default of 0 here, so a caller whose message reports a change has to set
 * it.
 */
#include "devserver/realtime/Messages.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>

#include "devserver/realtime/Production.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::realtime {

using platform::realtime::MessageWriter;

std::string url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and its shift would index
        // outside kHex, hence the unsigned copy.
        const auto byte = static_cast<unsigned char>(ch);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                                byte == '.' || byte == '~';
        if (unreserved) {
            out += ch;
        } else {
            // High half first: "#" is 0x23 and becomes "%23". A multi-byte UTF-8 character is
            // encoded byte by byte, so one of two bytes takes six characters.
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

std::string round_trip_text(platform::UtcTime t) {
    using namespace std::chrono;
    // floor rounds towards the past, so the ticks into the day stay non-negative even for an
    // instant before 1970.
    const auto day = floor<days>(t);
    const year_month_day date{sys_days{day}};
    const auto ticks = (t - day).count();  // 100-ns ticks into the day
    // For 12:34:56.5 ticks is 452,965,000,000, which gives 45,296 seconds: 45296 / 3600 = 12,
    // 45296 / 60 % 60 = 34, 45296 % 60 = 56, and the remaining 5,000,000 ticks print as
    // ".5000000".
    const auto seconds_of_day = ticks / 10'000'000;
    char text[96];  // room for any value the format can produce
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%07lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(seconds_of_day / 3600),
                  static_cast<long long>(seconds_of_day / 60 % 60),
                  static_cast<long long>(seconds_of_day % 60),
                  static_cast<long long>(ticks % 10'000'000));
    return text;
}

// The 111 values add up as 4 before the runs, 19 + 23 + 20 + 27 in them and 18 after; check the
// sum again when a field is added.
Outgoing player_data(const PlayerRecord& record, platform::UtcTime now, double price_increase) {
    MessageWriter w(1024);  // the snapshot is about 600 bytes
    w.write_string(url_encode(record.display_name));
    w.write_double(record.enj_balance);
    w.write_double(record.gems);
    w.write_int(per_click(record));
    // c1 … c19, u2 … u24, m1 … m20 and p1 … p27 as runs; p28 came later and goes last.
    w.write_ints(record.goblins).write_ints(record.upgrades).write_ints(record.markers);
    w.write_ints(std::span(record.pickaxes).first(27));
    w.write_int(record.p_active);
    w.write_int(record.clicks_remaining);
    w.write_double(price_increase);
    w.write_int(record.audio);
    w.write_int(record.video);
    // Sent as 32 bits, which hold ids up to 2,147,483,647.
    w.write_int(static_cast<std::int32_t>(record.account_id));
    w.write_double(current_rate(record, now));
    w.write_int(record.rectaudio);
    w.write_int(record.iconaudio);
    w.write_int(record.sceneaudio);
    w.write_string(record.enj_wallet);
    w.write_int(record.dragon_power);
    w.write_int(record.ads_this_week);
    w.write_double(record.prize);
    w.write_string(record.last_ad_timestamp);
    w.write_string(record.last_audio_timestamp);
    w.write_int(record.vyx);
    w.write_int(record.pickaxe(28));
    return {Tag::PLAYER_DATA, w.take()};
}

// The gems go out as the record holds them, since now only serves current_rate; production must be
// credited up to now before this is called.
Outgoing click_reply(const PlayerRecord& record, platform::UtcTime now) {
    MessageWriter w;
    w.write_double(record.gems)
        .write_double(current_rate(record, now))
        .write_int(record.clicks_remaining)
        .write_int(per_click(record));
    return {Tag::CLICK, w.take()};
}

Outgoing update_reply(const PlayerRecord& record, platform::UtcTime now, std::int32_t rank) {
    MessageWriter w;
    w.write_double(record.gems)
        .write_double(current_rate(record, now))
        .write_int(record.clicks_remaining)
        .write_int(per_click(record))
        .write_int(rank);
    return {Tag::UPDATE, w.take()};
}

Outgoing buy_reply(const PlayerRecord& record, platform::UtcTime now, std::string_view counter,
                   std::int32_t count) {
    // The client adds 4 per u2 level to the per-tap value of a u2 reply by itself, so that reply
    // carries the value without the u2 part; the sum the client shows is the true value.
    std::int32_t shown_per_click = per_click(record);
    // With count 5 and a true per-tap value of 27, the reply carries 7 and the client adds the 20
    // back. This needs a record that already includes the purchase, as count does.
    if (counter == "u2") {
        shown_per_click -= 4 * count;
    }
    MessageWriter w;
    w.write_string(counter)
        .write_int(count)
        .write_double(current_rate(record, now))
        .write_double(record.gems)
        .write_int(record.clicks_remaining)
        .write_int(shown_per_click)
        .write_double(record.enj_balance);
    return {Tag::BUY, w.take()};
}

// entries and prizes run in parallel, one element per board row. An account that is not on the
// board gets position 0 and prize 0.
Outgoing rankings_reply(const std::vector<Standing>& board, std::int64_t account_id,
                        double prize_pool) {
    std::vector<std::string> entries;
    std::vector<double> prizes;
    std::int32_t own_position = 0;
    std::int32_t winners = 0;
    double own_prize = 0.0;
    for (const auto& entry : board) {
        // Only the name is encoded, so the one raw "#" is the separator: "Ann%231#500".
        entries.push_back(url_encode(entry.display_name) + "#" + std::to_string(entry.score));
        prizes.push_back(entry.prize);
        if (entry.prize > 0.0) {
            ++winners;
        }
        if (entry.account_id == account_id) {
            own_position = entry.place;
            own_prize = entry.prize;
        }
    }
    MessageWriter w;
    w.write_string_array(entries)
        .write_int(own_position)
        .write_double(prize_pool)
        .write_int(winners)
        .write_double_array(prizes)
        .write_double(own_prize);
    return {Tag::RANKINGS, w.take()};
}

Outgoing previous_rankings_reply(const std::vector<PastWinner>& winners) {
    std::vector<std::string> entries;
    for (const auto& winner : winners) {
        char prize[64];
        // Six decimals whatever the size, so 2.5 makes a row such as "1#Ann#500#2.500000"; here
        // the rank leads the row, unlike in the live board.
        std::snprintf(prize, sizeof prize, "%.6f", winner.prize);
        entries.push_back(std::to_string(winner.rank) + "#" + url_encode(winner.display_name) +
                          "#" + std::to_string(winner.score) + "#" + prize);
    }
    MessageWriter w;
    w.write_string_array(entries);
    return {Tag::PREVIOUS_RANKINGS, w.take()};
}

Outgoing enj_reply(double enj_balance) {
    MessageWriter w;
    w.write_double(enj_balance);
    return {Tag::ENJ_UPDATE, w.take()};
}

Outgoing axe_reply(std::int32_t p_active) {
    MessageWriter w;
    w.write_int(p_active);
    return {Tag::AXE, w.take()};
}

Outgoing nft_winner(std::string_view prize_name) {
    MessageWriter w;
    w.write_string(prize_name);
    return {Tag::NFT_WINNER, w.take()};
}

// For tags whose arrival says everything: the body has no bytes.
Outgoing empty_message(Tag tag) {
    return {tag, {}};
}

}  // namespace devserver::realtime

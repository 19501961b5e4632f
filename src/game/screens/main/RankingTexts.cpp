/*
 * Turns the server's ranking entries and the player's figures into the texts the ranking screens
 * show. Each board reader splits an entry at "#", skips it if its numbers do not parse, and
 * formats the rest into a RankingInfo. Rows are refilled in place and the vector is trimmed at the
 * end, so one board's storage serves the next. own_row_texts() works on a LiveBoard that
 * read_live_board_into() has already filled, since the player's rank, score and prize are found
 * there.
 */
#include "game/screens/main/RankingTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "game/screenkit/WebReply.h"
#include "game/screens/main/NumberFormats.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/UrlEncoding.h"

namespace game {

namespace {

// Prizes up to here get a second column (700, 693, … 7) and a third one ("1").
constexpr std::size_t kSecondPrizeRows = 100;
constexpr std::size_t kThirdPrizeRows = 200;
constexpr std::int32_t kSecondPrizeTop = 700;
constexpr std::int32_t kSecondPrizeStep = 7;

// The text of `value` cut (not rounded) to at most `decimals` places, trailing zeros and a bare
// point dropped. The digits come from the shortest fixed-point text that reads back as the same
// double, so the cut works on the decimal the value was written as.
std::string cut_decimals(double value, int decimals) {
    // Fixed notation of a double needs at most 309 integer digits and 17 significant decimals.
    std::array<char, 400> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc{}) {
        return platform::text::format_general(value);
    }
    std::string text(buffer.data(), end);
    const auto point = text.find('.');
    // A whole number has to leave here, because the zero stripping below would turn "100" into
    // "1".
    if (point == std::string::npos) {
        return text;
    }
    // 12.05 at one decimal is cut to "12.0", then loses the zero and the bare point and reads
    // "12". The stripping stops at the point, so zeros before it survive.
    text.resize(std::min(text.size(), point + 1 + static_cast<std::size_t>(decimals)));
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    if (text == "-0") {
        text = "0";  // a small negative amount cut to nothing carries no sign
    }
    return text;
}

// Succeeds when the whole text is one number that fits T. Empty text, "12a", "+5", a leading space
// and an overflowing value all fail.
template <class T>
bool read_whole(std::string_view text, T& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return !text.empty() && error == std::errc{} && ptr == end;
}

bool read_real(std::string_view text, double& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", so the finite check is what keeps them out.
    return !text.empty() && error == std::errc{} && ptr == end && std::isfinite(out);
}

// The "#"-separated parts of an entry.
std::vector<std::string_view> parts_of(std::string_view entry) {
    // There is always at least one part, so parts[0] exists even for an empty entry, and "a##b"
    // gives an empty middle part. The views point into `entry`, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const auto hash = entry.find('#', from);
        parts.push_back(
            entry.substr(from, hash == std::string_view::npos ? entry.npos : hash - from));
        if (hash == std::string_view::npos) {
            return parts;
        }
        from = hash + 1;
    }
}

// Appends into `rows` from `used` on, reusing the rows a previous board left there.
RankingInfo& next_row(std::vector<RankingInfo>& rows, std::size_t& used) {
    // A reused row still holds its old texts, so the caller must write or clear all six fields.
    if (used == rows.size()) {
        rows.emplace_back();
    }
    return rows[used++];
}

}  // namespace

std::string shown_name(std::string_view encoded_name) {
    // Decoding comes first, so that an escape such as "%20" counts as one character and is not cut
    // in half.
    return cut_name(platform::text::url_decode(encoded_name));
}

std::string cut_name(std::string name) {
    // Decoded texts are valid UTF-8: every byte that is not a continuation byte starts a
    // character.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0U) != 0x80U) {
            // The cut falls where the 16th character starts. With 14 ASCII letters, a two-byte "é"
            // and an "x", the "x" at byte 16 finds 15 characters counted, and 16 bytes are kept.
            if (characters == kShownNameLength) {
                name.resize(i);
                break;
            }
            ++characters;
        }
    }
    return name;
}

std::string live_prize_text(double prize) {
    if (!std::isfinite(prize)) {
        return platform::text::format_general(prize);
    }
    // 12.39 takes one decimal and reads "12.3", 0.057 takes two and reads "0.05", and 0.0089 takes
    // three and reads "0.008".
    const int decimals = prize >= 10 ? 1 : prize < 0.01 ? 3 : 2;
    return cut_decimals(prize, decimals);
}

std::string previous_prize_text(double prize) {
    if (prize >= 10) {
        return platform::text::format_n0(prize);
    }
    return platform::text::format_fixed(prize, prize < 0.01 ? 3 : 2);
}

std::string second_prize_text(std::size_t index) {
    if (index >= kSecondPrizeRows) {
        return {};
    }
    // Index 0 gives 700 and index 99 gives 7; index 100 would give 0, and the check above ends the
    // column there.
    return std::to_string(kSecondPrizeTop - kSecondPrizeStep * static_cast<std::int32_t>(index));
}

std::string third_prize_text(std::size_t index) {
    return index < kThirdPrizeRows ? "1" : std::string{};
}

LiveBoard read_live_board(const std::vector<std::string>& entries,
                          const std::vector<double>& prizes, std::string_view display_name) {
    LiveBoard board;
    read_live_board_into(board, entries, prizes, display_name);
    return board;
}

void read_live_board_into(LiveBoard& board, const std::vector<std::string>& entries,
                          const std::vector<double>& prizes, std::string_view display_name) {
    // The board may hold an earlier reply, and the loop sets these fields just when it meets the
    // player. Without the reset, a player who dropped off would keep the old rank.
    board.own_rank = 0;
    board.own_score = 0;
    board.own_prize.clear();
    std::size_t used = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto parts = parts_of(entries[i]);
        std::int64_t score = 0;
        if (parts.size() < 2 || !read_whole(parts[1], score)) {
            continue;
        }
        RankingInfo& row = next_row(board.rows, used);
        // The rank counts entries and not rows: if the second of three entries does not read, the
        // rows are ranked "1" and "3".
        row.rank = std::to_string(i + 1);
        row.name = shown_name(parts[0]);
        row.score = format_numbers_always_2_decimals(static_cast<double>(score));
        row.prize = i < prizes.size() ? live_prize_text(prizes[i]) : std::string{};
        row.prize2 = second_prize_text(i);
        row.prize3 = third_prize_text(i);
        // Compared as sent, before decoding and cutting, so two long names that share their first
        // 15 characters are not confused.
        if (parts[0] == display_name) {
            board.own_rank = static_cast<std::int32_t>(i + 1);
            board.own_score = score;
            board.own_prize = row.prize;
        }
    }
    // Drops the rows left over from a longer earlier board.
    board.rows.resize(used);
}

void read_previous_board_into(std::vector<RankingInfo>& rows,
                              const std::vector<std::string>& entries) {
    std::size_t used = 0;
    for (const auto& entry : entries) {
        const auto parts = parts_of(entry);
        std::int64_t score = 0;
        double prize = 0;
        if (parts.size() < 4 || !read_whole(parts[2], score) || !read_real(parts[3], prize)) {
            continue;
        }
        RankingInfo& row = next_row(rows, used);
        row.rank = std::string(parts[0]);
        row.name = shown_name(parts[1]);
        row.score = format_numbers_always_2_decimals(static_cast<double>(score));
        row.prize = previous_prize_text(prize);
        // These columns are not part of last week's board, and a reused row could still carry
        // texts in them.
        row.prize2.clear();
        row.prize3.clear();
    }
    rows.resize(used);
}

OwnRowTexts own_row_texts(const LiveBoard& board, std::string_view display_name,
                          std::int32_t ads_this_week) {
    OwnRowTexts texts;
    texts.name = shown_name(display_name);
    if (board.own_rank == 0) {
        texts.rank = "?";
    } else {
        // After 12 adverts the rank reads "Watch 18 ads"; from 30 on it is the real rank. Score
        // and prize are shown either way.
        texts.rank = ads_this_week < kQualifyingAdverts
                         ? "Watch " + std::to_string(kQualifyingAdverts - ads_this_week) + " ads"
                         : std::to_string(board.own_rank);
        texts.score = format_numbers(static_cast<double>(board.own_score));
    }
    texts.prize = board.own_prize;
    return texts;
}

std::optional<WebRankingRow> read_web_ranking(std::string_view record) {
    WebRankingRow row;
    const auto rank = parse_int32(GetDataValue(record, "r:"));
    const auto prize = parse_int32(GetDataValue(record, "p:"));
    // Rank, prize and score must all parse, while the name is taken without a check. The view is
    // used up within this expression, so it does not outlive the text it points to.
    if (!rank || !prize || !read_whole(std::string_view(GetDataValue(record, "g:")), row.score)) {
        return std::nullopt;
    }
    row.rank = *rank;
    row.prize = *prize;
    row.name = platform::text::url_decode(GetDataValue(record, "n:"));
    return row;
}

bool is_own_web_row(const WebRankingRow& row, std::string_view display_name) {
    // `row.name` must already be decoded, as read_web_ranking() leaves it; decoding it again would
    // alter a name that contains a literal "%".
    return platform::text::url_decode(display_name) == row.name;
}

std::string winners_count_text(std::int32_t winners) {
    return std::to_string(winners) + "\nplayers";
}

std::string qualification_text(std::int32_t ads_this_week) {
    // Both 30s are written into the text, so a change to kQualifyingAdverts has to be repeated
    // here.
    return "To qualify for a ranked prize complete 30 adverts \n\n" +
           std::to_string(ads_this_week) + "/30 adverts completed";
}

std::string review_text(double prize) {
    // Three decimals whatever the size, unlike the list column: a prize of 12.5 reads "12.500"
    // here.
    return "Congrats you won " + platform::text::format_fixed(prize, 3) +
           " Enj in last weeks competition. \r\n\r\nYour Enj has been added to your "
           "account.\r\n\r\nEnjoying Delvora? Leave us a review & share your thoughts.";
}

}  // namespace game

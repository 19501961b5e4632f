#pragma once

// The texts of the weekly rankings as pure functions of the boards the server sends and of the
// player's record, so that every rule tests without a scene. The rankings controller writes what
// these return.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// One row of a ranking list.
struct RankingInfo {
    std::string rank;
    std::string name;
    std::string score;
    std::string prize;
    std::string prize2;
    std::string prize3;
    friend bool operator==(const RankingInfo&, const RankingInfo&) = default;
};

// Names on the boards are cut to this many characters.
inline constexpr std::size_t kShownNameLength = 15;
// Adverts a player completes in a week to qualify for a prize.
inline constexpr std::int32_t kQualifyingAdverts = 30;

// A display name as the server sends it (URL-encoded), decoded and cut to its first 15
// characters; the cut never falls inside a character of several bytes.
[[nodiscard]] std::string shown_name(std::string_view encoded_name);
// A decoded name cut the same way.
[[nodiscard]] std::string cut_name(std::string name);

// This week's prize column: the prize rounded down to 1 decimal from 10 ENJ up, to 3 below 0.01
// and to 2 in between, trailing zeros dropped ("12.3", "0.05", "0.008", "10"). The digits are cut
// from the shortest decimal text that reads back as the same double, so 0.53 reads "0.53": the
// amount the player was told, not its binary neighbour below.
[[nodiscard]] std::string live_prize_text(double prize);
// Last week's prize column, rounded by the number format: "N0" from 10 up ("1,234"), "F3" below
// 0.01 ("0.005"), "F2" in between ("0.50").
[[nodiscard]] std::string previous_prize_text(double prize);
// The second and third prize columns of the row with 0-based index i: 700 − 7i for the first 100
// rows, "1" for the first 200; empty further down.
[[nodiscard]] std::string second_prize_text(std::size_t index);
[[nodiscard]] std::string third_prize_text(std::size_t index);

// This week's board drawn from the RANKINGS reply: entries "name#score" with the prize of the
// same index. An entry that does not read (no "#", a score that is not a whole number) adds no
// row, and the ranks of later rows still follow the entry index. An entry without a prize (the
// server sent fewer prizes than entries) shows an empty prize.
struct LiveBoard {
    std::vector<RankingInfo> rows;
    std::int32_t own_rank = 0;  // 0: the player is not on the board
    std::int64_t own_score = 0;
    std::string own_prize;
};
// `display_name` is the player's name as the server sends it; the player's own entry is the last
// one whose name, as sent, equals it.
[[nodiscard]] LiveBoard read_live_board(const std::vector<std::string>& entries,
                                        const std::vector<double>& prizes,
                                        std::string_view display_name);
// Refills `board` in place (its rows keep their storage across boards of the same size).
void read_live_board_into(LiveBoard& board, const std::vector<std::string>& entries,
                          const std::vector<double>& prizes, std::string_view display_name);

// Last week's board from the PREVIOUS_RANKINGS reply: entries "rank#name#score#prize". An entry
// that does not read adds no row.
void read_previous_board_into(std::vector<RankingInfo>& rows,
                              const std::vector<std::string>& entries);

// The player's own row under this week's board.
struct OwnRowTexts {
    std::string name;                  // "text_myname"
    std::string rank;                  // "text_myrank": the rank, "Watch N ads" or "?"
    std::optional<std::string> score;  // "text_myscore"; left as it was when not on the board
    std::string prize;                 // "text_myprize"
};
[[nodiscard]] OwnRowTexts own_row_texts(const LiveBoard& board, std::string_view display_name,
                                        std::int32_t ads_this_week);

// One record of the web rankings list: "r:<rank>|g:<gems>|n:<URL-encoded name>|p:<prize>".
struct WebRankingRow {
    std::int32_t rank = 0;
    std::int64_t score = 0;
    std::string name;  // decoded
    std::int32_t prize = 0;
};
// nullopt when a value is missing or not a whole number of its size.
[[nodiscard]] std::optional<WebRankingRow> read_web_ranking(std::string_view record);
// Whether a web list row is the player's: the decoded display name equals the row's decoded name.
[[nodiscard]] bool is_own_web_row(const WebRankingRow& row, std::string_view display_name);

// "winners_count": the number of winners over "players".
[[nodiscard]] std::string winners_count_text(std::int32_t winners);
// The qualification panel's text for a player who has not yet completed the adverts.
[[nodiscard]] std::string qualification_text(std::int32_t ads_this_week);
// The previous winner's panel text for a prize won last week.
[[nodiscard]] std::string review_text(double prize);

}  // namespace game

/*
 * Cuts the reply at each ';' in one pass, turns the readable records into display rows, and adds
 * up the pool and the player's own standing from those same rows. Numbers are formatted here, so
 * the list only has to show strings.
 */
#include "game/screens/main/WebRankingBoard.h"

#include "game/screens/main/NumberFormats.h"
#include "platform/text/NumberFormat.h"

namespace game {

WebBoardSummary read_web_board_into(std::vector<RankingInfo>& rows, std::string_view reply,
                                    std::string_view display_name, std::size_t max_rows) {
    WebBoardSummary summary;
    rows.clear();
    // Walked record by record: the reply is never cut into a list of its own.
    std::size_t at = 0;
    while (at <= reply.size()) {
        // With no ';' left, find gives npos and min makes it the reply's end, so `at` becomes size
        // + 1 and the loop stops. For "a;b" the records start at 0 and 2, then `at` is 4.
        const std::size_t end = std::min(reply.find(';', at), reply.size());
        const std::string_view record = reply.substr(at, end - at);
        at = end + 1;
        if (rows.size() == max_rows) {
            // An empty piece, such as the one after a closing ';', is not counted as dropped.
            summary.dropped_records += record.empty() ? 0 : 1;
            continue;
        }
        const auto row = read_web_ranking(record);
        if (!row) {
            continue;
        }
        RankingInfo info;
        info.rank = std::to_string(row->rank);
        info.name = cut_name(row->name);
        info.score = format_numbers_always_2_decimals(static_cast<double>(row->score));
        info.prize = platform::text::format_n0(static_cast<double>(row->prize));
        if (is_own_web_row(*row, display_name)) {
            summary.own_rank = row->rank;
            summary.own_score = row->score;
            summary.own_prize = info.prize;
        }
        summary.pool += row->prize;
        rows.push_back(std::move(info));
    }
    return summary;
}

}  // namespace game

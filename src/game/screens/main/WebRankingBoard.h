#pragma once

// The web service's rankings list ("r:<rank>|g:<gems>|n:<name>|p:<prize>" records separated by
// ";") read into the rows of the recycling list that shows the live board, so a list of any
// length costs one scene object per visible row.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/screens/main/RankingTexts.h"

namespace game {

struct WebBoardSummary {
    std::int64_t pool = 0;      // the prizes of the kept rows added up
    std::int32_t own_rank = 0;  // 0: the player is not on the kept rows
    std::int64_t own_score = 0;
    std::string own_prize;
    std::size_t dropped_records = 0;  // records past `max_rows`, read no further
};

// Replaces `rows` with at most `max_rows` rows of the reply; a record that does not read adds no
// row. The player's row is the last kept one whose decoded name is `display_name` decoded.
WebBoardSummary read_web_board_into(std::vector<RankingInfo>& rows, std::string_view reply,
                                    std::string_view display_name, std::size_t max_rows);

}  // namespace game

#pragma once

// The weekly rankings: this week's board with the player's own row, the qualification and
// previous-winner panels, last week's board, and the web rankings list. The texts come from
// RankingTexts; this controller holds the boards' rows (the recycling lists' data sources borrow
// them), fetches, writes and shows them.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/screens/main/MainScreenHost.h"
#include "game/screens/main/RankingTexts.h"
#include "platform/engine/Routine.h"

namespace platform {
class GameObject;
}

namespace game {

class Rankings {
  public:
    // Registers the web rankings list in the screen's web-call table.
    explicit Rankings(MainScreenHost& host);
    Rankings(const Rankings&) = delete;
    Rankings& operator=(const Rankings&) = delete;

    // The names of the two list objects (the layout's "rankings_scroll" and
    // "previous_rankings_scroll" fields), and their look-up once the scene is there.
    void configure(const nlohmann::json& fields);
    void resolve();

    // The operations the layout's buttons name, and "fetchRankings" (the web list, which the
    // driver can start).
    [[nodiscard]] ScreenOperations operations();

    void showRankings();
    void showPreviousRankings();
    void closePreviousRankings();
    void showRankingsInfo();
    void closeRankingsInfo();
    void closePreviousWinner();
    void rankingsFetched();          // this week's board has arrived
    void previousRankingsFetched();  // last week's board has arrived

    // The board must be fetched again before it is next shown (the update request says so).
    void mark_stale() { board_stale_ = true; }
    [[nodiscard]] bool board_stale() const { return board_stale_; }
    // Deactivates both lists (the screen's panels are being switched).
    void hide_lists();

    // This week's rows (bound by rankings_scroll; the web list is shown there too) and last
    // week's (bound by previous_rankings_scroll).
    [[nodiscard]] const std::vector<RankingInfo>& live_rows() const { return rankingList; }
    [[nodiscard]] const std::vector<RankingInfo>& previous_rows() const { return oldRankingList; }
    [[nodiscard]] platform::GameObject* live_list() const { return rankings_scroll; }
    [[nodiscard]] platform::GameObject* previous_list() const { return previous_rankings_scroll; }

  private:
    platform::Routine fetchRankings();
    void show_web_rankings(const std::string& reply);
    // Shows a ranking list again after its rows were refilled: active, rows re-read, at the top.
    void reopen_ranking_list(platform::GameObject* list);

    MainScreenHost& host_;
    std::string live_list_name_ = "rankings_scroll";
    std::string previous_list_name_ = "previous_rankings_scroll";
    platform::GameObject* rankings_scroll = nullptr;
    platform::GameObject* previous_rankings_scroll = nullptr;
    bool board_stale_ = true;
    std::vector<RankingInfo> rankingList;
    std::vector<RankingInfo> oldRankingList;
    LiveBoard live_board_;  // this week's board as last read, with the player's own entry
};

}  // namespace game

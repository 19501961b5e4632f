// The weekly rankings: this week's board with the player's own row, the qualification and
// previous-winner panels, and last week's board. The texts come from RankingTexts; this file
// fetches, writes and shows them.
#include <algorithm>
#include <string>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/NumberFormats.h"
#include "game/screens/main/WebRankingBoard.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RecyclingList.h"
#include "platform/http/WebClient.h"
#include "platform/text/NumberFormat.h"

namespace game {

namespace {

constexpr std::string_view kRankingsPanel = "Canvas_Rankings";
constexpr std::string_view kPreviousRankingsPanel = "Canvas_PreviousRankings";
constexpr std::string_view kRankingsInfoPanel = "Canvas_rankings_info_panel";
constexpr std::string_view kPreviousWinnerPanel = "Canvas_previous_winner";

// Writes a text or shows a panel of the rankings; false for a missing one (which the look-up has
// logged), and the redraw ends there.
class Redraw {
  public:
    explicit Redraw(const platform::Engine& engine) : engine_(engine) {}
    bool text(std::string_view name, std::string value) {
        return set_text(engine_, name, std::move(value));
    }
    bool panel(std::string_view name, bool shown) { return set_panel_shown(engine_, name, shown); }

  private:
    const platform::Engine& engine_;
};

}  // namespace

void MainMenu::register_ranking_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"showRankings", &MainMenu::showRankings},
        {"showPreviousRankings", &MainMenu::showPreviousRankings},
        {"closePreviousRankings", &MainMenu::closePreviousRankings},
        {"showRankingsInfo", &MainMenu::showRankingsInfo},
        {"closeRankingsInfo", &MainMenu::closeRankingsInfo},
        {"closePreviousWinner", &MainMenu::closePreviousWinner},
    };
    add_operations(operations);
    // The web rankings list: nothing in the layout starts it; the driver can, and a failed
    // call starts it again by name.
    web_.add("fetchRankings", [this] { return fetchRankings(); });
    add_operation("fetchRankings", [this] { (void)web_.start("fetchRankings"); });
}

void MainMenu::showRankings() {
    if (leaderboard) {
        leaderboard = false;
        if (auto* net = network()) {
            net->fetch_rankings();  // the loop calls rankingsFetched() when the board is stored
        }
        return;
    }
    hideAll();
    rankingsFetched();
}

void MainMenu::showPreviousRankings() {
    if (library != nullptr && !library->previousleaderBoard.empty()) {
        // The held board. The list is opened with its panel: after hideAll() it would be an
        // empty panel otherwise.
        set_panel_shown(engine(), kPreviousRankingsPanel, true);
        reopen_ranking_list(previous_rankings_scroll);
        return;
    }
    showLoading();
    if (auto* net = network()) {
        net->fetch_previous_rankings();
    }
}

void MainMenu::closePreviousRankings() {
    set_panel_shown(engine(), kPreviousRankingsPanel, false);
}

void MainMenu::showRankingsInfo() {
    set_panel_shown(engine(), kRankingsInfoPanel, true);
}

void MainMenu::closeRankingsInfo() {
    set_panel_shown(engine(), kRankingsInfoPanel, false);
}

void MainMenu::closePreviousWinner() {
    set_panel_shown(engine(), kPreviousWinnerPanel, false);
}

void MainMenu::rankingsFetched() {
    if (library == nullptr) {
        return;
    }
    Redraw redraw(engine());
    library->total_winners = library->winner_count;
    if (!redraw.text("winners_count", winners_count_text(library->total_winners)) ||
        !redraw.text("ranked_pool", platform::text::format_n0(library->prizepool))) {
        return;
    }
    showTimeCountdown();
    countdown_prize_time_elapsed = static_cast<float>(time().time());
    library->countdown_prize_timer = true;

    // The rows of the last board are refilled in place, then handed to the list.
    std::swap(live_board_.rows, rankingList);
    read_live_board_into(live_board_, library->leaderBoard, library->leaderPrizes,
                         Data::player.DisplayName);
    std::swap(live_board_.rows, rankingList);

    const Player& player = Data::player;
    const auto own = own_row_texts(live_board_, player.DisplayName, player.ads_this_week);
    if (!redraw.text("text_myname", own.name) || !redraw.text("text_myrank", own.rank) ||
        (own.score && !redraw.text("text_myscore", *own.score)) ||
        !redraw.text("text_myprize", own.prize)) {
        return;
    }
    hideAll();
    if (player.ads_this_week < kQualifyingAdverts) {
        if (!redraw.text("rankings_info_text", qualification_text(player.ads_this_week)) ||
            !redraw.panel(kRankingsInfoPanel, true)) {
            return;
        }
        if (player.prize > 0 && (!redraw.text("review_text", review_text(player.prize)) ||
                                 !redraw.panel(kPreviousWinnerPanel, true))) {
            return;
        }
    }
    if (redraw.panel(kRankingsPanel, true)) {
        reopen_ranking_list(rankings_scroll);
    }
}

void MainMenu::previousRankingsFetched() {
    if (library == nullptr) {
        return;
    }
    read_previous_board_into(oldRankingList, library->previousleaderBoard);
    // An empty board says so instead of showing an empty list.
    (void)set_panel_shown(engine(), "PreviousRankings_empty", oldRankingList.empty());
    if (Redraw(engine()).panel(kPreviousRankingsPanel, true)) {
        reopen_ranking_list(previous_rankings_scroll);
    }
    // The list's data source hides the overlay only when it is first activated; a board asked
    // for again (the first one was empty) must not leave the overlay over the screen.
    hideLoading();
}

platform::Routine MainMenu::fetchRankings() {
    auto* client = web_.client();
    if (client == nullptr || library == nullptr) {
        co_return;
    }
    url = web_.script_url("zelra_rankings.php");
    const auto reply = co_await client->get(url);
    if (reply.connection_error()) {
        checkConnection("fetchRankings");
    } else {
        show_web_rankings(reply.body);
    }
    hideAll();
    set_panel_shown(engine(), kRankingsPanel, true);
    reopen_ranking_list(rankings_scroll);
    hideLoading();
    co_await platform::NextFrame{};
}

void MainMenu::show_web_rankings(const std::string& reply) {
    showTimeCountdown();
    Player& player = Data::player;
    player.audio_bonus = std::min(player.audio_bonus, Data::max_bonus);
    countdown_prize_time_elapsed = static_cast<float>(time().time());
    library->countdown_prize_timer = true;

    // The rows go to the recycling list of the live board (reopened with its panel), which makes
    // a scene object only per visible row; the reply itself is never logged, only its size.
    const WebBoardSummary board =
        read_web_board_into(rankingList, reply, player.DisplayName, Library::kMaxBoardRows);
    GameLog::LogMessage("web rankings: " + std::to_string(rankingList.size()) + " rows of " +
                        std::to_string(reply.size()) + " bytes" +
                        (board.dropped_records > 0
                             ? ", " + std::to_string(board.dropped_records) + " more dropped"
                             : std::string{}));
    Redraw redraw(engine());
    if (!redraw.text("ranked_pool", platform::text::format_n0(static_cast<double>(board.pool))) ||
        !redraw.text("winners_count", "50\nwinners") ||
        !redraw.text("text_myname", shown_name(player.DisplayName))) {
        return;
    }
    const bool ranked = board.own_rank >= 1;
    if (!redraw.text("text_myrank", ranked ? std::to_string(board.own_rank) : std::string{}) ||
        !redraw.text("text_myscore", ranked ? format_numbers(static_cast<double>(board.own_score))
                                            : format_numbers_always_2_decimals(player.gems)) ||
        !redraw.panel("Canvas_rankings_info", !ranked)) {
        return;
    }
    (void)(redraw.text("text_myprize", board.own_prize) && redraw.text("rankings_info_text", "") &&
           redraw.text("rankings_info_text_extra", ""));
}

void MainMenu::reopen_ranking_list(platform::GameObject* list) {
    if (list == nullptr) {
        report_missing("scroll list", "of the rankings");
        return;
    }
    list->set_active(true);  // binds its data source the first time
    if (auto* view = list->get_component<platform::RecyclableScrollRect>()) {
        view->reload_data();
        view->scroll_to_row(0);
    }
}

}  // namespace game

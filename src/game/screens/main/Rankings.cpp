#include "game/screens/main/Rankings.h"

#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebCalls.h"
#include "game/screens/main/NumberFormats.h"
#include "game/screens/main/WebRankingBoard.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RecyclingList.h"
#include "platform/text/NumberFormat.h"

namespace game {

namespace {

constexpr std::string_view kRankingsPanel = "Canvas_Rankings";
constexpr std::string_view kPreviousRankingsPanel = "Canvas_PreviousRankings";
constexpr std::string_view kRankingsInfoPanel = "Canvas_rankings_info_panel";
constexpr std::string_view kPreviousWinnerPanel = "Canvas_previous_winner";
constexpr std::string_view kWebListRoutine = "fetchRankings";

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

Rankings::Rankings(MainScreenHost& host) : host_(host) {
    // The web rankings list: nothing in the layout starts it; the driver can, and a failed
    // call starts it again by name.
    host_.web().add(std::string(kWebListRoutine), [this] { return fetchRankings(); });
}

void Rankings::configure(const nlohmann::json& fields) {
    auto name = [&fields](const char* key, std::string& target) {
        if (auto it = fields.find(key); it != fields.end() && it->is_string()) {
            target = it->get<std::string>();
        }
    };
    name("rankings_scroll", live_list_name_);
    name("previous_rankings_scroll", previous_list_name_);
}

void Rankings::resolve() {
    const platform::Engine& engine = host_.behaviour().engine();
    auto find = [&engine](const std::string& name) -> platform::GameObject* {
        return name.empty() ? nullptr : find_object(engine, name);
    };
    rankings_scroll = find(live_list_name_);
    previous_rankings_scroll = find(previous_list_name_);
}

ScreenOperations Rankings::operations() {
    return {
        {"showRankings", [this] { showRankings(); }},
        {"showPreviousRankings", [this] { showPreviousRankings(); }},
        {"closePreviousRankings", [this] { closePreviousRankings(); }},
        {"showRankingsInfo", [this] { showRankingsInfo(); }},
        {"closeRankingsInfo", [this] { closeRankingsInfo(); }},
        {"closePreviousWinner", [this] { closePreviousWinner(); }},
        {std::string(kWebListRoutine), [this] { (void)host_.web().start(kWebListRoutine); }},
    };
}

void Rankings::hide_lists() {
    for (platform::GameObject* list : {rankings_scroll, previous_rankings_scroll}) {
        if (list != nullptr) {
            list->set_active(false);
        }
    }
}

void Rankings::showRankings() {
    if (board_stale_) {
        board_stale_ = false;
        if (auto* net = host_.network()) {
            net->fetch_rankings();  // the loop calls rankingsFetched() when the board is stored
        }
        return;
    }
    host_.hideAll();
    rankingsFetched();
}

void Rankings::showPreviousRankings() {
    const Library* library = host_.library();
    if (library != nullptr && !library->previousleaderBoard.empty()) {
        // The held board. The list is opened with its panel: after hideAll() it would be an
        // empty panel otherwise.
        set_panel_shown(host_.behaviour().engine(), kPreviousRankingsPanel, true);
        reopen_ranking_list(previous_rankings_scroll);
        return;
    }
    host_.showLoading();
    if (auto* net = host_.network()) {
        net->fetch_previous_rankings();
    }
}

void Rankings::closePreviousRankings() {
    set_panel_shown(host_.behaviour().engine(), kPreviousRankingsPanel, false);
}

void Rankings::showRankingsInfo() {
    set_panel_shown(host_.behaviour().engine(), kRankingsInfoPanel, true);
}

void Rankings::closeRankingsInfo() {
    set_panel_shown(host_.behaviour().engine(), kRankingsInfoPanel, false);
}

void Rankings::closePreviousWinner() {
    set_panel_shown(host_.behaviour().engine(), kPreviousWinnerPanel, false);
}

void Rankings::rankingsFetched() {
    Library* library = host_.library();
    if (library == nullptr) {
        return;
    }
    Redraw redraw(host_.behaviour().engine());
    library->total_winners = library->winner_count;
    if (!redraw.text("winners_count", winners_count_text(library->total_winners)) ||
        !redraw.text("ranked_pool", platform::text::format_n0(library->prizepool))) {
        return;
    }
    host_.restart_season_countdown();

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
    host_.hideAll();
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

void Rankings::previousRankingsFetched() {
    const Library* library = host_.library();
    if (library == nullptr) {
        return;
    }
    read_previous_board_into(oldRankingList, library->previousleaderBoard);
    const platform::Engine& engine = host_.behaviour().engine();
    // An empty board says so instead of showing an empty list.
    (void)set_panel_shown(engine, "PreviousRankings_empty", oldRankingList.empty());
    if (Redraw(engine).panel(kPreviousRankingsPanel, true)) {
        reopen_ranking_list(previous_rankings_scroll);
    }
    // The list's data source hides the overlay only when it is first activated; a board asked
    // for again (the first one was empty) must not leave the overlay over the screen.
    host_.hideLoading();
}

platform::Routine Rankings::fetchRankings() {
    if (host_.library() == nullptr) {
        co_return;
    }
    // The reply is logged by its size only.
    auto call =
        host_.web()
            .get(std::string(kWebListRoutine), "zelra_rankings.php", Resend::WhenDisconnected)
            .unlogged();
    const WebResult result = co_await call;
    if (result.status == WebResult::Status::NoClient) {
        co_return;
    }
    if (!result.reply.connection_error()) {
        show_web_rankings(result.reply.body);
    }
    host_.hideAll();
    set_panel_shown(host_.behaviour().engine(), kRankingsPanel, true);
    reopen_ranking_list(rankings_scroll);
    host_.hideLoading();
    co_await platform::NextFrame{};
}

void Rankings::show_web_rankings(const std::string& reply) {
    Player& player = Data::player;
    player.audio_bonus = std::min(player.audio_bonus, Data::max_bonus);
    host_.restart_season_countdown();

    // The rows go to the recycling list of the live board (reopened with its panel), which makes
    // a scene object only per visible row; the reply itself is never logged, only its size.
    const WebBoardSummary board =
        read_web_board_into(rankingList, reply, player.DisplayName, Library::kMaxBoardRows);
    GameLog::LogMessage("web rankings: " + std::to_string(rankingList.size()) + " rows of " +
                        std::to_string(reply.size()) + " bytes" +
                        (board.dropped_records > 0
                             ? ", " + std::to_string(board.dropped_records) + " more dropped"
                             : std::string{}));
    Redraw redraw(host_.behaviour().engine());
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

void Rankings::reopen_ranking_list(platform::GameObject* list) {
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

// One fixed step plus one frame of the main screen's controller: with nothing due, and with every
// duty due and every blackboard flag raised.
#include <benchmark/benchmark.h>

#include "MainScreenWorld.h"
#include "game/models/Library.h"
#include "game/screens/main/MainMenu.h"

namespace {

struct MainScreen : bench::MainScreenWorld {
    void step() {
        menu->fixed_update();
        menu->update();
    }
};

void BM_MainMenuIdle(benchmark::State& state) {
    MainScreen screen;
    // Every stamp now: nothing is due until the clock moves, and it does not move here.
    const auto now = screen.clock.utc_now();
    game::MainMenu::LoopStamps stamps = screen.menu->stamps();
    stamps.one_second = stamps.three_seconds = stamps.ten_seconds = now;
    stamps.fetch_update = stamps.one_hour = now;
    screen.menu->set_stamps(stamps);
    for (auto _ : state) {
        screen.step();
    }
}
BENCHMARK(BM_MainMenuIdle)->Unit(benchmark::kNanosecond);

void BM_MainMenuEverythingDue(benchmark::State& state) {
    MainScreen screen;
    game::Library& board = *screen.library;
    for (auto _ : state) {
        game::MainMenu::LoopStamps stamps = screen.menu->stamps();
        stamps.one_second = stamps.three_seconds = stamps.ten_seconds = game::kZeroInstant;
        stamps.countdown_prize_time_elapsed = 0;
        screen.menu->set_stamps(stamps);
        board.enj_balance_received = board.update_received = board.characters_updated = true;
        board.axe_updated = board.video_finished = board.leaderBoardArrived = true;
        board.previousLeaderBoardArrived = board.account_delete = true;
        board.countdown_prize_timer = true;
        board.nft_winner = "essence";
        screen.step();
    }
}
BENCHMARK(BM_MainMenuEverythingDue)->Unit(benchmark::kNanosecond);

}  // namespace

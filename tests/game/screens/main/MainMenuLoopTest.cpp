#include <chrono>

#include "MainScreenFixture.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/Rankings.h"
#include "game/screens/main/Wallet.h"

namespace game::testing {
namespace {

using namespace std::chrono_literals;

class MainLoop : public MainScreenTest {
  protected:
    // The instant `offset` after the test's start (10:00:00.000 UTC).
    static platform::UtcTime at(platform::Ticks offset) { return test_start() + offset; }
    // One of the loop's stamps set, the others as they are.
    template <class T>
    void stamp(T MainMenu::LoopStamps::*field, T value) {
        auto stamps = menu_->stamps();
        stamps.*field = value;
        menu_->set_stamps(stamps);
    }
    // The wallet's three guards set by their presses: the address request (which finds no web
    // client here), a withdrawal below 1 ENJ (the guard without a request) and the withdraw
    // panel's balance request.
    void hold_wallet_guards() {
        Data::player.enj_balance = 0;
        menu_->wallet().show_deposit();
        menu_->wallet().action_withdraw();
        menu_->wallet().show_withdrawal();
    }
};

// The stamps start at the zero instant, so the first runs follow the UTC seconds value of the
// clock.
TEST_F(MainLoop, FirstRunsFollowTheSecondsValueOfTheClock) {
    struct Step {
        platform::Ticks at;
        bool purchase_guard_released;  // one-second duty
        int pings;                     // keep-alive, within the one-second duty
        bool wallet_guards_released;   // ten-second duty
    };
    const Step steps[] = {
        {500ms, false, 0, false}, {1s, true, 0, false}, {2s, true, 0, false}, {4s, true, 0, false},
        {5s, true, 1, false},     {9s, true, 1, false}, {10s, true, 2, true},
    };
    ASSERT_EQ(link_->count(Tag::SET_NAME), 1);  // the first snapshot was asked for at start
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        library_->updating_on_server = true;
        hold_wallet_guards();
        frame_at(at(step.at));
        EXPECT_EQ(!library_->updating_on_server, step.purchase_guard_released);
        EXPECT_EQ(link_->count(Tag::PING_SERVER), step.pings);
        EXPECT_EQ(!menu_->wallet().address_guard().held(), step.wallet_guards_released);
        EXPECT_EQ(!menu_->wallet().money_guard_held(), step.wallet_guards_released);
        EXPECT_EQ(!menu_->wallet().withdraw_guard_held(), step.wallet_guards_released);
    }
}

// Only the seconds part counts: 60 to 60.99 s is a part of 0.
TEST_F(MainLoop, SixtySecondsAreNotASecond) {
    stamp(&MainMenu::LoopStamps::one_second, at(10s));
    const std::pair<platform::Ticks, bool> steps[] = {
        {70s, false}, {70s + 990ms, false}, {71s, true}};
    for (const auto& [offset, runs] : steps) {
        SCOPED_TRACE(offset.count());
        library_->updating_on_server = true;
        frame_at(at(offset));
        EXPECT_EQ(!library_->updating_on_server, runs);
        EXPECT_EQ(menu_->stamps().one_second, runs ? at(offset) : at(10s));
    }
}

// A ten-second duty that has waited 60 to 69 s runs at 70 s.
TEST_F(MainLoop, TenSecondDutyAfterAMinuteWaitsUntilSeventySeconds) {
    stamp(&MainMenu::LoopStamps::ten_seconds, at(20s));
    for (platform::Ticks offset :
         {platform::Ticks{80s}, platform::Ticks{85s}, platform::Ticks{89900ms}}) {
        SCOPED_TRACE(offset.count());
        hold_wallet_guards();
        frame_at(at(offset));
        EXPECT_TRUE(menu_->wallet().withdraw_guard_held());
    }
    frame_at(at(90s));
    EXPECT_FALSE(menu_->wallet().withdraw_guard_held());
    EXPECT_EQ(menu_->stamps().ten_seconds, at(90s));
}

// The update request waits for the first snapshot, then follows the minutes part of its stamp.
TEST_F(MainLoop, UpdateRequestFollowsTheMinutesPartAfterTheFirstSnapshot) {
    frame_at(at(2min));
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 0) << "no update before the first snapshot";

    library_->initial_data = true;
    frame_at(at(3min));                // the first snapshot is shown: fetch_update = 3 min
    menu_->rankings().showRankings();  // asks for the board: the next show redraws it
    ASSERT_FALSE(menu_->rankings().board_stale());
    frame_at(at(3min + 59s));
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 0);
    frame_at(at(4min));
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 1);
    EXPECT_TRUE(menu_->rankings().board_stale());
    EXPECT_EQ(menu_->stamps().fetch_update, at(4min));

    // Waited 60 to 61 minutes: the minutes part is 0 again.
    frame_at(at(64min + 30s));
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 1);
    frame_at(at(65min));
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 2);
}

// A boost that started 24 h 0 min to 24 h 59 min ago has an hours part of 0.
TEST_F(MainLoop, VideoBoostEndsByTheHoursPart) {
    stamp(&MainMenu::LoopStamps::one_hour, at(0s));
    Data::player.video_active = 1;
    const std::pair<platform::Ticks, int> steps[] = {
        {59min, 1}, {24h + 30min, 1}, {24h + 59min + 59s, 1}, {25h, 0}};
    for (const auto& [offset, active] : steps) {
        SCOPED_TRACE(offset.count());
        frame_at(at(offset));
        EXPECT_EQ(Data::player.video_active, active);
    }
    // A VIDEO message ends it too (the flag is consumed either way).
    library_->video_finished = true;
    frame();
    EXPECT_FALSE(library_->video_finished);
}

// With the clock set back before the stamps nothing keyed to them runs until it has passed them.
TEST_F(MainLoop, ClockSetBackHoldsEveryDuty) {
    first_snapshot();
    frame_at(at(10s));  // every stamp at 10 s
    stamp(&MainMenu::LoopStamps::fetch_update, at(10s));
    const int pings = link_->count(Tag::PING_SERVER);
    for (platform::Ticks offset : {platform::Ticks{-3min}, platform::Ticks{0s}, platform::Ticks{9s},
                                   platform::Ticks{10s + 900ms}}) {
        SCOPED_TRACE(offset.count());
        library_->updating_on_server = true;
        hold_wallet_guards();
        frame_at(at(offset));
        EXPECT_TRUE(library_->updating_on_server);
        EXPECT_TRUE(menu_->wallet().address_guard().held());
    }
    EXPECT_EQ(link_->count(Tag::PING_SERVER), pings);
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 0);
    frame_at(at(11s));
    EXPECT_FALSE(library_->updating_on_server);
}

// The warning panel shows once per run of the application; the log line at every ten-second duty.
TEST_F(MainLoop, NoPingPanelOncePerProcessWhileTheLogLineRepeats) {
    LogCapture log;
    Data::ping_time = at(0s);
    frame_at(at(4min + 50s));
    EXPECT_FALSE(shown("Canvas_Disconnected")) << "four minutes is not five";
    frame_at(at(5min));
    EXPECT_TRUE(shown("Canvas_Disconnected"));
    EXPECT_TRUE(Data::been_warned_disconnected);

    menu_->invoke("close_been_warned_disconnected");
    EXPECT_FALSE(shown("Canvas_Disconnected"));
    Data::ping_time = at(5min);  // a reply came; then pings stop again
    frame_at(at(10min + 10s));
    frame_at(at(10min + 20s));
    EXPECT_FALSE(shown("Canvas_Disconnected"));
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("disconnected no ping for over 3 min"), 3);
    }
}

// The one-second duty counts the counter down to 0, writes it out and shows a loaded video's
// marker; without the counter's text the rest of the duty still runs.
TEST_F(MainLoop, OneSecondDutyCounterAndVideoMarker) {
    platform::GameObject* mark = menu_->ad_loaded_status();
    ASSERT_NE(mark, nullptr);
    ASSERT_FALSE(mark->active_self());
    auto stamps = menu_->stamps();
    stamps.click_countdown_timer = 2;
    menu_->set_stamps(stamps);
    const std::pair<platform::Ticks, const char*> steps[] = {{1s, "1"}, {2s, "0"}, {3s, "0"}};
    for (const auto& [offset, progress] : steps) {
        SCOPED_TRACE(progress);
        frame_at(at(offset));
        EXPECT_EQ(text("progress"), progress);
    }
    EXPECT_EQ(menu_->stamps().click_countdown_timer, 0);
    EXPECT_FALSE(mark->active_self()) << "no video is ready yet";

    engine_.find("progress")->set_name("renamed");
    library_->updating_on_server = true;
    menu_->show_video_ready(true);
    mark->set_active(false);  // say a panel switch hid it: the duty shows it again
    ASSERT_TRUE(menu_->video_mark_pending());
    frame_at(at(4s));
    EXPECT_FALSE(menu_->video_mark_pending());
    EXPECT_TRUE(mark->active_self());
    EXPECT_FALSE(library_->updating_on_server);
    EXPECT_EQ(menu_->stamps().one_second, at(4s));
}

// Every flag the loop polls is cleared on the step that sees it, and the redraws it asks for run.
TEST_F(MainLoop, EachPolledFlagIsClearedAndItsRedrawRuns) {
    struct Flag {
        const char* name;
        bool Library::*raise;
        bool redraws_gems;
    };
    const Flag flags[] = {
        {"enj_balance_received", &Library::enj_balance_received, true},
        {"update_received", &Library::update_received, true},
        {"characters_updated", &Library::characters_updated, true},
        {"axe_updated", &Library::axe_updated, false},
        {"leaderBoardArrived", &Library::leaderBoardArrived, false},
        {"previousLeaderBoardArrived", &Library::previousLeaderBoardArrived, false},
        {"video_finished", &Library::video_finished, false},
        {"initial_data", &Library::initial_data, true},
    };
    Data::player.enj_balance = 1.5;
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        set_text(engine_, "zyr_balance", "");
        library_->*flag.raise = true;
        frame();
        EXPECT_FALSE(library_->*flag.raise);
        EXPECT_EQ(text("zyr_balance"),
                  flag.redraws_gems ? "You have <color=#FFB800>1.500</color> ENJ" : "");
    }
    EXPECT_TRUE(menu_->initial_data_loaded());
    EXPECT_FALSE(shown("Canvas_loading"));

    library_->nft_winner = "essence";
    frame();
    EXPECT_EQ(library_->nft_winner, "");
}

// The deleted-account panel comes back on every step while the flag is set.
TEST_F(MainLoop, AccountDeletedPanelHeldWhileItsFlagIsSet) {
    library_->account_delete = true;
    frame();
    EXPECT_TRUE(shown("Canvas_AccountDeleted"));
    set_panel_shown(engine_, "Canvas_AccountDeleted", false);
    frame();
    EXPECT_TRUE(shown("Canvas_AccountDeleted"));
    EXPECT_TRUE(library_->account_delete);
}

// The countdown refreshes once per game second and catches up one step at a time after a stall.
TEST_F(MainLoop, SeasonCountdownTicksWhileItsTimerIsOn) {
    frame_at(at(1h + 59min + 59s));
    EXPECT_EQ(text("season_ends"), "") << "off until the rankings or a focus change start it";

    library_->countdown_prize_timer = true;
    const float game_time = static_cast<float>(engine_.time().fixed_time());
    stamp(&MainMenu::LoopStamps::countdown_prize_time_elapsed, game_time - 2.0f);  // 2 s behind
    const std::pair<platform::Ticks, const char*> steps[] = {
        {1h + 59min + 59s, "season ends  0:00:00:01"},  // Tuesday 11:59:59
        {2h, "season ends  7:00:00:00"},                // Tuesday 12:00:00
        {-22h, "season ends  1:00:00:00"},              // Monday 12:00:00
        {2h, "season ends  1:00:00:00"},                // caught up: no refresh this step
    };
    for (const auto& [offset, expected] : steps) {
        SCOPED_TRACE(expected);
        frame_at(at(offset));
        EXPECT_EQ(text("season_ends"), expected);
    }
    EXPECT_FLOAT_EQ(menu_->stamps().countdown_prize_time_elapsed, game_time + 1.0f);
}

// The focus change turns the countdown on, but only after the first snapshot.
TEST_F(MainLoop, FocusStartsTheCountdownAfterTheFirstSnapshot) {
    engine_.set_focus(true);
    frame_at(at(-22h));
    EXPECT_FALSE(library_->countdown_prize_timer);
    EXPECT_EQ(text("season_ends"), "");

    first_snapshot();
    engine_.set_focus(true);
    frame_at(at(-22h));  // Monday 12:00:00
    EXPECT_TRUE(library_->countdown_prize_timer);
    EXPECT_EQ(text("season_ends"), "season ends  1:00:00:00");
}

// Each way back to the title screen leaves the flag that tells the title screen why.
TEST_F(MainLoop, WaysBackToTheTitleScreen) {
    struct Way {
        const char* name;
        bool Library::*raise;
        bool Library::*reason;  // null: the title screen needs no reason
    };
    const Way ways[] = {
        {"inactivity", &Library::INACTIVITY_DISCONNECT, nullptr},
        {"version", &Library::versionMissmatch, &Library::versionMissmatchMain},
        {"device", &Library::device_error, &Library::device_error_main},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (engine_.scene_name() != "Main") {
            // Back in the game: the blackboard and the connection survived the trip.
            ASSERT_TRUE(engine_.load_scene_now("Main"));
            frame();
            ASSERT_EQ(Library::instance(engine_), library_);
        }
        library_->*way.raise = true;
        frame();
        EXPECT_FALSE(library_->*way.raise) << "cleared before leaving";
        if (way.reason != nullptr) {
            EXPECT_TRUE(library_->*way.reason);
            library_->*way.reason = false;
        }
        EXPECT_EQ(engine_.scene_name(), "Titlescreen");
    }
}

class RefusedConnection : public MainScreenTest {
  protected:
    void prepare(RecordingLink& link) override {
        link.link_state = platform::realtime::ConnectionState::Disconnected;
        link.connect_succeeds = false;
    }
};

TEST_F(RefusedConnection, GoesBackWithTheFailureAndSendsNothing) {
    EXPECT_EQ(link_->connect_calls, 1);
    EXPECT_TRUE(library_->failed_to_connect_to_server);
    EXPECT_TRUE(link_->sent.empty());
    EXPECT_EQ(engine_.scene_name(), "Titlescreen");
}

class ConnectAtStart : public MainScreenTest {
  protected:
    void prepare(RecordingLink& link) override {
        link.link_state = platform::realtime::ConnectionState::Disconnected;
    }
};

TEST_F(ConnectAtStart, ConnectsThenAsksForTheFirstSnapshot) {
    EXPECT_EQ(link_->connect_calls, 1);
    ASSERT_EQ(link_->sent.size(), 1u);
    EXPECT_EQ(link_->sent[0], Tag::SET_NAME);
    EXPECT_EQ(menu_->stamps().fetch_update, clock_.utc_now());
    EXPECT_EQ(menu_->stamps().one_hour, clock_.utc_now());
    EXPECT_FALSE(library_->failed_to_connect_to_server);
    EXPECT_EQ(engine_.scene_name(), "Main");
}

}  // namespace
}  // namespace game::testing

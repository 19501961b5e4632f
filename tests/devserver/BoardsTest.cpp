// The rankings boards as the server serves them: built at most once every few seconds and at
// once when the season changed, read without the lock every request shares, one frame shared by
// every player but for the player's own place; and what a request is charged by its size.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/realtime/BoardCache.h"
#include "devserver/realtime/Boards.h"
#include "devserver/realtime/CostBudget.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/OutFrame.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/realtime/StoredBoards.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "platform/realtime/Framing.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver::realtime {
namespace {

// Wednesday 2026-03-04 10:00 UTC: the season runs until Tuesday 2026-03-10 12:00.
constexpr std::int64_t kStartUnix = 1'772'618'400;
const auto kStart = from_unix_ticks(kStartUnix * 10'000'000);
constexpr std::int64_t kSeasonEnd = 1'773'144'000;

TEST(RequestCost, OneTokenUpToItsBytesThenOneForEachMore) {
    struct Case {
        std::size_t bytes;
        double tokens;
    };
    const Case cases[] = {
        {0, 1.0},
        {1, 1.0},
        {16'384, 1.0},  // exactly one token's bytes
        {16'385, 16'385.0 / 16'384.0},
        {32'768, 2.0},
        {1u << 20, 64.0},  // a board of a megabyte: sixty-four requests' worth
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(request_cost(c.bytes, 16'384), c.tokens) << c.bytes;
    }
}

TEST(CostBudget, AdmitsWhileItHoldsATokenAndADebtIsTheWait) {
    // 20 tokens a second, bursts of 60, as a realtime connection by default.
    CostBudget budget(20, 60, 0.0);
    struct Step {
        double at;
        bool admitted;
        double cost;  // spent when admitted
    };
    const Step steps[] = {
        {0.0, true, 59.0},    // one token left
        {0.0, true, 1.0},     // the last one
        {0.0, false, 0},      // empty
        {0.049, false, 0},    // 0.98 of a token
        {0.05, true, 64.0},   // a whole token: a board of a megabyte, 63 in debt
        {3.19, false, 0},     // the debt and one token come back at 20 a second...
        {3.25, true, 1.0},    // ...after 3.2 s
        {3.25, false, 0},     //
        {100.0, true, 60.0},  // never more than the burst however long it rested
        {100.0, false, 0},    //
    };
    for (const auto& step : steps) {
        EXPECT_EQ(budget.admits(step.at), step.admitted) << step.at;
        if (step.admitted) {
            budget.spend(step.cost);
        }
    }
    EXPECT_NEAR(budget.wait_seconds(), 1.0 / 20.0, 1e-9);
    EXPECT_FALSE(budget.full(100.0));
    EXPECT_TRUE(budget.full(103.0));
}

// A season source the test moves by hand; counts what it is asked.
struct FakeSeasons final : SeasonSource {
    SeasonMark season() override { return mark; }
    void close_due_season(platform::UtcTime) override {
        ++closed;
        mark = SeasonMark{mark.open_id + 1, mark.ends_at + 7 * 86'400};
    }
    SeasonMark mark{1, kSeasonEnd};
    int closed = 0;
};

TEST(BoardCache, BuildsAtMostOnceInFiveSecondsAndAtOnceForANewSeason) {
    platform::ManualClock clock(kStart);
    FakeSeasons seasons;
    int builds = 0;
    BoardCache<int> cache(seasons, clock, [&] { return ++builds; });
    struct Step {
        double advance;
        std::int64_t new_season;  // 0: the same season
        int board;                // which build is served
    };
    const Step steps[] = {
        {0.0, 0, 1},   // the first request builds
        {1.0, 0, 1},   //
        {3.99, 0, 1},  // 4.99 s after the build began
        {0.01, 0, 2},  // 5 s: built again
        {4.0, 0, 2},   //
        {0.0, 2, 3},   // the season ended by an admin's command: at once
        {0.5, 0, 3},   //
        {4.49, 0, 3},  //
        {0.01, 0, 4},  //
    };
    for (const auto& step : steps) {
        clock.advance(step.advance);
        if (step.new_season != 0) {
            seasons.mark.open_id = step.new_season;
        }
        EXPECT_EQ(*cache.get(), step.board) << clock.monotonic_seconds();
    }
    EXPECT_EQ(builds, 4);
    EXPECT_EQ(seasons.closed, 0);
}

TEST(BoardCache, ASeasonPastItsEndIsClosedBeforeItsBoardIsBuilt) {
    platform::ManualClock clock(kStart);
    FakeSeasons seasons;
    int builds = 0;
    BoardCache<int> cache(seasons, clock, [&] { return ++builds; });
    EXPECT_EQ(*cache.get(), 1);
    // The planned end passes one second after the last build: no ended season's board is served.
    clock.set_utc(from_unix_ticks(kSeasonEnd * 10'000'000));
    clock.advance(1.0);
    EXPECT_EQ(*cache.get(), 2);
    EXPECT_EQ(seasons.closed, 1);
    EXPECT_EQ(seasons.mark.open_id, 2);
    EXPECT_EQ(*cache.get(), 2);
}

TEST(BoardCache, WhileOneRequestBuildsTheOthersGetTheBoardBefore) {
    platform::ManualClock clock(kStart);
    FakeSeasons seasons;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    int builds = 0;
    BoardCache<int> cache(seasons, clock, [&] {
        if (++builds == 2) {
            entered.set_value();
            released.wait();
        }
        return builds;
    });
    EXPECT_EQ(*cache.get(), 1);
    clock.advance(5.0);
    auto builder = std::async(std::launch::async, [&] { return *cache.get(); });
    entered.get_future().wait();
    EXPECT_EQ(*cache.get(), 1) << "served the board before, not held up by the build";
    release.set_value();
    EXPECT_EQ(builder.get(), 2);
    EXPECT_EQ(*cache.get(), 2);
}

TEST(BoardCache, WhileTheFirstBoardOfASeasonIsBuiltAConnectionIsToldToAskAgain) {
    platform::ManualClock clock(kStart);
    FakeSeasons seasons;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    int builds = 0;
    BoardCache<int> cache(seasons, clock, [&] {
        if (++builds == 1) {
            entered.set_value();
            released.wait();
        }
        return builds;
    });
    auto builder = std::async(std::launch::async, [&] { return *cache.get(); });
    entered.get_future().wait();
    EXPECT_EQ(cache.try_get(), nullptr) << "no board yet: never waits on a connection's thread";
    release.set_value();
    EXPECT_EQ(builder.get(), 1);
    ASSERT_NE(cache.try_get(), nullptr);
    EXPECT_EQ(*cache.try_get(), 1);
    EXPECT_EQ(builds, 1);
}

// The board of real storage: a few players with scores, read through StoredBoards.
class StoredBoardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = storage::Database::open(dir_.path() / "boards.db", storage::core_migrations());
        ASSERT_NE(db_, nullptr);
        std::scoped_lock lock(db_->mutex());
        for (const auto& [name, score] : std::vector<std::pair<std::string, double>>{
                 {"Ann", 300.5}, {"Bob", 900.0}, {"Cat", 10.0}}) {
            const auto account =
                storage::create_account_with_hash(*db_, name + "@example.org", name, "x", 1);
            auto update = db_->prepare(
                "INSERT INTO players(account_id, season_gems) VALUES(?, ?)"
                " ON CONFLICT(account_id) DO UPDATE SET season_gems = excluded.season_gems");
            update.bind(1, account.id).bind(2, score);
            update.execute();
        }
        (void)SeasonStore(*db_).current(clock_.utc_now());
    }

    std::vector<std::string> names(const std::vector<Standing>& board) {
        std::vector<std::string> out;
        for (const auto& entry : board) {
            out.push_back(entry.display_name + "#" + std::to_string(entry.score));
        }
        return out;
    }

    platform::testing::TempDir dir_{"delvora-boards-test"};
    platform::ManualClock clock_{kStart};
    std::unique_ptr<storage::Database> db_;
};

TEST_F(StoredBoardsTest, ABoardIsBuiltWhileTheSharedLockIsHeld) {
    StoredBoards stored(*db_, dir_.path() / "boards.db");
    BoardCache<std::vector<Standing>> cache(stored, clock_,
                                            [&] { return stored.standings().board; });
    std::shared_ptr<const std::vector<Standing>> board;
    {
        // What the committer or any writer of the game holds: the build never waits for it.
        std::scoped_lock lock(db_->mutex());
        auto built = std::async(std::launch::async, [&] { return cache.get(); });
        ASSERT_EQ(built.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the build waited for the shared lock";
        board = built.get();
    }
    EXPECT_EQ(names(*board), (std::vector<std::string>{"Bob#900", "Ann#300", "Cat#10"}));
}

TEST_F(StoredBoardsTest, TheSeasonsEndIsSeenAtOnce) {
    StoredBoards stored(*db_, dir_.path() / "boards.db");
    BoardCache<std::vector<Standing>> live(stored, clock_,
                                           [&] { return stored.standings().board; });
    BoardCache<std::vector<PastWinner>> previous(stored, clock_,
                                                 [&] { return stored.previous_winners(); });
    EXPECT_EQ(names(*live.get()), (std::vector<std::string>{"Bob#900", "Ann#300", "Cat#10"}));
    EXPECT_TRUE(previous.get()->empty());
    {
        std::scoped_lock lock(db_->mutex());
        auto more = db_->prepare("UPDATE players SET season_gems = 5000 WHERE account_id = 3");
        more.execute();
    }
    clock_.advance(1.0);
    EXPECT_EQ(names(*live.get())[0], "Bob#900") << "within five seconds the board stands";
    {
        std::scoped_lock lock(db_->mutex());
        (void)SeasonStore(*db_).end_now(clock_.utc_now());
    }
    EXPECT_EQ(names(*live.get()), (std::vector<std::string>{"Ann#0", "Bob#0", "Cat#0"}))
        << "the new season's board, a second after the last build";
    const auto winners = previous.get();
    ASSERT_EQ(winners->size(), 3U);
    EXPECT_EQ(winners->front().display_name, "Cat");
    EXPECT_EQ(winners->front().score, 5000);
}

TEST(LiveBoard, EachPlayersFrameIsTheWholeReplyWithItsOwnPlace) {
    std::vector<Standing> board = {
        {7, "Ann Lee", 900, 30, 200.0}, {3, "Bob#1", 800, 3, 0.0}, {9, "Cat", 700, 31, 100.0}};
    const double pool = 300;
    const LiveBoard built(board, pool);
    for (const std::int64_t account : {7, 3, 9, 42}) {
        SCOPED_TRACE(account);
        const auto expected = platform::realtime::encode_frame(
            0, wire(Tag::RANKINGS), rankings_reply(board, account, pool).body);
        const OutFrame frame = built.frame_for(account);
        EXPECT_EQ(frame.size(), expected.size());
        EXPECT_EQ(frame.bytes(), expected);
        std::vector<asio::const_buffer> buffers;
        frame.add_buffers(buffers);
        EXPECT_EQ(buffers.size(), 4U) << "shared, own place, shared, own prize";
        EXPECT_EQ(buffers.back().size(), 8U);
    }
    const LiveBoard empty({}, 0);
    EXPECT_EQ(
        empty.frame_for(1).bytes(),
        platform::realtime::encode_frame(0, wire(Tag::RANKINGS), rankings_reply({}, 1, 0).body));
}

}  // namespace
}  // namespace devserver::realtime

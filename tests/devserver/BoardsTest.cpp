// The rankings boards as the server serves them: built at most once every few seconds and at
// once when the season changed, read without the lock every request shares, one frame shared by
// every player but for the player's own place; and what a request is charged by its size.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PostgresServer.h"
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
#include "devserver/storage/ServerSettings.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageReader.h"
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

// Boards of real storage, read through StoredBoards, on each back end: SQLite files in a
// temporary folder and databases of a throwaway PostgreSQL server (skipped, saying why, when its
// programs are not installed).
class BoardStorage : public ::testing::TestWithParam<storage::Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == storage::Backend::Postgres) {
            DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES();
        }
        address_ =
            testing::database_address(GetParam(), dir_.path().string(), "boards.db").value_or("");
        db_ = storage::Database::open(address_, storage::core_migrations());
        ASSERT_NE(db_, nullptr);
    }

    // A new account with its standing; returns its id.
    std::int64_t add(const std::string& name, double season_gems, std::int32_t adverts) {
        std::scoped_lock lock(db_->mutex());
        const auto account =
            storage::create_account_with_hash(*db_, name + "@example.org", name, "x", 1);
        auto standing = db_->prepare(
            "INSERT INTO players(account_id, season_gems, ads_this_week) VALUES(?, ?, ?)"
            " ON CONFLICT(account_id) DO UPDATE SET season_gems = excluded.season_gems,"
            " ads_this_week = excluded.ads_this_week");
        standing.bind(1, account.id).bind(2, season_gems).bind(3, adverts);
        standing.execute();
        return account.id;
    }
    void open_season() {
        std::scoped_lock lock(db_->mutex());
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
    std::string address_;
    std::unique_ptr<storage::Database> db_;
};

const auto kEachBackEnd = ::testing::Values(storage::Backend::Sqlite, storage::Backend::Postgres);
std::string back_end_name(const ::testing::TestParamInfo<storage::Backend>& info) {
    return info.param == storage::Backend::Sqlite ? "Sqlite" : "Postgres";
}
INSTANTIATE_TEST_SUITE_P(EachBackEnd, BoardStorage, kEachBackEnd, back_end_name);

// A few players with scores.
class StoredBoardsTest : public BoardStorage {
  protected:
    void SetUp() override {
        BoardStorage::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const auto& [name, score] : std::vector<std::pair<std::string, double>>{
                 {"Ann", 300.5}, {"Bob", 900.0}, {"Cat", 10.0}}) {
            (void)add(name, score, 0);
        }
        open_season();
    }
};
INSTANTIATE_TEST_SUITE_P(EachBackEnd, StoredBoardsTest, kEachBackEnd, back_end_name);

TEST_P(StoredBoardsTest, ABoardIsBuiltWhileTheSharedLockIsHeld) {
    StoredBoards stored(*db_, address_);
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

TEST_P(StoredBoardsTest, TheSeasonsEndIsSeenAtOnce) {
    StoredBoards stored(*db_, address_);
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

// What a player receives in RANKINGS: the board, its own position, the pool, the winners, the
// prizes and its own prize.
struct ReceivedBoard {
    std::vector<std::string> board;
    std::int32_t own = -1;
    double pool = -1;
    std::int32_t winners = -1;
    std::vector<double> prizes;
    double own_prize = -1;
};

ReceivedBoard receive(const OutFrame& frame) {
    platform::realtime::FrameDecoder decoder(1u << 24);
    decoder.feed(frame.bytes());
    platform::realtime::Frame decoded;
    ReceivedBoard out;
    EXPECT_EQ(decoder.next(decoded), platform::realtime::FrameDecoder::Status::FrameReady);
    EXPECT_EQ(decoded.tag, wire(Tag::RANKINGS));
    platform::realtime::MessageReader r(decoded.body);
    EXPECT_TRUE(r.read_string_array(out.board) && r.read_int(out.own) && r.read_double(out.pool) &&
                r.read_int(out.winners) && r.read_double_array(out.prizes) &&
                r.read_double(out.own_prize));
    return out;
}

// Ties on one board ranked by the database: equal scores share a rank but take their places in
// account order, and only the qualified win. Each player's RANKINGS frame carries its place; the
// rank an UPDATE carries for a score held in memory is the same from the board as from a count
// over the stored scores; and the final board keeps the places and prizes.
TEST_P(BoardStorage, TiesShareARankAndTakeTheirPlacesInAccountOrder) {
    // Made in this order, so that account order is not name order among the equal scores.
    const std::int64_t ann = add("Ann", 900.7, 30);
    const std::int64_t bob = add("Bob", 900.2, 31);  // the same whole gems as Ann, fewer exact
    const std::int64_t eve = add("Eve", 500, 40);
    const std::int64_t dan = add("Dan", 500, 12);  // too few adverts to win
    const std::int64_t cat = add("Cat", 500, 30);
    const std::int64_t fay = add("Fay", 0.5, 30);  // enough adverts, but not a whole gem
    const std::int64_t gus = add("Gus", 0, 0);
    constexpr std::int64_t kNobody = 999;  // no entry on the board
    storage::ServerSettings(*db_).set(storage::setting::kPrizePool, "100");  // takes the lock
    open_season();

    StoredBoards stored(*db_, address_);
    const auto standings = stored.standings();
    struct Row {
        std::string entry;
        std::int32_t place;
        std::int32_t rank;
        double prize;  // four winners share 100 as 4 : 3 : 2 : 1
    };
    const Row rows[] = {
        {"Ann#900", 1, 1, 40}, {"Bob#900", 2, 2, 30}, {"Eve#500", 3, 3, 20}, {"Dan#500", 4, 3, 0},
        {"Cat#500", 5, 3, 10}, {"Fay#0", 6, 6, 0},    {"Gus#0", 7, 7, 0},
    };
    const auto& board = standings.board;
    ASSERT_EQ(board.size(), std::size(rows));
    const auto entries = names(board);
    for (std::size_t i = 0; i < board.size(); ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(entries[i], rows[i].entry);
        EXPECT_EQ(board[i].place, rows[i].place);
        EXPECT_EQ(board[i].rank, rows[i].rank);
        EXPECT_DOUBLE_EQ(board[i].prize, rows[i].prize);
    }

    const LiveBoard live(board, standings.prize_pool);
    struct Ask {
        std::int64_t account;
        double in_memory;  // the score the player's record holds now
        std::int32_t rank;
        std::int32_t position;  // on the board as stored
        double own_prize;
    };
    const Ask asks[] = {
        {ann, 900.7, 1, 1, 40},
        {bob, 900.2, 2, 2, 30},
        // Eve, Dan and Cat level: one rank, three places in account order.
        {eve, 500, 3, 3, 20},
        {dan, 500, 3, 4, 0},
        {cat, 500, 3, 5, 10},
        // Dan has tapped level with Bob, then past Ann, since its score was stored.
        {dan, 900.2, 2, 4, 0},
        {dan, 1000, 1, 4, 0},
        // Bob in memory below its stored score, which does not count against it.
        {bob, 400, 5, 2, 30},
        {fay, 0.5, 6, 6, 0},
        {gus, 0, 7, 7, 0},
        {gus, 0.5, 6, 7, 0},  // level with Fay
        {kNobody, 0, 7, 0, 0},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(std::to_string(ask.account) + " at " + std::to_string(ask.in_memory));
        EXPECT_EQ(live.rank_for(ask.account, ask.in_memory), ask.rank) << "from the board";
        {
            std::scoped_lock lock(db_->mutex());
            EXPECT_EQ(SeasonStore(*db_).rank_for(ask.account, ask.in_memory), ask.rank)
                << "from the stored scores";
        }
        const auto received = receive(live.frame_for(ask.account));
        EXPECT_EQ(received.own, ask.position);
        EXPECT_DOUBLE_EQ(received.own_prize, ask.own_prize);
        EXPECT_EQ(received.board, entries);
        EXPECT_DOUBLE_EQ(received.pool, 100);
        EXPECT_EQ(received.winners, 4);
        ASSERT_EQ(received.prizes.size(), std::size(rows));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            EXPECT_DOUBLE_EQ(received.prizes[i], rows[i].prize) << rows[i].entry;
        }
    }

    {
        std::scoped_lock lock(db_->mutex());
        (void)SeasonStore(*db_).end_now(clock_.utc_now());
    }
    const auto winners = stored.previous_winners();
    ASSERT_EQ(winners.size(), std::size(rows));
    for (std::size_t i = 0; i < winners.size(); ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(winners[i].display_name + "#" + std::to_string(winners[i].score), rows[i].entry);
        EXPECT_EQ(winners[i].rank, rows[i].place);
        EXPECT_DOUBLE_EQ(winners[i].prize, rows[i].prize);
    }
}

TEST(LiveBoard, EachPlayersFrameIsTheWholeReplyWithItsOwnPlace) {
    std::vector<Standing> board = {{7, "Ann Lee", 900, 30, 200.0, 1, 1, 900.5},
                                   {3, "Bob#1", 800, 3, 0.0, 2, 2, 800.0},
                                   {9, "Cat", 700, 31, 100.0, 3, 3, 700.0}};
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

/*
 * Checks what each server message does to Data::player, Data and Library, and what happens when
 * its body is short, too long or empty. Bodies are written in wire order, handed to the manager
 * through the fixture's receive, and compared after one frame. A table of cases drives the checks
 * common to the messages with a body; separate tests cover purchases, rankings, queued prizes,
 * tags without a body and logging. The recurring rule is that values read before a cut may be
 * stored, while the flag that announces the message is raised only for a complete body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "ManagerFixture.h"
#include "game/models/GameLog.h"
#include "platform/realtime/MessageWriter.h"
#include "support/LogCapture.h"

namespace game::testing {
namespace {

using platform::realtime::MessageWriter;

// A PLAYER_DATA body whose every value is distinct, written field by field in wire order.
Bytes full_snapshot() {
    // Each numbered group has its own hundred, so a misplaced field gives itself away: c5 is 105,
    // u2 is 202, m1 is 301 and p1 is 401. The reader has no field names to go by, so changing the
    // order here breaks every later value.
    MessageWriter w;
    w.write_string("Gob").write_double(12.5).write_double(1e9).write_int(7);
    for (int i = 1; i <= 19; ++i) {
        w.write_int(100 + i);  // c1 … c19
    }
    // This group begins at 2, so it has 23 values, not 24.
    for (int i = 2; i <= 24; ++i) {
        w.write_int(200 + i);  // u2 … u24
    }
    for (int i = 1; i <= 20; ++i) {
        w.write_int(300 + i);  // m1 … m20
    }
    // Stops at 27; p28 does not follow its group but comes as the very last value of the body.
    for (int i = 1; i <= 27; ++i) {
        w.write_int(400 + i);  // p1 … p27
    }
    w.write_int(5)           // p_active
        .write_int(40)       // clicks_remaining
        .write_double(1.25)  // price multiplier
        .write_int(3)        // audio
        .write_int(4)        // video
        .write_int(9001)     // Id
        .write_double(66.5)  // rate
        .write_int(99999)    // rectaudio
        .write_int(11)       // iconaudio
        .write_int(12)       // sceneaudio
        .write_string("wallet")
        .write_int(13)      // dragon_power
        .write_int(31)      // ads_this_week
        .write_double(2.5)  // prize
        .write_string("2024-01-02T03:04:05.0000000Z")
        .write_string("2024-01-03T03:04:05.0000000Z")
        .write_int(14)    // vyx
        .write_int(428);  // p28
    return w.take();
}

// Has to mirror full_snapshot value for value; a field added there needs its check here.
void expect_full_snapshot(const Player& p) {
    EXPECT_EQ(p.DisplayName, "Gob");
    EXPECT_EQ(p.enj_balance, 12.5);
    EXPECT_EQ(p.gems, 1e9);
    EXPECT_EQ(p.per_click, 7);
    for (int i = 1; i <= 19; ++i) {
        // The tables hold pointers to members and count from 0, so c1 sits at index 0.
        EXPECT_EQ(p.*Player::goblin_fields[i - 1], 100 + i) << "c" << i;
    }
    for (int i = 2; i <= 24; ++i) {
        // The table starts with u2, hence the offset of 2: u24 is at index 22.
        EXPECT_EQ(p.*Player::upgrade_fields[i - 2], 200 + i) << "u" << i;
    }
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(p.*Player::marker_fields[i - 1], 300 + i) << "m" << i;
    }
    for (int i = 1; i <= 27; ++i) {
        // Takes the pickaxe's number itself, starting at 1, unlike the tables above.
        EXPECT_EQ(p.pickaxe(i), 400 + i) << "p" << i;
    }
    EXPECT_EQ(p.p_active, 5);
    EXPECT_EQ(p.clicks_remaining, 40);
    // The one snapshot value that lands in Data instead of in the player record.
    EXPECT_EQ(Data::price_increase, 1.25);
    EXPECT_EQ(p.audio, 3);
    EXPECT_EQ(p.video, 4);
    EXPECT_EQ(p.Id, 9001);
    EXPECT_EQ(p.rate, 66.5);
    EXPECT_EQ(p.rectaudio, 99999);
    EXPECT_EQ(p.iconaudio, 11);
    EXPECT_EQ(p.sceneaudio, 12);
    EXPECT_EQ(p.enj_wallet, "wallet");
    EXPECT_EQ(p.dragon_power, 13);
    EXPECT_EQ(p.ads_this_week, 31);
    EXPECT_EQ(p.prize, 2.5);
    EXPECT_EQ(p.last_ad_timestamp, "2024-01-02T03:04:05.0000000Z");
    EXPECT_EQ(p.last_audio_timestamp, "2024-01-03T03:04:05.0000000Z");
    EXPECT_EQ(p.vyx, 14);
    EXPECT_EQ(p.p28, 428);
}

// One row of the table: a message, a builder for its full body, and the checks for the complete
// and the cut version. The checks are functions because each message writes to different places.
struct HandlerCase {
    const char* name;
    Tag tag;
    std::function<Bytes()> body;
    std::function<void(const Player&, const Library&)> expect_full;
    // What a body one byte short still stores: every value before the cut one, and not that one.
    std::function<void(const Player&, const Library&)> expect_first;
    // Flags that must be up after a complete body and down after a short or empty one. An empty
    // list, as for NFT_WINNER, means there is no flag to check.
    std::vector<bool Library::*> flags;
};

std::vector<HandlerCase> handler_cases() {
    return {
        {"PLAYER_DATA",
         Tag::PLAYER_DATA,
         full_snapshot,
         [](const Player& p, const Library&) { expect_full_snapshot(p); },
         [](const Player& p, const Library&) {
             // The missing byte belongs to p28, the last int, so everything up to vyx is stored
             // and p28 keeps the zero it had after clear.
             EXPECT_EQ(p.DisplayName, "Gob");
             EXPECT_EQ(p.vyx, 14);
             EXPECT_EQ(p.p28, 0);
         },
         {&Library::characters_updated, &Library::initial_data}},
        {"CLICK",
         Tag::CLICK,
         [] {
             MessageWriter w;
             return w.write_double(500).write_double(60).write_int(9).write_int(3).take();
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.gems, 500);
             EXPECT_EQ(p.rate, 60);
             EXPECT_EQ(p.clicks_remaining, 9);
             EXPECT_EQ(p.per_click, 3);
             // A CLICK carries no rank, so the field keeps its reset value; UPDATE has the same
             // first four values and adds the rank.
             EXPECT_EQ(p.rank, 0);
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.gems, 500);
             EXPECT_EQ(p.rate, 60);
             EXPECT_EQ(p.clicks_remaining, 9);
             EXPECT_EQ(p.per_click, 0);
         },
         {&Library::update_received}},
        {"UPDATE",
         Tag::UPDATE,
         [] {
             MessageWriter w;
             return w.write_double(501)
                 .write_double(61)
                 .write_int(8)
                 .write_int(4)
                 .write_int(17)
                 .take();
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.gems, 501);
             EXPECT_EQ(p.rate, 61);
             EXPECT_EQ(p.clicks_remaining, 8);
             EXPECT_EQ(p.per_click, 4);
             EXPECT_EQ(p.rank, 17);
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.gems, 501);
             EXPECT_EQ(p.per_click, 4);
             EXPECT_EQ(p.rank, 0);
         },
         {&Library::update_received}},
        {"BUY",
         Tag::BUY,
         [] {
             MessageWriter w;
             // The text names the counter and the next int is its new value, so this body sets c5
             // to 6. The values after that go to fixed fields whatever the item is.
             return w.write_string("c5")
                 .write_int(6)
                 .write_double(70)
                 .write_double(80)
                 .write_int(5)
                 .write_int(2)
                 .write_double(0.75)
                 .take();
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.c5, 6);
             EXPECT_EQ(p.rate, 70);
             EXPECT_EQ(p.gems, 80);
             EXPECT_EQ(p.clicks_remaining, 5);
             EXPECT_EQ(p.per_click, 2);
             EXPECT_EQ(p.enj_balance, 0.75);
         },
         [](const Player& p, const Library&) {
             EXPECT_EQ(p.rate, 70);
             EXPECT_EQ(p.per_click, 2);
             // The cut falls in the last double, so rate and per_click are already stored while
             // the balance is not.
             EXPECT_EQ(p.enj_balance, 0);
             EXPECT_EQ(p.c5, 0);  // the counter waits for the whole body
         },
         {&Library::characters_updated}},
        {"RANKINGS",
         Tag::RANKINGS,
         [] {
             MessageWriter w;
             // Wire order is the board, the player's own place, the pool, the winner count, the
             // prizes and the personal prize.
             return w.write_string_array({"a%20b#100", "c#50"})
                 .write_int(2)
                 .write_double(300)
                 .write_int(2)
                 .write_double_array({20, 10})
                 .write_double(4.5)
                 .take();
         },
         [](const Player&, const Library& l) {
             // Rows are kept exactly as sent, with the %20 still encoded and the # still inside.
             EXPECT_EQ(l.leaderBoard, (std::vector<std::string>{"a%20b#100", "c#50"}));
             EXPECT_EQ(l.leaderPrizes, (std::vector<double>{20, 10}));
             EXPECT_EQ(l.leaderBoardMe, 2);
             EXPECT_EQ(l.prizepool, 300);
             EXPECT_EQ(l.winner_count, 2);
             EXPECT_EQ(l.total_winners, 2);
             EXPECT_EQ(Data::personal_prizes, 4.5);
         },
         [](const Player&, const Library& l) {
             // Only the final double is incomplete, yet both lists stay empty: they are stored
             // after the whole body has been read, whereas the winner count is stored on the way.
             EXPECT_EQ(l.winner_count, 2);
             EXPECT_TRUE(l.leaderBoard.empty());
             EXPECT_TRUE(l.leaderPrizes.empty());
         },
         {&Library::leaderBoardArrived}},
        {"PREVIOUS_RANKINGS",
         Tag::PREVIOUS_RANKINGS,
         [] {
             MessageWriter w;
             return w.write_string_array({"1#x#10#2.5"}).take();
         },
         [](const Player&, const Library& l) {
             EXPECT_EQ(l.previousleaderBoard, (std::vector<std::string>{"1#x#10#2.5"}));
         },
         [](const Player&, const Library& l) { EXPECT_TRUE(l.previousleaderBoard.empty()); },
         {&Library::previousLeaderBoardArrived}},
        {"ENJ_UPDATE",
         Tag::ENJ_UPDATE,
         [] {
             MessageWriter w;
             return w.write_double(3.25).take();
         },
         [](const Player& p, const Library&) { EXPECT_EQ(p.enj_balance, 3.25); },
         [](const Player& p, const Library&) { EXPECT_EQ(p.enj_balance, 0); },
         {&Library::enj_balance_received}},
        {"NFT_WINNER",
         Tag::NFT_WINNER,
         [] {
             MessageWriter w;
             return w.write_string("essence").take();
         },
         [](const Player&, const Library& l) { EXPECT_EQ(l.nft_winner, "essence"); },
         [](const Player&, const Library& l) { EXPECT_EQ(l.nft_winner, ""); },
         {}},
        {"AXE",
         Tag::AXE,
         [] {
             MessageWriter w;
             return w.write_int(12).take();
         },
         [](const Player& p, const Library&) { EXPECT_EQ(p.p_active, 12); },
         [](const Player& p, const Library&) { EXPECT_EQ(p.p_active, 0); },
         {&Library::axe_updated}},
    };
}

class Messages : public ManagerFixture {
  protected:
    // A fatal failure while connecting makes GoogleTest skip the test body, so no test runs on an
    // unconnected link.
    void SetUp() override { connect(); }
    // Back to a fresh record and blackboard between cases.
    void clear() {
        // Needed between the cases of one test, which share an engine and a Library; a flag left
        // up by one case would make the next pass or fail for the wrong reason.
        Data::reset(kStart);
        library->characters_updated = library->initial_data = library->update_received = false;
        library->leaderBoardArrived = library->previousLeaderBoardArrived = false;
        library->enj_balance_received = library->axe_updated = false;
        library->leaderBoard.clear();
        library->leaderPrizes.clear();
        library->previousleaderBoard.clear();
        library->nft_winner.clear();
        library->nft_winners_waiting.clear();
        // The RANKINGS handler writes total_winners only while it is zero, so without this a later
        // case would see the value of an earlier one.
        library->total_winners = library->winner_count = 0;
    }
};

// Sends each message in four versions, clearing in between. The same expectations serve the full
// and the overlong body, which shows that trailing bytes change nothing.
TEST_F(Messages, FullShortAndOverlongBodies) {
    for (const auto& c : handler_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes full = c.body();
        {
            SCOPED_TRACE("full");
            clear();
            receive(c.tag, full);
            c.expect_full(Data::player, *library);
            for (auto flag : c.flags) {
                EXPECT_TRUE(library->*flag);
            }
        }
        {
            SCOPED_TRACE("extra bytes ignored");
            clear();
            Bytes longer = full;
            // More bytes than an int32 needs, so a handler that read one value too many would find
            // something to store.
            longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
            receive(c.tag, longer);
            c.expect_full(Data::player, *library);
            for (auto flag : c.flags) {
                EXPECT_TRUE(library->*flag);
            }
        }
        {
            SCOPED_TRACE("one byte short");
            clear();
            // One byte is the smallest cut and always hits the last field, which is what
            // expect_first is written for.
            receive(c.tag, Bytes(full.begin(), full.end() - 1));
            c.expect_first(Data::player, *library);
            for (auto flag : c.flags) {
                EXPECT_FALSE(library->*flag);
            }
        }
        {
            SCOPED_TRACE("empty");
            clear();
            // A copy, since the handler works on Data::player itself; comparing whole records
            // catches a write to any field.
            const Player before = Data::player;
            receive(c.tag, {});
            EXPECT_TRUE(Data::player == before);
            for (auto flag : c.flags) {
                EXPECT_FALSE(library->*flag);
            }
        }
    }
    // The connection stays usable after the short bodies.
    manager->ping_server();
    // The fake link accepts a send only while Connected, so a last tag of 32 shows that the short
    // bodies did not end the connection.
    EXPECT_EQ(link->sent_tags().back(), 32);
}

// Library keeps the current prize in nft_winner and later ones in a waiting list. Taking returns
// the current prize and moves the next one up, so prizes come out in order of arrival.
TEST_F(Messages, PrizesOfOneBurstAllWaitTheirTurn) {
    clear();
    for (const char* prize : {"essence", "", "goblin_crown", "dragon_egg"}) {
        MessageWriter w;
        receive(Tag::NFT_WINNER, w.write_string(prize).take());
    }
    EXPECT_EQ(library->nft_winner, "essence");
    EXPECT_EQ(library->take_nft_winner(), "essence");
    EXPECT_EQ(library->take_nft_winner(), "goblin_crown");
    EXPECT_EQ(library->take_nft_winner(), "dragon_egg");
    EXPECT_EQ(library->take_nft_winner(), "");
    EXPECT_TRUE(library->nft_winner.empty());

    // The first prize, p0, becomes the current one and does not count against the limit. The list
    // then fills with p1 up to the number equal to the limit, and the last four of the limit + 5
    // prizes are dropped.
    for (std::size_t i = 0; i < Library::kMaxWaitingPrizes + 5; ++i) {
        MessageWriter w;
        receive(Tag::NFT_WINNER, w.write_string("p" + std::to_string(i)).take());
    }
    EXPECT_EQ(library->nft_winners_waiting.size(), Library::kMaxWaitingPrizes) << "bounded";
    EXPECT_EQ(library->nft_winners_waiting.back(),
              "p" + std::to_string(Library::kMaxWaitingPrizes));
}

TEST_F(Messages, SnapshotHasItsDocumentedSize) {
    // 102 int32 and 5 doubles, then 4 texts of 3, 6, 28 and 28 characters with their counts.
    EXPECT_EQ(full_snapshot().size(), 448u + 4 * 4 + 2 * (3 + 6 + 28 + 28));
}

TEST_F(Messages, SecondSnapshotOverwritesAndRaisesAgain) {
    receive(Tag::PLAYER_DATA, full_snapshot());
    // Lowered by hand so that the checks at the end can only pass if the second snapshot raises
    // them anew.
    library->characters_updated = library->initial_data = false;
    // Spoils one player field and the one value outside the player, so both must be written again:
    // c3 back to 103 and the multiplier back to 1.25.
    Data::player.c3 = 0;
    Data::price_increase = 9;
    receive(Tag::PLAYER_DATA, full_snapshot());
    expect_full_snapshot(Data::player);
    EXPECT_TRUE(library->characters_updated);
    EXPECT_TRUE(library->initial_data);
}

TEST_F(Messages, FlagOnlyTagsReadNoBody) {
    struct Case {
        Tag tag;
        bool Library::*flag;
    };
    // The table serves twice: the outer loop sends each tag, and the inner loops go over every
    // flag, so a tag that raises a wrong flag is caught as well as one that raises none.
    const Case cases[] = {
        {Tag::VERSION_MISSMATCH, &Library::versionMissmatch},
        {Tag::VIDEO, &Library::video_finished},
        {Tag::DELETE_ACCOUNT, &Library::account_delete},
        {Tag::INACTIVITY_DISCONNECT, &Library::INACTIVITY_DISCONNECT},
        {Tag::DEVICE_ID, &Library::device_error},
    };
    for (const auto& c : cases) {
        // Lowers all five flags, including the one the previous round raised.
        for (const auto& flag : cases) {
            library->*flag.flag = false;
        }
        const Player before = Data::player;
        receive(c.tag, {});
        for (const auto& flag : cases) {
            EXPECT_EQ(library->*flag.flag, flag.tag == c.tag) << Tags::name(c.tag);
        }
        EXPECT_TRUE(Data::player == before) << Tags::name(c.tag);
    }
    // The state would change only through another connect, which would find no queued outcome and
    // end Disconnected. So none of these messages, INACTIVITY_DISCONNECT included, makes the
    // manager connect again.
    EXPECT_TRUE(link->current == platform::realtime::ConnectionState::Connected);
}

TEST_F(Messages, PingReplyStampsTheArrivalTime) {
    // Moves the clock away from kStart; otherwise a time left from the reset could pass for a
    // fresh stamp.
    clock.advance(42.0);
    receive(Tag::PING_SERVER, {});
    EXPECT_EQ(Data::ping_time, clock.utc_now());
    EXPECT_NE(Data::ping_time, kStart);
}

TEST_F(Messages, TagsOutsideTheTableAreIgnored) {
    MessageWriter w;
    const Bytes click_like = w.write_double(500).write_double(60).write_int(9).write_int(3).take();
    // Tag 7 has a name and 35 and 65535 have none, but the outcome is the same: nothing is stored
    // and no flag goes up.
    for (std::uint16_t tag : {1, 7, 33, 35, 65535}) {
        const Player before = Data::player;
        // Delivered by number because receive takes a Tag, and 35 and 65535 have no Tag value.
        link->deliver(tag, click_like);
        engine.step();
        EXPECT_TRUE(Data::player == before) << tag;
        EXPECT_FALSE(library->update_received) << tag;
        EXPECT_FALSE(library->characters_updated) << tag;
    }
    // Ignored messages are counted too, one for each of the five tags.
    EXPECT_EQ(manager->messages_handled(), 5u);
}

// Checks how the item's name decides what a purchase changes. The other values of the body are
// stored and characters_updated is raised for an unknown item as well; only the counter, and for
// u2 the tap value, depend on the name.
TEST_F(Messages, BuyItemRules) {
    struct Case {
        const char* item;
        std::int32_t count;
        std::int32_t per_click_sent;
        std::int32_t expected_per_click;
        std::int32_t Player::*counter;  // null: no counter changes
    };
    // For u2 the tap value grows by 4 for each unit: 10 + 3 * 4 = 22. In the last row 600,000,000
    // * 4 - 10 is 2,399,999,990, above the int32 maximum of 2,147,483,647. The sum is what gets
    // limited: limiting the product first and then subtracting 10 would end 10 below the maximum.
    const Case cases[] = {
        {"u2", 3, 10, 22, &Player::u2},
        {"u3", 3, 10, 10, &Player::u3},
        {"c19", 4, 10, 10, &Player::c19},
        {"m1", 5, 10, 10, nullptr},
        {"p5", 5, 10, 10, nullptr},
        {"u2b", 5, 10, 10, nullptr},
        // Counts far beyond any real purchase hold the tap value at the int32 range.
        {"u2", std::numeric_limits<std::int32_t>::max(), 10,
         std::numeric_limits<std::int32_t>::max(), &Player::u2},
        {"u2", std::numeric_limits<std::int32_t>::min(), 10,
         std::numeric_limits<std::int32_t>::min(), &Player::u2},
        {"u2", 600'000'000, -10, std::numeric_limits<std::int32_t>::max(), &Player::u2},
    };
    for (const auto& c : cases) {
        clear();
        const Player before = Data::player;
        MessageWriter w;
        receive(Tag::BUY, w.write_string(c.item)
                              .write_int(c.count)
                              .write_double(7)
                              .write_double(8)
                              .write_int(9)
                              .write_int(c.per_click_sent)
                              .write_double(1.5)
                              .take());
        // Starting from the record before the message makes the comparison fail on any extra
        // change, such as a counter touched by "u2b".
        Player expected = before;
        expected.rate = 7;
        expected.gems = 8;
        expected.clicks_remaining = 9;
        expected.per_click = c.expected_per_click;
        expected.enj_balance = 1.5;
        if (c.counter != nullptr) {
            expected.*c.counter = c.count;
        }
        EXPECT_TRUE(Data::player == expected) << c.item;
        EXPECT_TRUE(library->characters_updated) << c.item;
    }
}

// Fixes the values these tests do not vary: place 1, pool 100 and personal prize 2. The writer is
// returned unfinished, so callers finish it with take().
MessageWriter rankings(const std::vector<std::string>& board, std::int32_t winners,
                       const std::vector<double>& prizes) {
    MessageWriter w;
    w.write_string_array(board).write_int(1).write_double(100).write_int(winners);
    w.write_double_array(prizes).write_double(2);
    return w;
}

TEST_F(Messages, TotalWinnersIsSetOnlyWhileZero) {
    receive(Tag::RANKINGS, rankings({"a#1", "b#2", "c#3"}, 2, {3, 2, 1}).take());
    // Three rows and three prizes give 3, although the message itself names 2 winners, so this
    // number does not come from winner_count.
    EXPECT_EQ(library->total_winners, 3);
    library->leaderBoardArrived = false;

    receive(Tag::RANKINGS,
            rankings({"a#1", "b#2", "c#3", "d#4", "e#5"}, 4, {5, 4, 3, 2, 1}).take());
    // Five rows would now give 5, but the value is no longer zero and stays. The winner count and
    // both lists have no such condition and are replaced.
    EXPECT_EQ(library->total_winners, 3);
    EXPECT_EQ(library->winner_count, 4);
    EXPECT_EQ(library->leaderBoard.size(), 5u);
    EXPECT_EQ(library->leaderPrizes.size(), 5u);
    EXPECT_TRUE(library->leaderBoardArrived);

    library->total_winners = 7;  // as the rankings screen sets it
    receive(Tag::RANKINGS, rankings({"a#1"}, 1, {1}).take());
    EXPECT_EQ(library->total_winners, 7);
}

// The two lists are stored with the lengths they came with, so code that pairs rows with prizes
// cannot assume a prize for every row.
TEST_F(Messages, RankingsWithFewerPrizesThanEntriesKeepWhatCame) {
    receive(Tag::RANKINGS, rankings({"a#1", "b#2", "c#3"}, 3, {9}).take());
    EXPECT_TRUE(library->leaderBoardArrived);
    EXPECT_EQ(library->leaderBoard.size(), 3u);
    EXPECT_EQ(library->leaderPrizes, std::vector<double>{9});
}

// Here the body ends cleanly between two fields. The new winner count then stands beside the old
// board, and the lowered flag is the sign that the two do not belong together.
TEST_F(Messages, RankingsCutAfterTheWinnerCount) {
    library->leaderBoard = {"old#1"};
    MessageWriter w;
    receive(Tag::RANKINGS,
            w.write_string_array({"a#1", "b#2"}).write_int(1).write_double(5).write_int(6).take());
    EXPECT_EQ(library->winner_count, 6);
    EXPECT_EQ(library->leaderBoard, std::vector<std::string>{"old#1"});
    EXPECT_FALSE(library->leaderBoardArrived);
}

// Rows past the cap still have to be read from the body although they are not kept; otherwise the
// winner count and the prizes behind them would be read from the wrong place.
TEST_F(Messages, BoardsKeepTheirFirstRowsUpToTheCapAndReadTheRest) {
    constexpr std::size_t kCap = Library::kMaxBoardRows;
    struct Case {
        const char* label;
        std::size_t rows;
        std::size_t kept;
    };
    const Case cases[] = {
        {"one under the cap", kCap - 1, kCap - 1},
        {"at the cap", kCap, kCap},
        {"one above the cap", kCap + 1, kCap},
        {"three times the cap, empty names", 3 * kCap, kCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> board(c.rows);
        board.front() = "first#1";
        if (c.kept > 1) {
            // Marks the last row that should survive. With a single kept row the first and the
            // last are the same, so the first marker is left alone.
            board[c.kept - 1] = "last kept#2";
        }
        receive(Tag::RANKINGS, rankings(board, 9, {3}).take());
        ASSERT_TRUE(library->leaderBoardArrived);
        ASSERT_EQ(library->leaderBoard.size(), c.kept);
        EXPECT_EQ(library->leaderBoard.front(), "first#1");
        EXPECT_EQ(library->leaderBoard.back(), c.kept > 1 ? "last kept#2" : "first#1");
        EXPECT_EQ(library->winner_count, 9) << "the values after the board are still read";
        EXPECT_EQ(library->leaderPrizes, std::vector<double>{3});
        // Lowered so that the next case has to raise it again.
        library->leaderBoardArrived = false;

        // The same rows go through the other board message, which has to obey the same cap.
        MessageWriter previous;
        receive(Tag::PREVIOUS_RANKINGS, previous.write_string_array(board).take());
        ASSERT_TRUE(library->previousLeaderBoardArrived);
        EXPECT_EQ(library->previousleaderBoard.size(), c.kept);
        library->previousLeaderBoardArrived = false;
    }
}

TEST_F(Messages, EveryMessageButThePingIsLoggedByName) {
    // Without a routed game log the expected lines would not exist, so the test ends here as
    // skipped.
    if (!GameLog::routed()) {
        GTEST_SKIP() << "this build discards the game log";
    }
    platform::testing::LogCapture log;
    receive(Tag::PING_SERVER, {});
    receive(Tag::VIDEO, {});
    receive(Tag::INACTIVITY_DISCONNECT, {});
    // An ignored message is logged as well: tag 7 has no handler that stores anything, yet its
    // name appears as the last line.
    link->deliver(7, {});
    engine.step();
    // logOut writes its text twice here: to the engine's debug log and to the game log.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Message receivedVIDEO", "Message receivedINACTIVITY_DISCONNECT",
                               "logOut", "logOut", "Message receivedADVERT_START"}));
}

// The engine's debug log is written in every build, the game log only where it is routed.
TEST_F(Messages, LogOutWritesToTheDebugLogInEveryBuild) {
    // The pattern puts the level before the text, which lets the check below confirm that logOut
    // is written as info.
    platform::testing::LogCapture log("%l %v");
    receive(Tag::INACTIVITY_DISCONNECT, {});
    EXPECT_TRUE(library->INACTIVITY_DISCONNECT);
    const auto lines = log.lines();
    // Counts matching lines instead of comparing the whole log, because the "Message received"
    // line is there only when the game log is routed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "info logOut"), GameLog::routed() ? 2 : 1);
}

TEST(TagNames, OneNamePerTagAndNumbersBeyond) {
    struct Case {
        std::uint16_t wire;
        const char* name;
    };
    // Numbers without a tag fall back to their decimal text, so a log line can still tell 35 from
    // 65535.
    const Case cases[] = {{0, "SET_NAME"},
                          {2, "VERSION_MISSMATCH"},
                          {3, "PLAYER_DATA"},
                          {15, "INACTIVITY_DISCONNECT"},
                          {23, "ADVERT_COMPLETED_VIDEO"},
                          {32, "PING_SERVER"},
                          {34, "AXE"},
                          {35, "35"},
                          {65535, "65535"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Tags::name(c.wire), c.name);
    }
    EXPECT_EQ(Tags::from_wire(34), Tag::AXE);
    // The conversion from the wire is stricter than the naming: 35 has a printable name but gives
    // no Tag, so callers have to handle the empty result.
    EXPECT_EQ(Tags::from_wire(35), std::nullopt);
    EXPECT_EQ(Tags::name(Tag::BUY_ALL), "BUY_ALL");
}

}  // namespace
}  // namespace game::testing

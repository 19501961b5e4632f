// A bot's ledger of acknowledged tap batches, fed the server's own replies: a CLICK reply counts
// when the taps left fell, and only against a count the ledger has seen.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devserver/bots/TapLedger.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/PlayerRecord.h"

namespace devserver::bots {
namespace {

enum class Reply { Snapshot, Click, Update, Truncated };

struct Step {
    Reply reply;
    double gems;
    int taps_left;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    bool rejoin_before_last = false;
    std::int64_t credited;
    std::int64_t credited_since_rejoin;
    double acknowledged_gems;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class TapLedgerTest : public ::testing::TestWithParam<Case> {};

std::vector<std::uint8_t> body_of(const Step& step) {
    realtime::PlayerRecord record;
    record.display_name = "bot";
    record.gems = step.gems;
    record.clicks_remaining = step.taps_left;
    record.pickaxes[26] = 3;  // the last pickaxe before the taps left: the snapshot's runs line up
    record.p_active = 4;
    const platform::UtcTime now{};
    switch (step.reply) {
        case Reply::Snapshot:
            return realtime::player_data(record, now, 1.0).body;
        case Reply::Click:
            return realtime::click_reply(record, now).body;
        case Reply::Update:
            return realtime::update_reply(record, now, 1).body;
        case Reply::Truncated: {
            auto body = realtime::click_reply(record, now).body;
            body.resize(body.size() - 6);  // the taps left cut short
            return body;
        }
    }
    return {};
}

TEST_P(TapLedgerTest, CountsWhatTheServerCredited) {
    const Case& c = GetParam();
    TapLedger ledger;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        if (c.rejoin_before_last && i + 1 == c.steps.size()) {
            ledger.rejoined();
        }
        const auto body = body_of(c.steps[i]);
        switch (c.steps[i].reply) {
            case Reply::Snapshot:
                ledger.on_snapshot(body);
                break;
            case Reply::Update:
                ledger.on_update(body);
                break;
            case Reply::Click:
            case Reply::Truncated:
                ledger.on_click(body);
                break;
        }
    }
    EXPECT_EQ(ledger.credited(), c.credited);
    EXPECT_EQ(ledger.credited_since_rejoin(), c.credited_since_rejoin);
    EXPECT_EQ(ledger.acknowledged_gems(), c.acknowledged_gems);
}

INSTANTIATE_TEST_SUITE_P(
    Bots, TapLedgerTest,
    ::testing::Values(
        Case{"EachBatchBelowTheSnapshot",
             {{Reply::Snapshot, 5, 500}, {Reply::Click, 15, 499}, {Reply::Click, 25, 498}},
             false,
             2,
             2,
             25},
        // Too soon after the last one, or none left: answered with the count unchanged.
        Case{"ABatchAnsweredUnchangedIsNot",
             {{Reply::Snapshot, 5, 500},
              {Reply::Click, 5, 500},
              {Reply::Click, 15, 499},
              {Reply::Click, 15, 499}},
             false,
             1,
             1,
             15},
        // Without a count to compare with, the first reply only sets it.
        Case{"NothingBeforeACountIsKnown",
             {{Reply::Click, 15, 499}, {Reply::Click, 25, 498}},
             false,
             1,
             1,
             25},
        // After a reconnect the update reply gives the count the database holds, whatever the
        // lost connection's last replies were.
        Case{"TheUpdateSetsTheCount",
             {{Reply::Snapshot, 5, 500},
              {Reply::Click, 15, 499},
              {Reply::Update, 25, 498},
              {Reply::Click, 35, 497}},
             true,
             2,
             1,
             35},
        // A new day gives the taps back: no credit, and counting goes on from there.
        Case{"ANewDayIsNoCredit",
             {{Reply::Snapshot, 5, 1},
              {Reply::Click, 15, 0},
              {Reply::Click, 15, 500},
              {Reply::Click, 25, 499}},
             false,
             2,
             2,
             25},
        Case{"ACutShortReplyChangesNothing",
             {{Reply::Snapshot, 5, 500}, {Reply::Truncated, 15, 499}, {Reply::Click, 15, 499}},
             false,
             1,
             1,
             15}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devserver::bots

// The client and the dev server each keep their own copy of the realtime protocol's tables: the
// tags, the order of the player snapshot's values, the catalogue's prices and the tap's pickaxe
// multipliers. These tests link
// both sides and compare them entry by entry, so a change to one copy alone fails here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devserver/realtime/Economy.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Production.h"
#include "devserver/realtime/Protocol.h"
#include "game/models/Data.h"
#include "game/models/Player.h"
#include "game/networking/PlayerSnapshot.h"
#include "game/networking/Tags.h"
#include "game/screens/main/Catalogue.h"
#include "game/screens/main/GemTapping.h"
#include "platform/realtime/MessageReader.h"

namespace {

namespace server = devserver::realtime;
using game::Player;
using game::PlayerSnapshot;

// --- tags

struct TagPair {
    std::string_view name;
    std::uint16_t client;
    std::uint16_t server;
};
// Looks up one identifier in both enums and keeps its spelling as text, so a tag that either side
// lacks stops the build instead of failing a test. A new tag needs a line in the list below as
// well as an entry on each side.
#define DELVORA_TAG(name)                                                            \
    TagPair {                                                                        \
#name, game::Tags::to_wire(game::Tag::name), server::wire(server::Tag::name) \
    }

TEST(ProtocolAgreement, BothSidesNumberEveryTagAlike) {
    const std::vector<TagPair> tags = {
        DELVORA_TAG(SET_NAME),
        DELVORA_TAG(GET_INITIAL_DATA),
        DELVORA_TAG(VERSION_MISSMATCH),
        DELVORA_TAG(PLAYER_DATA),
        DELVORA_TAG(CLICK),
        DELVORA_TAG(UPDATE),
        DELVORA_TAG(BUY),
        DELVORA_TAG(ADVERT_START),
        DELVORA_TAG(ADVERT_STOP),
        DELVORA_TAG(VIDEO),
        DELVORA_TAG(RANKINGS),
        DELVORA_TAG(DELETE_ACCOUNT),
        DELVORA_TAG(ADVERT_COMPLETED),
        DELVORA_TAG(PAUSE),
        DELVORA_TAG(UNPAUSE),
        DELVORA_TAG(INACTIVITY_DISCONNECT),
        DELVORA_TAG(MAINTENANCE),
        DELVORA_TAG(TRACK_CLICK),
        DELVORA_TAG(RANKINGS_ADD),
        DELVORA_TAG(RATIC),
        DELVORA_TAG(FETCH_UPDATE),
        DELVORA_TAG(BOOST_ON),
        DELVORA_TAG(BOOST_OFF),
        DELVORA_TAG(ADVERT_COMPLETED_VIDEO),
        DELVORA_TAG(VIDEO_ON),
        DELVORA_TAG(VIDEO_OFF),
        DELVORA_TAG(PREVIOUS_RANKINGS),
        DELVORA_TAG(DEVICE_ID),
        DELVORA_TAG(BUY_BOOST),
        DELVORA_TAG(ENJ_UPDATE),
        DELVORA_TAG(RECONNECT_ME),
        DELVORA_TAG(NFT_WINNER),
        DELVORA_TAG(PING_SERVER),
        DELVORA_TAG(BUY_ALL),
        DELVORA_TAG(AXE),
    };
    // A set drops duplicates, so two tags sharing a number leave it smaller than the count
    // expected below.
    std::set<std::uint16_t> numbers;
    for (const auto& tag : tags) {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(tag.client, tag.server);
        EXPECT_EQ(game::Tags::name(tag.client), tag.name);  // the client's name table agrees
        numbers.insert(tag.client);
    }
    // Every number the client knows is in the list above, once.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(game::Tags::kCount));
    // The set is sorted, so rbegin() is the largest number. The numbers are unsigned, so kCount
    // distinct ones ending at kCount - 1 must fill the range from 0 without a gap: the 35 tags
    // listed take 0 to 34.
    EXPECT_EQ(*numbers.rbegin(), game::Tags::kCount - 1);
    // The first number past the end must not convert to a tag.
    EXPECT_FALSE(game::Tags::from_wire(game::Tags::kCount).has_value());
}
#undef DELVORA_TAG

// --- the player snapshot

// A server record with a different value in every field the snapshot carries.
server::PlayerRecord distinct_record() {
    server::PlayerRecord r;
    std::int32_t next = 1000;
    // Adds before it returns, so account_id gets 1007, gems 1014.25, enj_balance 1021.5 and so on.
    // Steps of 7 keep the numbers apart, and the fractions expose a value cut to an integer on the
    // way.
    auto n = [&next] { return next += 7; };
    r.account_id = n();
    r.display_name = "Miner #1 Ünal";  // url-encoded on the wire
    r.gems = n() + 0.25;
    r.enj_balance = n() + 0.5;
    r.prize = n() + 0.75;
    r.vyx = n();
    r.dragon_power = n();
    r.clicks_remaining = n();
    r.p_active = n();
    r.audio = n();
    r.video = n();
    r.rectaudio = n();
    r.iconaudio = n();
    r.sceneaudio = n();
    r.ads_this_week = n();
    for (auto& v : r.goblins)
        v = n();
    for (auto& v : r.upgrades)
        v = n();
    for (auto& v : r.markers)
        v = n();
    for (auto& v : r.pickaxes)
        v = n();
    r.enj_wallet = "0xWALLET";
    // The two timestamps differ so that reading one into the other's field shows.
    r.last_ad_timestamp = "2026-03-01T12:00:00.0000000Z";
    r.last_audio_timestamp = "2026-03-02T08:30:00.0000000Z";
    return r;
}

// The client's record as the server's values say it must read: each Player field beside the
// record field (or server computation) it comes from.
Player expected_player(const server::PlayerRecord& r, platform::UtcTime now) {
    Player p{now};
    // The client keeps the name in its encoded form, so the expected text is encoded too.
    p.DisplayName = server::url_encode(r.display_name);
    p.enj_balance = r.enj_balance;
    p.gems = r.gems;
    // The record does not store this value or the rate below. Both come from the server's own
    // functions, so the comparison shows that the results reach the right fields, not that their
    // arithmetic is right.
    p.per_click = server::per_click(r);
    // The client's tables hold pointers to members in the same order as the record's arrays, so
    // entry i on one side pairs with entry i on the other. Each table must have at least as many
    // entries as its array.
    for (std::size_t i = 0; i < r.goblins.size(); ++i)
        p.*Player::goblin_fields[i] = r.goblins[i];
    for (std::size_t i = 0; i < r.upgrades.size(); ++i) {
        p.*Player::upgrade_fields[i] = r.upgrades[i];
    }
    for (std::size_t i = 0; i < r.markers.size(); ++i)
        p.*Player::marker_fields[i] = r.markers[i];
    for (std::size_t i = 0; i < r.pickaxes.size(); ++i) {
        p.*Player::pickaxe_fields[i] = r.pickaxes[i];
    }
    p.p_active = r.p_active;
    p.clicks_remaining = r.clicks_remaining;
    p.audio = r.audio;
    p.video = r.video;
    // The cast loses nothing here, as account_id is 1007.
    p.Id = static_cast<std::int32_t>(r.account_id);
    // Takes the time as an argument, so it must be given the same moment as the message.
    p.rate = server::current_rate(r, now);
    p.rectaudio = r.rectaudio;
    p.iconaudio = r.iconaudio;
    p.sceneaudio = r.sceneaudio;
    p.enj_wallet = r.enj_wallet;
    p.dragon_power = r.dragon_power;
    p.ads_this_week = r.ads_this_week;
    p.prize = r.prize;
    p.last_ad_timestamp = r.last_ad_timestamp;
    p.last_audio_timestamp = r.last_audio_timestamp;
    p.vyx = r.vyx;
    return p;
}

// Turns one snapshot value into text, so that integers, doubles and strings can share one
// comparison and one set. The price increase has no field in Player and is therefore passed
// separately.
std::string text_of(const PlayerSnapshot::Destination& field, const Player& p, double price) {
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart. The stream's default of six
    // would print values that differ only further on as the same text.
    out.precision(17);
    std::visit(
        [&](auto destination) {
            // Has to be decided at compile time: PriceIncrease is a marker, not a pointer to
            // member, so the other branch must not be compiled for it.
            if constexpr (std::is_same_v<decltype(destination), PlayerSnapshot::PriceIncrease>) {
                out << price;
            } else {
                out << p.*destination;
            }
        },
        field);
    return out.str();
}

TEST(ProtocolAgreement, TheClientReadsBackEveryValueOfTheServersSnapshot) {
    // A fixed time keeps the result repeatable. It goes to the message, both players and the
    // expected rate, so no difference can come from the clock.
    const platform::UtcTime now{std::chrono::seconds{1'772'366'400}};  // 2026-03-01 12:00 UTC
    const server::PlayerRecord record = distinct_record();
    // 17/16 is exact in binary, so it can be compared with == after the trip over the wire.
    constexpr double kPriceIncrease = 1.0625;
    const server::Outgoing message = server::player_data(record, now, kPriceIncrease);
    ASSERT_EQ(message.tag, server::Tag::PLAYER_DATA);

    Player read{now};
    double price_increase = 0;
    platform::realtime::MessageReader reader(message.body);
    // Stops the test here on failure, since the comparisons below mean nothing after a partial
    // read.
    ASSERT_TRUE(PlayerSnapshot::read(reader, read, price_increase));
    EXPECT_EQ(reader.remaining(), 0u) << "the server wrote values the client does not read";

    const Player expected = expected_player(record, now);
    EXPECT_EQ(price_increase, kPriceIncrease);
    // Value by value in wire order, so that a failure names the position that disagrees.
    const auto& fields = PlayerSnapshot::fields();
    // Holds the text of each value read, the computed per_click and rate included. If a change to
    // the record makes two of them coincide, the size check below fails even though both sides
    // agree; give the record other numbers then.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string got = text_of(fields[i], read, price_increase);
        EXPECT_EQ(got, text_of(fields[i], expected, kPriceIncrease)) << "value " << i;
        seen.insert(got);
    }
    // Every value differed from every other, so two swapped values could not pass unseen.
    EXPECT_EQ(seen.size(), PlayerSnapshot::kValueCount);
    // Both players start from the same time, so fields that the snapshot does not carry must still
    // be equal.
    EXPECT_EQ(read, expected) << "a field outside the snapshot changed";
}

// --- prices

TEST(ProtocolAgreement, BothSidesPriceEveryGoblinTierAlike) {
    const auto& server_tiers = server::goblin_tiers();
    // Must stop the test on a mismatch, because the loop indexes both tables with the server's
    // size.
    ASSERT_EQ(server_tiers.size(), game::kGoblinTiers.size());
    for (std::size_t i = 0; i < server_tiers.size(); ++i) {
        const auto& s = server_tiers[i];
        const auto& c = game::kGoblinTiers[i];
        SCOPED_TRACE("c" + std::to_string(i + 1));
        // Tier numbers count from 1 while the index counts from 0, so index 0 is c1.
        EXPECT_EQ(s.number, static_cast<int>(i + 1));
        EXPECT_EQ(s.base_price, c.base_price);
        EXPECT_EQ(s.rate_per_minute, c.rate);
        EXPECT_EQ(s.upgrade, c.upgrade);
        EXPECT_EQ(s.upgrade_base_price, c.upgrade_base_price);
    }
}

TEST(ProtocolAgreement, BothSidesSellTheSameItemsAtTheSameBasePrices) {
    // Starts from the client's list: whatever the client offers, the server must find under the
    // same code.
    for (const auto& tier : game::purchase_tiers()) {
        SCOPED_TRACE(std::string(tier.code));
        const auto item = server::find_item(tier.code);
        // Guards the dereference of item below.
        ASSERT_TRUE(item.has_value()) << "the server does not sell it";
        EXPECT_EQ(item->base_price, tier.base_price);
    }
    EXPECT_EQ(server::kU2BasePrice, game::kTapUpgradeBasePrice);
    EXPECT_EQ(server::kMaxBulkUnits, game::kMaxPurchaseUnits);
    // price_increase is static and shared by the whole process. The reset brings back its starting
    // value, so a test that ran earlier cannot affect the comparison.
    game::Data::reset(platform::UtcTime{});
    EXPECT_EQ(server::kPriceIncrease, game::Data::price_increase);
}

TEST(ProtocolAgreement, BothSidesGrowPricesAlike) {
    // bulk_purchase takes no growth factor, so the client must be given the server's own constant
    // for the totals to be comparable.
    constexpr double p = server::kPriceIncrease;
    for (const double base : {10.0, 2'500.0, 50'000'000.0}) {
        for (const int owned : {0, 1, 7, 60, 250}) {
            SCOPED_TRACE("base " + std::to_string(base) + ", owned " + std::to_string(owned));
            // The client works in two steps: it finds the next unit's price, then derives the
            // five-unit and maximum purchases from it. The server's functions start from the base
            // price and the number owned. EXPECT_EQ compares doubles exactly, so both routes must
            // round alike to the last bit; reordering the arithmetic on one side can fail this.
            const double next = game::next_unit_price(base, owned, p);
            EXPECT_EQ(server::next_unit_price(base, owned, p), next);
            EXPECT_EQ(server::five_unit_price(base, owned, p), game::five_unit_price(next, p));
            // Covers an empty purse, one worth three and a half times the next price, so that
            // money is left over, and a very large one.
            for (const double gems : {0.0, next * 3.5, 1e12}) {
                const auto client = game::max_purchase(next, p, gems);
                const auto on_server = server::bulk_purchase(base, owned, gems);
                EXPECT_EQ(on_server.units, client.units) << "gems " << gems;
                EXPECT_EQ(on_server.total, client.total) << "gems " << gems;
            }
        }
    }
}

// The client shows the gems a tap earns; the server credits them. Both read their own multiplier
// table by the pickaxes p1 … p20 owned, below, inside and past its ends.
TEST(ProtocolAgreement, BothSidesMultiplyATapByThePickaxesAlike) {
    // -1, 0 and 21 lie outside p1 to p20, and both sides must answer them alike too.
    for (int owned = -1; owned <= 21; ++owned) {
        EXPECT_EQ(server::pickaxe_multiplier(owned), game::pickaxe_multiplier(owned)) << owned;
    }
}

}  // namespace

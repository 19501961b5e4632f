#include "game/models/Data.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(Data, ResetGivesStartValues) {
    const platform::UtcTime now = platform::from_civil_ticks(638'400'000'000'000'000);
    Data::player.gems = 99;
    Data::price_increase = 3;
    Data::max_video = 1;
    Data::rectaudio = 0;
    Data::banner_url = "x";
    Data::been_warned_disconnected = true;
    Data::partner_nft[14] = 5;

    Data::reset(now);

    EXPECT_EQ(Data::player.gems, 0.0);
    EXPECT_EQ(Data::player.rectaudio_time, now);
    EXPECT_EQ(Data::player.sceneaudio_time, now);
    EXPECT_TRUE(Data::banner_ad.empty());
    EXPECT_TRUE(Data::banner_url.empty());
    EXPECT_TRUE(Data::banner_id.empty());
    EXPECT_EQ(Data::banner_time, 0);
    EXPECT_FALSE(Data::banner_active);
    EXPECT_EQ(Data::banner_started, now);
    EXPECT_EQ(Data::ping_time, now);
    EXPECT_DOUBLE_EQ(Data::price_increase, 1.1);
    EXPECT_DOUBLE_EQ(Data::max_bonus, 1.0);
    EXPECT_EQ(Data::show_videos, 1);
    EXPECT_FALSE(Data::been_warned_disconnected);
    EXPECT_DOUBLE_EQ(Data::personal_prizes, 1.0);
    EXPECT_EQ(Data::boost_cost, 10);
    EXPECT_EQ(Data::vpn + Data::proxy + Data::tor + Data::relay, 0);
    EXPECT_EQ(Data::max_audio, 0);
    EXPECT_EQ(Data::max_video, 20);
    EXPECT_EQ(Data::rectaudio, 1);
    EXPECT_EQ(Data::iconaudio, 1);
    EXPECT_EQ(Data::sceneaudio, 1);
    EXPECT_EQ(Data::network4, 1);
    for (auto v : Data::partner_nft) {
        EXPECT_EQ(v, 0);
    }
}

// Before anything writes them, the process starts with the same values.
TEST(Data, ProcessStartsWithStartValues) {
    // Under CTest each case runs in a process of its own; run together, the case above leaves
    // the same start values behind, so the order of the cases does not matter.
    EXPECT_DOUBLE_EQ(Data::price_increase, 1.1);
    EXPECT_EQ(Data::max_video, 20);
    EXPECT_EQ(Data::rectaudio, 1);
    EXPECT_EQ(Data::iconaudio, 1);
    EXPECT_EQ(Data::sceneaudio, 1);
    EXPECT_NE(Data::ping_time, platform::UtcTime{});
    EXPECT_EQ(Data::ping_time, Data::player.rectaudio_time);
}

}  // namespace
}  // namespace game

#include <gtest/gtest.h>

#include <chrono>

#include "game/ads/AudioAdRules.h"
#include "platform/text/DateTimeFormat.h"

namespace game::audio_ads {
namespace {

using namespace std::chrono_literals;

// 2026-03-03 10:00:00 UTC.
const platform::UtcTime kNow = platform::UtcTime{std::chrono::sys_days{2026y / 3 / 3}} + 10h;

TEST(AudioAdRules, CooldownTableAtItsEdges) {
    const std::pair<std::int32_t, double> rows[] = {
        {-1, 0},   {0, 0},    {1, 60},   {4, 60},   {5, 120},  {9, 120},
        {10, 180}, {14, 180}, {15, 240}, {19, 240}, {20, 300}, {99999, 300},
    };
    for (const auto& [count, seconds] : rows) {
        EXPECT_EQ(GetAudioCooldownSeconds(count), seconds) << count;
    }
}

// The wait after the last advert grows with the adverts heard today.
TEST(AudioAdRules, GlobalCooldown) {
    struct Row {
        std::int32_t heard;
        platform::Ticks ago;
        bool can_play;
    };
    const Row rows[] = {
        {0, 0s, true},     {3, 59s, false},  {3, 59'999ms, false}, {3, 60s, true},
        {20, 299s, false}, {20, 300s, true}, {5, 119s, false},     {5, 120s, true},
        {3, -10s, false},  // the clock set back before the last advert
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.heard) + " heard, " + std::to_string(row.ago.count()));
        const auto cooldown =
            global_cooldown(row.heard, platform::text::format_round_trip(kNow - row.ago), kNow);
        ASSERT_TRUE(cooldown);
        EXPECT_EQ(cooldown->can_play, row.can_play);
        EXPECT_EQ(cooldown->required, GetAudioCooldownSeconds(row.heard));
    }
    // No advert yet: at once, whatever the count.
    const auto first = global_cooldown(20, "", kNow);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->can_play);
    // A stamp that is not a date-time stops the attempt.
    EXPECT_FALSE(global_cooldown(0, "yesterday", kNow));
    // A stamp with an offset is read in UTC.
    EXPECT_TRUE(global_cooldown(3, "2026-03-03T10:59:00+01:00", kNow)->can_play);
    EXPECT_FALSE(global_cooldown(3, "2026-03-03T11:59:30+01:00", kNow)->can_play);
}

// The window runs out on the seconds part of its age: 65 s is a part of 5.
TEST(AudioAdRules, DeduplicationWindowFollowsTheSecondsPart) {
    const std::pair<platform::Ticks, bool> rows[] = {
        {0s, false},  {9'900ms, false}, {10s, true}, {59s, true},
        {60s, false}, {65s, false},     {70s, true}, {-15s, false},
    };
    for (const auto& [age, expired] : rows) {
        EXPECT_EQ(window_expired(kNow + age, kNow), expired) << age.count();
    }
}

// The reward counts the advert it pays: the first four of the day pay 4, the first nine with
// pickaxe 28.
TEST(AudioAdRules, RewardSteps) {
    struct Row {
        std::int32_t heard;
        std::int32_t p28;
        std::int32_t boost;
        const char* label;
    };
    const Row rows[] = {
        {1, 0, 4, "+4"}, {4, 0, 4, "+4"}, {5, 0, 2, "+2"},  {9, 0, 2, "+2"},
        {4, 1, 4, "+4"}, {9, 1, 4, "+4"}, {10, 1, 2, "+2"}, {9, 3, 4, "+4"},
    };
    for (const Row& row : rows) {
        const auto reward = audio_reward(row.heard, row.p28);
        EXPECT_EQ(reward.boost, row.boost) << row.heard << " p28 " << row.p28;
        EXPECT_EQ(reward.label, row.label) << row.heard << " p28 " << row.p28;
    }
}

// Raising the volume goes to a third of the largest level and never lowers a louder one.
TEST(AudioAdRules, RaisedVolumeNeverLowers) {
    const std::tuple<int, int, int> rows[] = {
        {0, 15, 5}, {4, 15, 5}, {5, 15, 5}, {6, 15, 6}, {15, 15, 15}, {0, 7, 2}, {0, 2, 0},
    };
    for (const auto& [level, max, raised] : rows) {
        EXPECT_EQ(raised_volume(level, max), raised) << level << "/" << max;
    }
}

}  // namespace
}  // namespace game::audio_ads

#pragma once

// The server's game record of one account: every value of the player snapshot plus the
// bookkeeping the server needs to keep it honest.

#include <array>
#include <cstdint>
#include <string>

#include "platform/time/UtcTime.h"

namespace devserver::realtime {

struct PlayerRecord {
    std::int64_t account_id = 0;
    std::string display_name;  // from the account, not stored here

    double gems = 0.0;
    double enj_balance = 0.0;
    double prize = 0.0;        // ENJ won in the last closed season
    double season_gems = 0.0;  // this season's score: every gem mined or tapped
    std::int32_t vyx = 0;
    std::int32_t dragon_power = 0;
    std::int32_t clicks_remaining = 0;
    std::int32_t p_active = 0;
    std::int32_t audio = 0;         // audio adverts completed today
    std::int32_t video = 0;         // rewarded videos completed today
    std::int32_t video_boosts = 0;  // video boosts started today: at most one per video
    std::int32_t rectaudio = 0;
    std::int32_t iconaudio = 0;
    std::int32_t sceneaudio = 0;
    std::int32_t ads_this_week = 0;
    std::array<std::int32_t, 19> goblins{};   // c1 .. c19
    std::array<std::int32_t, 23> upgrades{};  // u2 .. u24
    std::array<std::int32_t, 20> markers{};   // m1 .. m20
    std::array<std::int32_t, 28> pickaxes{};  // p1 .. p28
    std::string enj_wallet;
    std::string last_ad_timestamp;
    std::string last_audio_timestamp;

    // Ticks (100 ns) since 1970, UTC.
    std::int64_t last_click_ticks = 0;
    std::int64_t last_advert_ticks = 0;  // the last completion of any network
    // The last completion per network: a repeat within a few seconds is the same advert again,
    // but another network's completion in that time is an advert of its own.
    std::int64_t last_rectaudio_ticks = 0;
    std::int64_t last_iconaudio_ticks = 0;
    std::int64_t last_sceneaudio_ticks = 0;
    std::int64_t last_video_ticks = 0;
    std::int64_t video_boost_until_ticks = 0;
    std::int64_t accrued_at_ticks = 0;
    std::int64_t day = 0;  // UTC day (days since 1970) the daily counters belong to

    [[nodiscard]] bool operator==(const PlayerRecord&) const = default;

    [[nodiscard]] std::int32_t& goblin(int n) {
        return goblins.at(static_cast<std::size_t>(n - 1));
    }
    [[nodiscard]] std::int32_t goblin(int n) const {
        return goblins.at(static_cast<std::size_t>(n - 1));
    }
    [[nodiscard]] std::int32_t& upgrade(int n) {
        return upgrades.at(static_cast<std::size_t>(n - 2));
    }
    [[nodiscard]] std::int32_t upgrade(int n) const {
        return upgrades.at(static_cast<std::size_t>(n - 2));
    }
    [[nodiscard]] std::int32_t& pickaxe(int n) {
        return pickaxes.at(static_cast<std::size_t>(n - 1));
    }
    [[nodiscard]] std::int32_t pickaxe(int n) const {
        return pickaxes.at(static_cast<std::size_t>(n - 1));
    }
};

[[nodiscard]] inline std::int64_t unix_ticks(platform::UtcTime t) {
    return t.time_since_epoch().count();
}
[[nodiscard]] inline platform::UtcTime from_unix_ticks(std::int64_t ticks) {
    return platform::UtcTime{platform::Ticks{ticks}};
}
[[nodiscard]] inline std::int64_t unix_seconds(platform::UtcTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace devserver::realtime

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/UtcTime.h"

namespace game {

// The record of the logged-in player. There is one for the life of the process (Data::player); the
// login reply and every server message overwrite its fields in place. Fields keep the names the
// server and the screens use; several are declared by the game and never used.
class Player {
  public:
    using Counter = std::int32_t Player::*;

    // The three advert attempt times start at the creation time; everything else at 0, false or
    // an empty text.
    explicit Player(platform::UtcTime created)
        : rectaudio_time(created), iconaudio_time(created), sceneaudio_time(created) {}

    std::int32_t Id = 0;
    std::string Email;
    std::string DisplayName;
    std::string SessionTime;
    std::string Wallet;
    std::string External_Wallet;
    double zyrbalance = 0;
    std::string enj_wallet;
    std::string last_ad_timestamp;
    std::string last_audio_timestamp;
    platform::UtcTime rectaudio_time;
    platform::UtcTime iconaudio_time;
    platform::UtcTime sceneaudio_time;
    std::int32_t rectaudio_tries = 0;
    std::int32_t iconaudio_tries = 0;
    std::int32_t sceneaudio_tries = 0;
    std::int32_t vyx = 0;
    double prize = 0;
    std::int32_t ads_this_week = 0;
    std::int32_t dragon_power = 0;
    std::int32_t dragon_essence = 0;
    std::string deposit_wallet;
    double deposit_balance = 0;
    std::string TCString;
    double audio_bonus = 0;
    std::string device_player_name;
    bool boost = false;
    double enj_balance = 0;
    std::int32_t boosts = 0;
    double rate = 0;  // gems per minute
    double gems = 0;
    std::int32_t rank = 0;
    std::int32_t clicks_remaining = 0;
    std::int32_t per_click = 0;
    std::int32_t video_watched = 0;
    std::int32_t video_active = 0;
    bool audio_active = false;
    bool focus_lost_during_advert = false;
    std::int32_t audio = 0;
    std::int32_t video = 0;
    std::int32_t audio_available = 0;
    std::int32_t video_available = 0;
    std::int32_t audio_only = 0;
    std::int32_t rectaudio = 0;
    std::int32_t iconaudio = 0;
    std::int32_t sceneaudio = 0;
    std::int32_t total_advert_count = 0;

    // Goblins owned per tier.
    std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0, c8 = 0, c9 = 0, c10 = 0,
                 c11 = 0, c12 = 0, c13 = 0, c14 = 0, c15 = 0, c16 = 0, c17 = 0, c18 = 0, c19 = 0;
    // Upgrade levels; there is no u1.
    std::int32_t u2 = 0, u3 = 0, u4 = 0, u5 = 0, u6 = 0, u7 = 0, u8 = 0, u9 = 0, u10 = 0, u11 = 0,
                 u12 = 0, u13 = 0, u14 = 0, u15 = 0, u16 = 0, u17 = 0, u18 = 0, u19 = 0, u20 = 0,
                 u21 = 0, u22 = 0, u23 = 0, u24 = 0;
    // Card markers: above 0 draws a border around the goblin tier card and the upgrade card.
    std::int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0, m6 = 0, m7 = 0, m8 = 0, m9 = 0, m10 = 0,
                 m11 = 0, m12 = 0, m13 = 0, m14 = 0, m15 = 0, m16 = 0, m17 = 0, m18 = 0, m19 = 0,
                 m20 = 0;
    // Pickaxes owned, one count per pickaxe number.
    std::int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0, p8 = 0, p9 = 0, p10 = 0,
                 p11 = 0, p12 = 0, p13 = 0, p14 = 0, p15 = 0, p16 = 0, p17 = 0, p18 = 0, p19 = 0,
                 p20 = 0, p21 = 0, p22 = 0, p23 = 0, p24 = 0, p25 = 0, p26 = 0, p27 = 0, p28 = 0;
    std::int32_t p_active = 0;  // the equipped pickaxe; 0 = none

    // The numbered families as tables of fields, first number first: code walks these instead of
    // naming each field.
    static constexpr int kGoblinTiers = 19;  // c1 … c19
    static constexpr int kUpgrades = 23;     // u2 … u24
    static constexpr int kFirstUpgrade = 2;
    static constexpr int kMarkers = 20;   // m1 … m20
    static constexpr int kPickaxes = 28;  // p1 … p28
    static const std::array<Counter, kGoblinTiers> goblin_fields;
    static const std::array<Counter, kUpgrades> upgrade_fields;
    static const std::array<Counter, kMarkers> marker_fields;
    static const std::array<Counter, kPickaxes> pickaxe_fields;

    // The count of pickaxe `number` (p1 for 1 … p28 for 28); nullopt when there is no such field.
    [[nodiscard]] std::optional<std::int32_t> pickaxe(int number) const;

    friend bool operator==(const Player&, const Player&) = default;

    // The purchase counter a server reply names: "c1" … "c19" or "u2" … "u24"; null for any other
    // text (markers and pickaxes are not purchase counters).
    [[nodiscard]] std::int32_t* purchase_counter(std::string_view item);
};

}  // namespace game

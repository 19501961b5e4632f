#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/models/Player.h"
#include "platform/time/UtcTime.h"

namespace game {

// The session-wide values of the process and the current player record. They exist once per
// process, are set to their start values before first use, and are overwritten in place by the
// login reply, the news reply and server messages; returning to the title screen resets nothing.
// Everything here is touched on the main thread only (network messages are handed over to it).
class Data {
  public:
    Data() = delete;

    static Player player;
    static std::string banner_ad;
    static std::string banner_url;
    static std::string banner_id;
    static std::int32_t banner_time;
    static bool banner_active;
    static platform::UtcTime banner_started;
    static platform::UtcTime ping_time;  // arrival of the last PING_SERVER reply
    static double price_increase;        // cost multiplier per item already owned
    static double max_bonus;             // upper bound of Player::audio_bonus
    static std::int32_t show_videos;
    static bool been_warned_disconnected;
    static double personal_prizes;
    static std::int32_t boost_cost;
    static std::int32_t vpn;
    static std::int32_t proxy;
    static std::int32_t tor;
    static std::int32_t relay;
    static std::int32_t max_audio;
    static std::int32_t max_video;
    static std::int32_t rectaudio;  // RectAudio is tried while Player::rectaudio is below this
    static std::int32_t iconaudio;
    static std::int32_t sceneaudio;
    static std::int32_t network4;
    // partner_nft_1 … partner_nft_15, in that order.
    static std::array<std::int32_t, 15> partner_nft;

    // Sets every value (and a new Player created at `now`) to its start value. Runs once when the
    // process starts; tests call it to begin from a known state.
    static void reset(platform::UtcTime now);
};

}  // namespace game

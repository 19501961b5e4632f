/*
 * Defines the session-wide values and gives them their start values during static initialisation:
 * the initialisers below come first, then one call of reset at the end of the file overwrites
 * them. Definitions in one source file initialise in order, so that call finds the strings and the
 * player already constructed. A start value therefore has to be changed in reset, not at its
 * definition.
 */
#include "game/models/Data.h"

#include <chrono>

namespace game {

Player Data::player{platform::UtcTime{}};
std::string Data::banner_ad;
std::string Data::banner_url;
std::string Data::banner_id;
std::int32_t Data::banner_time = 0;
bool Data::banner_active = false;
platform::UtcTime Data::banner_started;
platform::UtcTime Data::ping_time;
double Data::price_increase = 0;
double Data::max_bonus = 0;
std::int32_t Data::show_videos = 0;
bool Data::been_warned_disconnected = false;
double Data::personal_prizes = 0;
std::int32_t Data::boost_cost = 0;
std::int32_t Data::vpn = 0;
std::int32_t Data::proxy = 0;
std::int32_t Data::tor = 0;
std::int32_t Data::relay = 0;
std::int32_t Data::max_audio = 0;
std::int32_t Data::max_video = 0;
std::int32_t Data::rectaudio = 0;
std::int32_t Data::iconaudio = 0;
std::int32_t Data::sceneaudio = 0;
std::int32_t Data::network4 = 0;
std::array<std::int32_t, 15> Data::partner_nft{};

// The start values live in one place, here.
void Data::reset(platform::UtcTime now) {
    // Assigns over the existing record, so pointers to Data::player or its fields stay valid, and
    // its three advert attempt times become now.
    player = Player{now};
    banner_ad.clear();
    banner_url.clear();
    banner_id.clear();
    banner_time = 0;
    banner_active = false;
    banner_started = now;
    ping_time = now;
    price_increase = 1.1;
    max_bonus = 1.0;
    show_videos = 1;
    been_warned_disconnected = false;
    personal_prizes = 1.0;
    boost_cost = 10;
    vpn = 0;
    proxy = 0;
    tor = 0;
    relay = 0;
    max_audio = 0;
    max_video = 20;
    rectaudio = 1;
    iconaudio = 1;
    sceneaudio = 1;
    network4 = 1;
    partner_nft.fill(0);
}

namespace {

// Defined after the values above in this file, so it runs after their own initialisation.
[[maybe_unused]] const bool kStartValuesSet = [] {
    // The system clock may count finer or coarser steps than platform::Ticks, so the time is
    // converted first.
    Data::reset(std::chrono::time_point_cast<platform::Ticks>(std::chrono::system_clock::now()));
    return true;
}();

}  // namespace

}  // namespace game

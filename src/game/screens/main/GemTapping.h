#pragma once

#include <cstdint>
#include <string_view>

namespace game {

class Player;

// The charge meter beside the gem: every accepted tap adds one charge and the meter loses one per
// half second of game time. A tap that brings it to nine while the server still allows tap
// batches is heavy: the meter empties and one batch goes to the server. Every other tap is light.
class ChargeMeter {
  public:
    enum class Tap { Light, Heavy };

    static constexpr std::int32_t kChargesPerBatch = 9;
    static constexpr double kDrainPeriod = 0.5;  // game seconds per lost charge

    // One accepted tap; `clicks_remaining` is the number of batches the server still allows.
    Tap tap(std::int32_t clicks_remaining);
    // Loses one charge for each half second from the drain stamp to the game time, and moves the
    // stamp to the next half second after it. The stamp starts at 0: on a fresh screen (or after
    // a stall) the meter catches up in this one call.
    void drain(double game_time);

    std::int32_t clicks = 0;  // charges; may pass nine while no batch is allowed
    double click_timer = 0;   // game time of the next drain
};

// The colour key of charge light `light` (1 … 8) for a meter at `clicks`: the light's band
// ("red" for 1–2, "orange" 3–4, "yellow" 5–6, "green" 7–8) when lit, otherwise "blank".
[[nodiscard]] std::string_view charge_light_colour(int light, std::int32_t clicks);
inline constexpr int kColouredChargeLights = 8;

// The local estimate of what a tap batch credits, shown on the floating gem:
// the server's gems per tap, or a tenth of the rate once the rate is above 500 ...
[[nodiscard]] bool rate_replaces_per_click(double rate);
[[nodiscard]] double tap_base_amount(std::int32_t per_click, double rate);
// ... times the multiplier for the number of pickaxes 1 … 20 owned (their counts summed).
[[nodiscard]] double pickaxe_multiplier(std::int64_t pickaxes_owned);
// p1 + … + p20: the pickaxes that raise the tap amount (21 … 28 do not).
[[nodiscard]] std::int64_t tap_pickaxes_owned(const Player& player);

}  // namespace game

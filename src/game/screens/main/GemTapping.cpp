#include "game/screens/main/GemTapping.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/models/Player.h"

namespace game {
namespace {

// Above this rate a tenth of the rate replaces the gems per tap.
constexpr double kRateRuleThreshold = 500;
constexpr double kRateShare = 0.1;
// The pickaxes counted for the multiplier: p1 … p20.
constexpr int kTapPickaxes = 20;

// Multiplier by the number of pickaxes owned: index n for n = 0 … 9; 9 or more reads the last.
constexpr std::array<double, 10> kPickaxeMultipliers{1.0, 2.0,  2.3, 2.5,  2.7,
                                                     2.8, 2.85, 2.9, 2.95, 3.0};

}  // namespace

ChargeMeter::Tap ChargeMeter::tap(std::int32_t clicks_remaining) {
    ++clicks;
    if (clicks < kChargesPerBatch || clicks_remaining <= 0) {
        return Tap::Light;
    }
    clicks = 0;
    return Tap::Heavy;
}

void ChargeMeter::drain(double game_time) {
    if (game_time < click_timer) {
        return;
    }
    // Every half second since the stamp drains one charge, all in this one step, and the stamp
    // moves to the next half second after now: a meter that was not drained for a while (a
    // fresh screen late in the run, a stall) is ready for the next tap at once.
    const double due = std::floor((game_time - click_timer) / kDrainPeriod) + 1;
    clicks = due >= static_cast<double>(clicks) ? 0 : clicks - static_cast<std::int32_t>(due);
    click_timer += due * kDrainPeriod;
}

std::string_view charge_light_colour(int light, std::int32_t clicks) {
    static constexpr std::array<std::string_view, 4> kBands{"red", "orange", "yellow", "green"};
    if (light < 1 || light > kColouredChargeLights || clicks < light) {
        return "blank";
    }
    return kBands[static_cast<std::size_t>((light - 1) / 2)];
}

bool rate_replaces_per_click(double rate) {
    return rate > kRateRuleThreshold;
}

double tap_base_amount(std::int32_t per_click, double rate) {
    return rate_replaces_per_click(rate) ? rate * kRateShare : static_cast<double>(per_click);
}

double pickaxe_multiplier(std::int64_t pickaxes_owned) {
    const std::int64_t n =
        std::clamp<std::int64_t>(pickaxes_owned, 0, kPickaxeMultipliers.size() - 1);
    return kPickaxeMultipliers[static_cast<std::size_t>(n)];
}

std::int64_t tap_pickaxes_owned(const Player& player) {
    std::int64_t sum = 0;
    for (int i = 0; i < kTapPickaxes; ++i) {
        sum += player.*Player::pickaxe_fields[static_cast<std::size_t>(i)];
    }
    return sum;
}

}  // namespace game

#pragma once

#include <string>

#include "platform/time/UtcTime.h"

// The weekly season ends every Tuesday at 12:00:00 UTC.
namespace game {

// Time left until the next season end; at the end itself a full week is left.
[[nodiscard]] platform::Ticks season_remaining(platform::UtcTime now);

// "season ends  " (two spaces) and the time left as days:hh:mm:ss, days without leading zeros
// ("season ends  3:04:05:06").
[[nodiscard]] std::string season_countdown_text(platform::UtcTime now);

}  // namespace game

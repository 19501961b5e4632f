#pragma once

// What a record earns with time and per tap. Production is credited lazily: every request that
// reads or changes gems first calls accrue(), which credits the minutes since the last credit at
// the rate of those minutes (doubled for the part that a video boost covered).

#include "devserver/realtime/PlayerRecord.h"
#include "platform/time/UtcTime.h"

namespace devserver::realtime {

// Gems per minute without the video boost: each tier at its rate, +10 % per level of its
// upgrade, and all of it +0.1 % per unit of u18.
[[nodiscard]] double base_rate(const PlayerRecord& record);
[[nodiscard]] bool video_boost_active(const PlayerRecord& record, platform::UtcTime now);
// The rate the player sees: doubled while a video boost runs.
[[nodiscard]] double current_rate(const PlayerRecord& record, platform::UtcTime now);

// Gems per tap as the client shows it (the base plus the u2 levels).
[[nodiscard]] std::int32_t per_click(const PlayerRecord& record);
// What one tap batch pays: the per-tap value, or a tenth of a minute's production once the rate
// passes 500, times the multiplier of the pickaxes p1 .. p20 owned. The client shows the same.
[[nodiscard]] double tap_credit(const PlayerRecord& record, platform::UtcTime now);

// Credits production up to now. An instant at or before the last credit credits nothing and
// leaves the stamp where it is, so no minute is ever paid twice.
void accrue(PlayerRecord& record, platform::UtcTime now);
// Starts the daily counters afresh (adverts today, tap batches) when now is on a later UTC day.
void roll_day(PlayerRecord& record, platform::UtcTime now);

// Days since 1970 of a UTC instant.
[[nodiscard]] std::int64_t utc_day(platform::UtcTime t);

}  // namespace devserver::realtime

#pragma once

// The audio advert rules that need no scene: the cooldown table, the global cooldown, the
// de-duplication window and the reward steps. AudioAdHandler applies them; tests walk them as
// tables on exact instants.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/UtcTime.h"

namespace game::audio_ads {

// Seconds to wait after `count` adverts (or attempts): the audio ladder (kAudioCooldowns).
[[nodiscard]] double GetAudioCooldownSeconds(std::int32_t count);

// Total seconds from `then` to `now` (negative when the clock was set back before it).
[[nodiscard]] double total_seconds(platform::UtcTime now, platform::UtcTime then);

// The global cooldown: `adverts_today` adverts heard, the last at the round-trip text
// `last_audio_timestamp`.
struct GlobalCooldown {
    bool can_play = true;
    double elapsed = 0;   // seconds since the last advert; 0 when there was none
    double required = 0;  // seconds the table asks for
};
// nullopt when the stamp is not empty and cannot be read as a date-time.
[[nodiscard]] std::optional<GlobalCooldown> global_cooldown(std::int32_t adverts_today,
                                                            std::string_view last_audio_timestamp,
                                                            platform::UtcTime now);

// The de-duplication window has run out: the seconds part (0–59, not the total) of the time
// since it started is 10 or more.
[[nodiscard]] bool window_expired(platform::UtcTime now, platform::UtcTime window_start);

// The reward of one audio advert, `adverts_today` already counting it: +4 for the first four of
// the day (the first nine with pickaxe 28), else +2.
struct AudioReward {
    std::int32_t boost;
    std::string label;
};
[[nodiscard]] AudioReward audio_reward(std::int32_t adverts_today, std::int32_t pickaxe28);

// The volume step that raises the music volume to a third of `max_level` without ever lowering
// a louder one.
[[nodiscard]] int raised_volume(int level, int max_level);

}  // namespace game::audio_ads

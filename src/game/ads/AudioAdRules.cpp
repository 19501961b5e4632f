/*
 * Turns the day's advert count, the last advert's stamp and the current time into plain answers:
 * how long to wait, whether an advert may play and what it pays. No state is kept between calls.
 */
#include "game/ads/AudioAdRules.h"

#include <algorithm>
#include <chrono>

#include "game/ads/CooldownLadder.h"
#include "game/models/ElapsedTime.h"
#include "platform/text/DateTimeFormat.h"

namespace game::audio_ads {

double GetAudioCooldownSeconds(std::int32_t count) {
    return cooldown_seconds(kAudioCooldowns, count);
}

double total_seconds(platform::UtcTime now, platform::UtcTime then) {
    return std::chrono::duration<double>(now - then).count();
}

std::optional<GlobalCooldown> global_cooldown(std::int32_t adverts_today,
                                              std::string_view last_audio_timestamp,
                                              platform::UtcTime now) {
    GlobalCooldown out;
    out.required = GetAudioCooldownSeconds(adverts_today);
    // With no earlier advert can_play keeps its default true, even when required is above zero.
    if (last_audio_timestamp.empty()) {
        return out;
    }
    const auto last = platform::text::parse_utc(last_audio_timestamp);
    if (!last) {
        return std::nullopt;
    }
    out.elapsed = total_seconds(now, *last);
    // After 5 adverts required is 120, so 119 s still blocks and 120 s allows.
    out.can_play = out.elapsed >= out.required;
    return out;
}

bool window_expired(platform::UtcTime now, platform::UtcTime window_start) {
    return seconds_part(now, window_start) >= 10;
}

AudioReward audio_reward(std::int32_t adverts_today, std::int32_t pickaxe28) {
    if (adverts_today <= 4 || (adverts_today <= 9 && pickaxe28 >= 1)) {
        return {4, "+4"};
    }
    return {2, "+2"};
}

int raised_volume(int level, int max_level) {
    // Integer division: a max_level of 15 gives 5, so level 3 becomes 5 and 9 stays.
    return std::max(level, max_level / 3);
}

}  // namespace game::audio_ads

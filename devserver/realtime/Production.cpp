/*
 * Turns a record's goblins, upgrades and pickaxes into gems per minute and per tap, and books the
 * result on the record. Both the displayed rate and the booked production build on base_rate(),
 * but accrue() adds the video boost itself, since a boost may cover only part of the interval. It
 * applies the record's present levels to the whole interval, so it has to run before a change to
 * them.
 */
#include "devserver/realtime/Production.h"

#include <algorithm>

#include "devserver/realtime/Economy.h"

namespace devserver::realtime {
namespace {

constexpr double kTicksPerMinute = 60.0 * 10'000'000.0;
constexpr std::int64_t kTicksPerDay = 86'400LL * 10'000'000LL;

}  // namespace

double base_rate(const PlayerRecord& record) {
    double rate = 0.0;
    for (const auto& tier : goblin_tiers()) {
        const double levels = record.upgrade(tier.upgrade);
        // Levels add up instead of compounding: three levels at +10 % give a factor of 1.3, not
        // 1.331.
        rate += record.goblin(tier.number) * tier.rate_per_minute *
                (1.0 + kUpgradeBoostPerLevel * levels);
    }
    return rate * (1.0 + kBoostPerU18 * record.upgrade(18));
}

bool video_boost_active(const PlayerRecord& record, platform::UtcTime now) {
    return unix_ticks(now) < record.video_boost_until_ticks;
}

double current_rate(const PlayerRecord& record, platform::UtcTime now) {
    const double rate = base_rate(record);
    return video_boost_active(record, now) ? rate * kVideoBoostFactor : rate;
}

std::int32_t per_click(const PlayerRecord& record) {
    return kBasePerClick + kPerClickPerU2Level * record.upgrade(2);
}

double tap_credit(const PlayerRecord& record, platform::UtcTime now) {
    const double rate = current_rate(record, now);
    // The boosted rate is compared, so a base rate of 300 pays 60 per batch while a doubling boost
    // runs.
    double amount = rate > kRateForRateBasedTaps ? rate * 0.1 : per_click(record);
    int owned = 0;
    for (int n = 1; n <= 20; ++n) {
        owned += record.pickaxe(n);
    }
    return amount * pickaxe_multiplier(owned);
}

void accrue(PlayerRecord& record, platform::UtcTime now) {
    const std::int64_t to = unix_ticks(now);
    const std::int64_t from = record.accrued_at_ticks;
    // A zero stamp means nothing was credited yet: the clock starts here, or the first credit
    // would reach back to 1970.
    if (from == 0) {
        record.accrued_at_ticks = to;
        return;
    }
    if (to <= from) {
        // Credited up to a later instant already (a season closing at its planned end, or a
        // clock set back): moving the stamp back would pay the minutes in between twice.
        return;
    }
    record.accrued_at_ticks = to;
    const double minutes = static_cast<double>(to - from) / kTicksPerMinute;
    const std::int64_t boosted_until = std::min(to, record.video_boost_until_ticks);
    // A boost that ended before the last credit would otherwise count as negative minutes.
    const double boosted_minutes =
        boosted_until > from ? static_cast<double>(boosted_until - from) / kTicksPerMinute : 0.0;
    const double rate = base_rate(record);
    // Ten minutes at 100 with four of them doubled earn 1000 + 400.
    const double earned = rate * minutes + rate * (kVideoBoostFactor - 1.0) * boosted_minutes;
    record.gems += earned;
    record.season_gems += earned;
}

std::int64_t utc_day(platform::UtcTime t) {
    const std::int64_t ticks = unix_ticks(t);
    // Rounds down before 1970 too: tick -1 falls on day -1, where plain division would give 0.
    return ticks >= 0 ? ticks / kTicksPerDay : (ticks - kTicksPerDay + 1) / kTicksPerDay;
}

void roll_day(PlayerRecord& record, platform::UtcTime now) {
    const std::int64_t today = utc_day(now);
    if (today <= record.day) {
        return;
    }
    record.day = today;
    record.audio = 0;
    record.video = 0;
    record.video_boosts = 0;
    record.rectaudio = 0;
    record.iconaudio = 0;
    record.sceneaudio = 0;
    record.clicks_remaining = kDailyTapBatches;
}

}  // namespace devserver::realtime

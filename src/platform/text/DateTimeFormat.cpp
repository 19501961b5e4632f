/*
 * Turns a UTC instant into text with seven decimals and reads such text back, along with shorter
 * forms. Instants are handled in ticks, ten million to the second. parse_utc() moves one Cursor
 * through the text: the date, then read_time(), then read_zone(), each going on where the last
 * stopped, and a nullopt from one ends the parse. Offset and rounding are applied by arithmetic at
 * the end, so the range is checked on the result.
 */
#include "platform/text/DateTimeFormat.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace platform::text {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr int kMaxOffsetMinutes = 14 * 60;

// Reads fixed-width fields of digits from a text, front to back.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
    // The '\0' given at the end is neither a digit nor a space, so the reading loops stop there
    // without a bounds check of their own.
    [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[pos_]; }
    [[nodiscard]] bool peek_digit() const {
        // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
        return std::isdigit(static_cast<unsigned char>(peek())) != 0;
    }

    bool take(char c) {
        if (peek() != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    // Exactly `width` digits.
    std::optional<int> number(int width) {
        // A failure leaves the digits read so far consumed, so the callers give up rather than try
        // another form.
        int value = 0;
        for (int i = 0; i < width; ++i) {
            if (!peek_digit()) {
                return std::nullopt;
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }
    // Fractional digits after a decimal point, as ticks rounded half up (may reach one second).
    std::int64_t fraction_ticks() {
        // Seven digits make a full tick count: "5" is padded to 5000000, and "12345678" gives
        // 1234567 plus 1 for its eighth digit. Digits after the eighth are consumed but change
        // nothing.
        std::int64_t ticks = 0;
        int count = 0;
        bool round_up = false;
        while (peek_digit()) {
            const int digit = text_[pos_++] - '0';
            if (count < 7) {
                ticks = ticks * 10 + digit;
            } else if (count == 7) {
                round_up = digit >= 5;
            }
            ++count;
        }
        for (; count < 7; ++count) {
            ticks *= 10;
        }
        return ticks + (round_up ? 1 : 0);
    }
    void skip_spaces() {
        while (std::isspace(static_cast<unsigned char>(peek())) != 0) {
            ++pos_;
        }
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// fraction can equal a whole second after rounding, so it stays apart from second and is added to
// the instant at the end, where it carries over.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;  // ticks
};

// Seconds are optional and a fraction needs them: "12:30" and "12:30:05.2" pass, "12" does not.
std::optional<TimeOfDay> read_time(Cursor& in) {
    TimeOfDay time;
    const auto hour = in.number(2);
    if (!hour || !in.take(':')) {
        return std::nullopt;
    }
    const auto minute = in.number(2);
    if (!minute) {
        return std::nullopt;
    }
    time.hour = *hour;
    time.minute = *minute;
    if (in.take(':')) {
        const auto second = in.number(2);
        if (!second) {
            return std::nullopt;
        }
        time.second = *second;
        if (in.take('.')) {
            if (!in.peek_digit()) {
                return std::nullopt;
            }
            time.fraction = in.fraction_ticks();
        }
    }
    // Second 60 is refused, so leap seconds do not parse.
    if (time.hour > 23 || time.minute > 59 || time.second > 59) {
        return std::nullopt;
    }
    return time;
}

// "Z" → 0; "+hh:mm", "+hhmm", "+hh" (or "-") → minutes east of UTC; nothing → 0.
std::optional<int> read_zone(Cursor& in) {
    if (in.take('Z')) {
        return 0;
    }
    int sign = 0;
    if (in.take('+')) {
        sign = 1;
    } else if (in.take('-')) {
        sign = -1;
    } else {
        return 0;
    }
    const auto hours = in.number(2);
    if (!hours) {
        return std::nullopt;
    }
    int minutes = 0;
    if (in.peek_digit() || in.take(':')) {
        const auto read = in.number(2);
        if (!read) {
            return std::nullopt;
        }
        minutes = *read;
    }
    // "-05:30" gives 5 * 60 + 30 = 330 and returns -330. "+14:00" is 840 and just passes; "+14:01"
    // does not.
    const int total = *hours * 60 + minutes;
    if (minutes > 59 || total > kMaxOffsetMinutes) {
        return std::nullopt;
    }
    return sign * total;
}

}  // namespace

std::string format_round_trip(UtcTime instant) {
    // floor, not truncation, keeps in_day from going negative before 1970: one second before the
    // epoch belongs to the day before, at 86399 seconds.
    const auto day = std::chrono::floor<days>(instant);
    const std::chrono::year_month_day date{sys_days{day}};
    const std::int64_t in_day = (instant - day).count();
    const std::int64_t seconds = in_day / kTicksPerSecond;
    const int year = static_cast<int>(date.year());
    char buffer[64];
    // The sign is printed apart so that the year keeps four digits: -5 becomes "-0005". An in_day
    // of 456781234567 is 45678 seconds and 1234567 ticks, printed as 12:41:18.1234567.
    std::snprintf(buffer, sizeof buffer, "%s%04d-%02u-%02uT%02lld:%02lld:%02lld.%07lldZ",
                  year < 0 ? "-" : "", year < 0 ? -year : year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(in_day % kTicksPerSecond));
    return buffer;
}

std::optional<UtcTime> parse_utc(std::string_view text) {
    Cursor in(text);
    in.skip_spaces();
    const auto year = in.number(4);
    if (!year || !in.take('-')) {
        return std::nullopt;
    }
    const auto month = in.number(2);
    if (!month || !in.take('-')) {
        return std::nullopt;
    }
    const auto day = in.number(2);
    if (!day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() refuses days such as 30 February; year 0 is valid to chrono and needs its own test.
    if (*year < 1 || !date.ok()) {
        return std::nullopt;
    }
    TimeOfDay time;
    int offset_minutes = 0;
    // A T demands a time after it. A date alone, or with trailing spaces, means midnight UTC.
    const bool has_t = in.take('T');
    if (!has_t) {
        in.skip_spaces();
    }
    if (has_t || !in.at_end()) {
        const auto read = read_time(in);
        if (!read) {
            return std::nullopt;
        }
        time = *read;
        const auto zone = read_zone(in);
        if (!zone) {
            return std::nullopt;
        }
        offset_minutes = *zone;
    }
    in.skip_spaces();
    if (!in.at_end()) {
        return std::nullopt;
    }
    // May be negative or pass the end of the day, and the sum below then moves the date: 01:30 at
    // +02:00 gives (90 - 120) * 60 = -1800, which is 23:30 the day before.
    const std::int64_t seconds_of_day =
        (time.hour * 60 + time.minute - offset_minutes) * 60LL + time.second;
    const UtcTime instant =
        UtcTime{sys_days{date}} + Ticks{seconds_of_day * kTicksPerSecond} + Ticks{time.fraction};
    const std::int64_t ticks = to_civil_ticks(instant);
    // The year was in range as written, but the offset or the rounding can push the instant out:
    // "9999-12-31T23:59:59.99999995" rounds up into year 10000 and is refused.
    constexpr std::int64_t kFirstTickAfterYear9999 = 3'155'378'976'000'000'000;
    if (ticks < 0 || ticks >= kFirstTickAfterYear9999) {
        return std::nullopt;
    }
    return instant;
}

}  // namespace platform::text

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/time/UtcTime.h"

namespace platform::text {

// The round-trip form "o" of a UTC instant: "2026-03-01T12:00:00.0000000Z" (four-digit year,
// seven fractional digits, "Z"). Outside the years 0001-9999, which is all the runtime's date type
// holds, the proleptic Gregorian year is written with the digits it needs and a minus sign before
// year 0: the instant before 0001-01-01 is "0000-12-31T23:59:59.9999999Z"; others read "-0001-…"
// or "10000-…". parse_utc reads only 0001-9999.
[[nodiscard]] std::string format_round_trip(UtcTime instant);

// Reads a date-time text with invariant rules and gives the instant in UTC:
//   date        "YYYY-MM-DD"
//   then        optionally "T" or spaces and a time "hh:mm", "hh:mm:ss" or "hh:mm:ss.fffffff"
//               (any number of fractional digits; rounded to the nearest 100 ns)
//   then        optionally a zone: "Z", or an offset "+hh:mm", "-hh:mm", "+hhmm", "+hh"
// Surrounding white space is ignored. A text without a zone is taken as UTC; an offset is taken
// off ("13:00+01:00" is 12:00 UTC); a bare date is midnight. Returns nullopt for anything else,
// for fields out of range (month 13, 30 February, hour 24) and for results outside 0001-9999.
[[nodiscard]] std::optional<UtcTime> parse_utc(std::string_view text);

}  // namespace platform::text

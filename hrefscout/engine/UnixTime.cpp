#include "UnixTime.h"

#include "DateTime.h"
#include "Exception.h"
#include "TimeZone.h"

#include <climits>
#include <cmath>

namespace {
constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as a date-time
constexpr long long TicksPerSecond = 100000;  // 10 microseconds

// The moment n seconds after 1970-01-01 00:00:00, through EncodeDateTime, so that it is the
// same double as the same moment read from an HTTP header.
double MomentOfUnixSeconds(long long n) {
    long long days = n / 86400;
    long long secs = n % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int year, month, day;
    CivilFromDays(days + static_cast<long long>(UnixEpochDays), year, month, day);
    return EncodeDateTime(year, month, day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                          static_cast<int>(secs % 60));
}

double BiasDays() { return TimeZoneBaseBiasMinutes() * MinutesPerDayInv; }
}  // namespace

bool TryDateTimeToUnixSeconds(double t, int32_t& seconds) {
    const double raw = (t - UnixEpochDays) * 86400.0;
    // Far outside the 32-bit range (or not a number): no need to round.
    if (!(std::fabs(raw) < 1e12)) return false;
    // A day count holds a whole second up to a hair (well under 1 µs) low or high; rounding to
    // 10 µs first gives such a moment its own second, and truncation then drops real fractions.
    const long long ticks = std::llround(raw * static_cast<double>(TicksPerSecond));
    const long long whole = ticks / TicksPerSecond;  // toward zero
    if (whole < INT32_MIN || whole > INT32_MAX) return false;
    seconds = static_cast<int32_t>(whole);
    return true;
}

int32_t DateTimeToUnixSeconds(double t) {
    int32_t n;
    if (!TryDateTimeToUnixSeconds(t, n)) throw Exception("Date-time out of the range of Unix seconds");
    return n;
}

bool TryLocalToUnixSeconds(double t, int32_t& seconds) { return TryDateTimeToUnixSeconds(t + BiasDays(), seconds); }

int32_t LocalToUnixSeconds(double t) { return DateTimeToUnixSeconds(t + BiasDays()); }

double UnixSecondsToDateTime(int32_t n) { return MomentOfUnixSeconds(n); }

double UnixSecondsToLocal(int32_t n) {
    // Shifting the seconds before building the moment keeps it a whole-second moment built the
    // one way; the value equals UnixSecondsToDateTime(n) − bias.
    return MomentOfUnixSeconds(static_cast<long long>(n) - static_cast<long long>(TimeZoneBaseBiasMinutes()) * 60);
}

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

// Unix seconds of the first and the last second of the years a date-time holds (0001-01-01
// 00:00:00 and 9999-12-31 23:59:59 UTC).
constexpr long long FirstWideSecond = -62135596800LL;
constexpr long long LastWideSecond = 253402300799LL;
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

bool TryDateTimeToWideUnixSeconds(double t, int64_t& seconds) {
    if (!std::isfinite(t)) return false;
    int32_t narrow;
    if (TryDateTimeToUnixSeconds(t, narrow)) {
        seconds = narrow;
        return true;
    }
    // Far from 1970 the day count is read through its fields, which also follow the count back
    // before 1899-12-30 (there the fraction still adds a time of day).
    if (!(std::fabs(t) < 3.0e6)) return false;
    const TDateTimeFields f = DecodeDateTime(t);
    if (!IsValidDate(f.year, f.month, f.day)) return false;
    const long long n = (DaysFromCivil(f.year, f.month, f.day) - static_cast<long long>(UnixEpochDays)) * 86400 +
                        f.hour * 3600 + f.minute * 60 + f.second;
    if (n < FirstWideSecond || n > LastWideSecond) return false;
    seconds = n;
    return true;
}

bool TryWideUnixSecondsToDateTime(int64_t n, double& t) {
    if (n < FirstWideSecond || n > LastWideSecond) return false;
    t = MomentOfUnixSeconds(n);
    return true;
}

bool TryWideUnixSecondsToLocal(int64_t n, double& t) {
    return TryWideUnixSecondsToDateTime(n - static_cast<long long>(TimeZoneBaseBiasMinutes()) * 60, t);
}

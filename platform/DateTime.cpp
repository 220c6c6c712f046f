/*
 * Converts between calendar fields and a moment held as one double of days. Encoding turns the
 * date into a whole day number and lets MomentOfDaySeconds put the time of day to it; decoding
 * turns the double into whole milliseconds and splits those. AddSeconds joins both ways: it
 * decodes, counts in integer seconds and encodes again. Nothing is kept between calls.
 */
#include "DateTime.h"

#include "Exception.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr long long MSecsPerDay = 86400000LL;
// Days from 1970-01-01 (civil) to 1899-12-30.
constexpr long long EpochShift = 25569;
}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The range check also guards the table index below; month 0 or 13 gives 0 days, so no day is
    // valid in it.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Howard Hinnant's days_from_civil, shifted to the 1899-12-30 origin.
long long DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, so a leap day is the last day of its year and the month
    // lengths before it follow one formula. 2000-03-01 gives era 5 and doe 0, hence 5 * 146097 -
    // 719468 + 25569 = 36586.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468 + EpochShift;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
    long long z = days - EpochShift + 719468;
    // Division cuts toward zero, so a negative z is first moved down by 146096 to get the floor;
    // doe then stays within 0..146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the last day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the March year before, so they get one year more.
    year = static_cast<int>(y + (month <= 2));
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result) {
    if (!IsValidDate(year, month, day)) return false;
    // 24:00 and a 60th second are refused; result is left untouched on failure.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    result = MomentOfDaySeconds(DaysFromCivil(year, month, day), hour * 3600 + minute * 60 + second);
    return true;
}

double MomentOfDaySeconds(long long days, int secondOfDay) {
    const double whole = static_cast<double>(days);
    const double time = static_cast<double>(secondOfDay) / 86400.0;
    // Before 1899-12-30 the day count goes back while the time of day still runs forward.
    return whole >= 0 ? whole + time : whole - time;
}

double AddSeconds(double moment, long long seconds) {
    const TDateTimeFields f = DecodeDateTime(moment);
    const long long total =
        DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second + seconds;
    // The division cuts toward zero, so a negative remainder borrows a day. One second before
    // 1899-12-30 00:00 has total -1, which becomes day -1 and second 86399.
    long long days = total / 86400;
    long long second = total % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    const double result = MomentOfDaySeconds(days, static_cast<int>(second));
    if (f.msec == 0) return result;
    const double fraction = f.msec / static_cast<double>(MSecsPerDay);
    // The milliseconds follow the sign rule of MomentOfDaySeconds: on a negative day a later time
    // lies further from zero.
    return days >= 0 ? result + fraction : result - fraction;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    double r;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, r)) throw Exception("Invalid argument to date encode");
    return r;
}

TDateTimeFields DecodeDateTime(double value) {
    // Rounding comes before the split, so a carry reaches all fields: 23:59:59.9996 becomes 00:00
    // of the next day, not a second of 60.
    const long long total = std::llround(value * static_cast<double>(MSecsPerDay));
    const long long dayPart = total / MSecsPerDay;  // toward zero
    // The time of day is read from the absolute value: -1.25 gives day -1 and 21600000 ms, which
    // is 06:00.
    long long ms = std::llabs(total) % MSecsPerDay;
    TDateTimeFields f{};
    CivilFromDays(dayPart, f.year, f.month, f.day);
    f.hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    f.minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    f.second = static_cast<int>(ms / 1000);
    f.msec = static_cast<int>(ms % 1000);
    return f;
}

std::string FormatDateTimeYMDHN(double value) {
    const TDateTimeFields f = DecodeDateTime(value);
    char buf[64];
    // Seconds are cut, not rounded: 12:34:59 shows as 12:34.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute);
    return buf;
}

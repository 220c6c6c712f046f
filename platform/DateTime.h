#pragma once
// Date-time values: a double of days since 1899-12-30 00:00, the fraction being the time of day.
// Before that day the integer part counts back and the fraction still adds a time of day.
#include <string>

constexpr double MinutesPerDayInv = 1.0 / 1440.0;

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
// Days from 1899-12-30 to the given calendar date.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

// Every whole-second moment is built here: whole days plus seconds of the day / 86400, so the
// same moment is the same double whatever its source. Returns false for an impossible moment.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result);
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second);  // throws
// The one builder behind the two above: a day count from 1899-12-30 and a second of that day
// (0..86399).
double MomentOfDaySeconds(long long days, int secondOfDay);
// The moment a whole number of seconds later (earlier when negative), rebuilt by the builder
// above: a zone bias added as a day fraction would leave the result a last bit off the same
// moment read from a header. A fraction of a second in the moment is kept beside it.
double AddSeconds(double moment, long long seconds);

struct TDateTimeFields {
    int year, month, day, hour, minute, second, msec;
};
// Rounds to the millisecond, then cuts to the fields.
TDateTimeFields DecodeDateTime(double value);

// yyyy/mm/dd hh:nn
std::string FormatDateTimeYMDHN(double value);

#pragma once
// Moments (days since 1899-12-30, as DateTime.h holds them) to and from the Unix seconds that the
// result files and the report's attributes carry.
#include <cstdint>

// Whole seconds from 1970-01-01 00:00:00 to t, truncated toward zero after rounding the product
// to 10 microseconds (so a whole-second moment held a hair low is still its own second).
// The Try form reports false when the count does not fit a signed 32-bit integer; the plain form
// raises an error then.
bool TryDateTimeToUnixSeconds(double t, int32_t& seconds);
int32_t DateTimeToUnixSeconds(double t);
// Local time to UTC seconds, with the system's base bias read at this call.
bool TryLocalToUnixSeconds(double t, int32_t& seconds);
int32_t LocalToUnixSeconds(double t);
// 1970-01-01 00:00:00 + n seconds, built as every whole-second moment is (EncodeDateTime).
double UnixSecondsToDateTime(int32_t n);
// UTC seconds to local time, with the system's base bias read at this call.
double UnixSecondsToLocal(int32_t n);

// The same conversions over every moment a date-time holds (years 1 to 9999), for the files
// that can carry a date outside the 32-bit count. Inside that count they give exactly what the
// 32-bit forms give. Outside it a moment is rounded to the millisecond before its second is cut
// (a far day count holds a whole second less exactly than 10 microseconds). Each reports false
// for a moment or a count outside those years, and for a value that is not a number.
bool TryDateTimeToWideUnixSeconds(double t, int64_t& seconds);
bool TryWideUnixSecondsToDateTime(int64_t n, double& t);
bool TryWideUnixSecondsToLocal(int64_t n, double& t);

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

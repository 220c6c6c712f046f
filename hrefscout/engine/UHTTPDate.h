#pragma once
// Dates of HTTP headers (RFC 1123, RFC 850 and asctime forms) as date-time values in GMT.
#include <cstdint>
#include <string>
#include <string_view>

// 0 for any text that is not a readable date in the form its first blank selects.
double HTTPDateToDateTime(std::string_view text);
// The moment (GMT) in the RFC 1123 form, "Mon, 15 Mar 1999 00:05:00 GMT"; empty for 0 or a
// moment before 1900 or after 9999.
std::string DateTimeToHTTPDate(double moment);
// "Jan" .. "Dec" → 1 .. 12, exact and case-sensitive; anything else 0.
uint16_t MonthOfName(std::string_view text);
// Each raises an error when its fields cannot be read.
double ParseRFC1123Date(std::string_view text);
double ParseRFC850Date(std::string_view text);
double ParseAsctimeDate(std::string_view text);

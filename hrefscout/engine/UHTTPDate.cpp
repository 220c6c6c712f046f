#include "UHTTPDate.h"

#include "AsciiText.h"
#include "DateTime.h"
#include "Exception.h"

#include <cstdio>

namespace {

class EDateFormat : public Exception {
public:
    EDateFormat() : Exception("not an HTTP date") {}
};

// The field at a 1-based position and length, as a decimal integer: leading blanks are allowed,
// anything else that is not a digit (a sign, a trailing blank, an empty field) fails.
int Field(std::string_view text, size_t start, size_t length) {
    if (start < 1 || start - 1 + length > text.size()) throw EDateFormat();
    const std::string_view f = text.substr(start - 1, length);
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    int value = 0;
    if (!ParseDecimal(f.substr(i), value)) throw EDateFormat();
    return value;
}

uint16_t Month(std::string_view text, size_t start) {
    if (start < 1 || start - 1 + 3 > text.size()) throw EDateFormat();
    const uint16_t m = MonthOfName(text.substr(start - 1, 3));
    if (m == 0) throw EDateFormat();
    return m;
}

double Build(int year, int month, int day, int hour, int minute, int second) {
    double result;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, result)) throw EDateFormat();
    return result;
}

}  // namespace

uint16_t MonthOfName(std::string_view text) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (uint16_t i = 0; i < 12; ++i)
        if (text == names[i]) return static_cast<uint16_t>(i + 1);
    return 0;
}

// Sun, 06 Nov 1994 08:49:37 GMT
double ParseRFC1123Date(std::string_view t) {
    const int day = Field(t, 6, 2);
    const int month = Month(t, 9);
    const int year = Field(t, 13, 4);
    return Build(year, month, day, Field(t, 18, 2), Field(t, 21, 2), Field(t, 24, 2));
}

// Sunday, 06-Nov-94 08:49:37 GMT: the day name is cut off first.
double ParseRFC850Date(std::string_view text) {
    const size_t blank = text.find(' ');
    const std::string_view t = blank == std::string_view::npos ? text : text.substr(blank + 1);
    const int day = Field(t, 1, 2);
    const int month = Month(t, 4);
    int year = Field(t, 8, 2);
    year += year < 80 ? 2000 : 1900;
    return Build(year, month, day, Field(t, 11, 2), Field(t, 14, 2), Field(t, 17, 2));
}

// Sun Nov  6 08:49:37 1994
double ParseAsctimeDate(std::string_view t) {
    const int day = Field(t, 9, 2);
    const int month = Month(t, 5);
    const int year = Field(t, 21, 4);
    return Build(year, month, day, Field(t, 12, 2), Field(t, 15, 2), Field(t, 18, 2));
}

double HTTPDateToDateTime(std::string_view text) {
    try {
        const size_t blank = text.find(' ');
        if (blank == 4) return ParseRFC1123Date(text);
        if (blank == 3) return ParseAsctimeDate(text);
        return ParseRFC850Date(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string DateTimeToHTTPDate(double moment) {
    if (moment <= 0) return std::string();
    const TDateTimeFields f = DecodeDateTime(moment);
    if (f.year < 1900 || f.year > 9999) return std::string();
    static const char* const days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1970-01-01
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const long long sinceEpoch = DaysFromCivil(f.year, f.month, f.day) - DaysFromCivil(1970, 1, 1);
    const long long weekday = ((sinceEpoch % 7) + 7) % 7;
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[weekday], f.day,
                  months[f.month - 1], f.year, f.hour, f.minute, f.second);
    return text;
}

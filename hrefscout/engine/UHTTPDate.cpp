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

// The readers below fail by returning false, so that a header that is no date (or none at all,
// as in most answers) costs no exception; the public parsers turn a failure into one.

// The field at a 1-based position and length, as a decimal integer: leading blanks are allowed,
// anything else that is not a digit (a sign, a trailing blank, an empty field) fails.
bool Field(std::string_view text, size_t start, size_t length, int& value) {
    if (start < 1 || start - 1 + length > text.size()) return false;
    const std::string_view f = text.substr(start - 1, length);
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    value = 0;
    return ParseDecimal(f.substr(i), value);
}

bool Month(std::string_view text, size_t start, int& month) {
    if (start < 1 || start - 1 + 3 > text.size()) return false;
    month = MonthOfName(text.substr(start - 1, 3));
    return month != 0;
}

// The date and time fields at their positions (1-based), read in this order; each parser names
// where its fields stand.
struct TDateLayout {
    size_t Day, Month, Year, YearLength, Hour, Minute, Second;
};

bool ReadDate(std::string_view t, const TDateLayout& at, bool twoDigitYear, double& result) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!Field(t, at.Day, 2, day) || !Month(t, at.Month, month) || !Field(t, at.Year, at.YearLength, year))
        return false;
    if (twoDigitYear) year += year < 80 ? 2000 : 1900;
    if (!Field(t, at.Hour, 2, hour) || !Field(t, at.Minute, 2, minute) || !Field(t, at.Second, 2, second))
        return false;
    return TryEncodeDateTime(year, month, day, hour, minute, second, result);
}

// Sun, 06 Nov 1994 08:49:37 GMT
bool TryRFC1123Date(std::string_view t, double& result) { return ReadDate(t, {6, 9, 13, 4, 18, 21, 24}, false, result); }

// Sunday, 06-Nov-94 08:49:37 GMT: the day name is cut off first.
bool TryRFC850Date(std::string_view text, double& result) {
    const size_t blank = text.find(' ');
    const std::string_view t = blank == std::string_view::npos ? text : text.substr(blank + 1);
    return ReadDate(t, {1, 4, 8, 2, 11, 14, 17}, true, result);
}

// Sun Nov  6 08:49:37 1994
bool TryAsctimeDate(std::string_view t, double& result) { return ReadDate(t, {9, 5, 21, 4, 12, 15, 18}, false, result); }

// The date one of the readers above gives, or an error.
template <class Reader>
double ReadOrThrow(Reader read, std::string_view text) {
    double result = 0;
    if (!read(text, result)) throw EDateFormat();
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

double ParseRFC1123Date(std::string_view text) { return ReadOrThrow(TryRFC1123Date, text); }

double ParseRFC850Date(std::string_view text) { return ReadOrThrow(TryRFC850Date, text); }

double ParseAsctimeDate(std::string_view text) { return ReadOrThrow(TryAsctimeDate, text); }

double HTTPDateToDateTime(std::string_view text) {
    double result = 0;
    const size_t blank = text.find(' ');
    bool read;
    if (blank == 4)
        read = TryRFC1123Date(text, result);
    else if (blank == 3)
        read = TryAsctimeDate(text, result);
    else
        read = TryRFC850Date(text, result);
    return read ? result : 0;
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

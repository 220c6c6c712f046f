/*
 * Runs HTTP date texts through HTTPDateToDateTime and compares each result with the value
 * EncodeDateTime builds from the expected calendar fields, or with 0 where the text must be
 * refused. The other tests call the month lookup and the single-form parsers directly; those
 * parsers throw on bad fields, where HTTPDateToDateTime gives 0. The last test checks how such
 * values are shown to the minute.
 */
#include "DateTime.h"
#include "UHTTPDate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DateCase {
    const char* text;
    int year, month, day, hour, minute, second;  // year 0: no date
};

class HttpDateForms : public ::testing::TestWithParam<DateCase> {};

TEST_P(HttpDateForms, GivesTheMomentOrZero) {
    const DateCase& c = GetParam();
    const double d = HTTPDateToDateTime(c.text);
    if (c.year == 0) {
        // 0.0 is also midnight of 1899/12/30, so that one moment cannot be told from a refusal.
        EXPECT_EQ(d, 0.0) << c.text;
    } else {
        // The doubles are compared exactly, so both sides must build a whole second by the same
        // arithmetic.
        EXPECT_EQ(d, EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.text;
    }
}

// The weekday is not checked against the date: 16 Nov 1994 was a Wednesday, yet its row says Sun
// and must be read.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpDateForms,
    ::testing::Values(
        // The three forms of one moment.
        DateCase{"Sun, 06 Nov 1994 08:49:37 GMT", 1994, 11, 6, 8, 49, 37},
        DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 8, 49, 37},
        DateCase{"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 8, 49, 37},
        // Two-digit years: 00-79 are 2000-2079, 80-99 are 1980-1999.
        DateCase{"Thursday, 01-Jan-04 00:00:00 GMT", 2004, 1, 1, 0, 0, 0},
        DateCase{"Tuesday, 01-Jan-80 00:00:00 GMT", 1980, 1, 1, 0, 0, 0},
        DateCase{"Monday, 31-Dec-79 23:59:59 GMT", 2079, 12, 31, 23, 59, 59},
        DateCase{"Friday, 31-Dec-99 23:59:59 GMT", 1999, 12, 31, 23, 59, 59},
        DateCase{"Saturday, 01-Jan-00 00:00:00 GMT", 2000, 1, 1, 0, 0, 0},
        // The zone is not read: everything is GMT.
        DateCase{"Sun, 06 Nov 1994 08:49:37 JST", 1994, 11, 6, 8, 49, 37},
        DateCase{"Mon, 29 Feb 2016 12:00:00 GMT", 2016, 2, 29, 12, 0, 0},
        DateCase{"Sun Nov 16 08:49:37 1994", 1994, 11, 16, 8, 49, 37},
        // Misplaced fields, wrong case, impossible moments, empty text.
        DateCase{"Sun, 6 Nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"SUN, 06 NOV 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 31 Nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 Nov 1994 24:00:00 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 Nov 1994 23:60:00 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 Nov 1994 23:59:60 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Tue, 29 Feb 2022 00:00:00 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, -6 Nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 Nov 1994 08:49:3", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun, 06 Nov 1994 08:49", 0, 0, 0, 0, 0, 0},
        DateCase{"", 0, 0, 0, 0, 0, 0},
        DateCase{"garbage", 0, 0, 0, 0, 0, 0},
        DateCase{"Sun Nov  6 08:49:37 94", 0, 0, 0, 0, 0, 0}));

TEST(MonthOfName, ExactNamesOnly) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(MonthOfName(names[i]), i + 1) << names[i];
    // 0 means no month, so prefixes, longer words and a trailing blank must not match.
    for (const char* other : {"jan", "JAN", "Ja", "Janu", "", "Jan "}) EXPECT_EQ(MonthOfName(other), 0) << other;
}

TEST(HttpDateParsers, RaiseOnUnreadableFields) {
    // A one-digit day puts all later fields one place early.
    EXPECT_ANY_THROW(ParseRFC1123Date("Sun, 6 Nov 1994 08:49:37 GMT"));
    // This form pads a one-digit day with a second blank, which is absent here.
    EXPECT_ANY_THROW(ParseAsctimeDate("Sun Nov 6 08:49:37 1994"));
    EXPECT_ANY_THROW(ParseRFC850Date("06-Nov-94 08:49:3"));
    // Without a blank the whole text is the date.
    EXPECT_EQ(ParseRFC850Date("06-Nov-94T08:49:37"), EncodeDateTime(1994, 11, 6, 8, 49, 37));
}

TEST(DateTimeValues, WholeSecondsAreBuiltOneWayAndShowTheirMinute) {
    // 09:05:00 held a hair low still shows 09:05.
    const double d = EncodeDateTime(1999, 3, 15, 9, 5, 0);
    EXPECT_EQ(FormatDateTimeYMDHN(d), "1999/03/15 09:05");
    // 1e-10 of a day is about 9 microseconds; plain truncation would show 09:04.
    EXPECT_EQ(FormatDateTimeYMDHN(d - 1e-10), "1999/03/15 09:05");
    EXPECT_EQ(FormatDateTimeYMDHN(0.5), "1899/12/30 12:00");
    // Before day 0 the encoder and the formatter must agree on how the time of day is held.
    EXPECT_EQ(FormatDateTimeYMDHN(EncodeDateTime(1899, 12, 29, 6, 0, 0)), "1899/12/29 06:00");
}

}  // namespace

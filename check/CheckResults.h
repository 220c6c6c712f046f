#pragma once
// What hrefscout-check writes of the rows besides the window's four formats: JSON Lines (one
// object per row) and the short report for a person (the rows that are not OK, then a count).
#include <string>
#include <string_view>

#include "UURLstat.h"

class TURLRows;

// The name of a row's result: "unchecked" (also for a request that never completed), "ok",
// "warning" or "broken".
const char* ResultName(TCheckResult result);

struct TResultCounts {
    int Unchecked = 0, OK = 0, Warning = 0, Broken = 0, Changed = 0;
};
TResultCounts CountResults(const TURLRows& rows);

// Bytes as a JSON string, quotes included: valid UTF-8 as it is, anything else decoded as CP932.
std::string JsonString(std::string_view bytes);
// One row as a JSON object, without the line end.
std::string JsonLine(const TURLstat& record);
// Last-modified as ISO 8601 UTC ("1994-11-06T08:49:37Z"); empty when unknown or out of range.
std::string IsoDate(double gmt);

// One line of the person's report for a row that is not OK: result, status, URL, title (texts
// decoded as the window shows them), without the line end.
std::string HumanLine(const TURLstat& record);
std::string SummaryLine(const TResultCounts& counts);

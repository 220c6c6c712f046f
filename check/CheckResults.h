#pragma once
// What hrefscout-check writes of the rows besides the window's four formats: JSON Lines (one
// object per row) and the short report for a person (the rows that are not OK, then a count).
#include <string>
#include <string_view>
#include <vector>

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
// One row as a JSON object, without the line end: its texts, status_code (null when the request
// got no answer), result, change mark, error (the failure's kind or null), final_url (after
// redirects, or null) and source (the file or URL it came from).
std::string JsonLine(const TURLstat& record, std::string_view source = {});
// The name of a failure kind in machine output ("refused", "timeout", ...); empty for None.
const char* FailureName(TFailureKind kind);

// A row with the source it came from and, where known, the line of the source that holds it.
struct TSourcedRow {
    const TURLstat* Record = nullptr;
    std::string_view Source;
    int Line = 0;  // 0: not known
};
// The whole run as one JSON document: {"rows":[...],"summary":{...}}.
std::string JsonDocument(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);
// A JUnit XML report: one test case per link, a failure for each broken one, skipped for
// unchecked ones.
std::string JUnitReport(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);
// GitHub workflow commands: "::error file=F,line=N::..." for broken links, "::warning ..." for
// warnings; then a notice with the summary.
std::string GitHubAnnotations(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);
// A Markdown summary and a table of the links that are not OK.
std::string MarkdownReport(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);

// The line (from 1) of each URL in a source's text, looked for in order from where the one
// before was found; 0 where a URL does not appear as it is.
std::vector<int> LinesOfURLs(std::string_view text, const std::vector<std::string_view>& urls);
// Last-modified as ISO 8601 UTC ("1994-11-06T08:49:37Z"); empty when unknown or out of range.
std::string IsoDate(double gmt);

// One line of the person's report for a row that is not OK: result, status, URL, title (texts
// decoded as the window shows them), without the line end.
std::string HumanLine(const TURLstat& record);
std::string SummaryLine(const TResultCounts& counts);

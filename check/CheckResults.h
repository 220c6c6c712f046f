#pragma once
// What hrefscout-check writes of the rows besides the window's four formats: JSON Lines (one
// object per row) and the short report for a person (the rows that are not OK, then a count).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UURLstat.h"

class TURLRows;

struct TResultCounts {
    int Unchecked = 0, OK = 0, Warning = 0, Broken = 0, Changed = 0;
};
TResultCounts CountResults(const TURLRows& rows);

// A row's title as text, UTF-8: rows hold it as HTML (character references as the page wrote
// them), as the window's list shows it decoded.
std::string TitleText(std::string_view title);
// The row's title as text: decoded as above when it came as HTML, as it is when it came as text
// (an item list's "&amp;" is those five characters).
std::string TitleText(const TURLstat& row);

// Bytes as a JSON string, quotes included: valid UTF-8 as it is, anything else decoded as CP932.
std::string JsonString(std::string_view bytes);
// What a run adds to each row's JSON object. Content (pages read by content): "etag" and
// "content_digest" (null when unknown), "content_cut" (the digest covers only the first part of
// a larger body) and "changed_by" (a list of "size", "date", "etag", "content": what set the
// change mark). SinceBroken: "broken_since", the time of the first check of the broken streak
// that the run ends (ISO 8601 UTC), null for a link that is not broken.
struct TJsonFields {
    bool Content = false;
    bool SinceBroken = false;
};
// One row as a JSON object, without the line end: its texts, status_code (null when the request
// got no answer), result, change mark, error (the failure's kind or null), final_url (after
// redirects, or null) and source (the file or URL it came from); then the fields asked for.
// brokenSince: Unix seconds, 0 when not known.
std::string JsonLine(const TURLstat& record, std::string_view source = {}, const TJsonFields& fields = {},
                     int64_t brokenSince = 0);

// A row with the source it came from and, where known, the line of the source that holds it.
struct TSourcedRow {
    const TURLstat* Record = nullptr;
    std::string_view Source;
    int Line = 0;  // 0: not known
    int64_t BrokenSince = 0;  // Unix seconds of the first check of its broken streak; 0: none
};
// The whole run as one JSON document: {"rows":[...],"summary":{...}}.
std::string JsonDocument(const std::vector<TSourcedRow>& rows, const TResultCounts& counts,
                         const TJsonFields& fields = {});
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

// One line of the person's report for a row that is not OK: result, status (the failure's kind
// where no answer came), URL, title (texts decoded as the window shows them), without the line end.
// brokenSince (Unix seconds, when not 0) adds "  broken since <time> (<how long>)", measured
// from now (Unix seconds).
std::string HumanLine(const TURLstat& record, int64_t brokenSince = 0, int64_t now = 0);
// Unix seconds as ISO 8601 UTC ("2026-12-18T07:44:25Z").
std::string IsoSeconds(int64_t seconds);
// A length of time for a person: "45 s", "12 min", "5 h", "3 days".
std::string HowLong(int64_t seconds);
std::string SummaryLine(const TResultCounts& counts);

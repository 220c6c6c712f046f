#pragma once
// What hrefscout-check writes of the rows besides the window's four formats: JSON Lines (one
// object per row), one JSON document, JUnit XML, GitHub annotations, Markdown and the short
// report for a person (the rows that are not OK, then a count). Each format has a writer of the
// one shape of ResultFormats.h; the texts they are made of are here for their tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ResultRows.h"
#include "UURLstat.h"

class TResultFile;

class TURLRows;

struct TResultCounts {
    int Unchecked = 0, OK = 0, Warning = 0, Broken = 0, Changed = 0;
    int Cached = 0;  // of the OK ones, those whose result came from the check history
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
// One row as a JSON object, without the line end: its texts, status_code (null when the request
// got no answer), result, change mark, error (the failure's kind or null), final_url (after
// redirects, or null), source (the file or URL it came from), folder (a bookmark's folder path,
// its parts joined by "/", or null) and added (when the bookmark was added, ISO 8601 UTC, or
// null); then the fields asked for.
// brokenSince: Unix seconds, 0 when not known; line: the source's line, 0 when not known.
// places (a crawl's): "sources", each page with its line (null when not known).
std::string JsonLine(const TURLstat& record, std::string_view source = {}, const TJsonFields& fields = {},
                     int64_t brokenSince = 0, int line = 0, const std::vector<TSourcePlace>* places = nullptr);

// The whole run as one JSON document: {"rows":[...],"summary":{...}}.
std::string JsonDocument(const std::vector<TSourcedRow>& rows, const TResultCounts& counts,
                         const TJsonFields& fields = {});
// A JUnit XML report: one test case per link (with the file and line of the link, where known,
// as its file and line attributes), a failure for each broken one, skipped for unchecked ones.
std::string JUnitReport(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);
// GitHub workflow commands: "::error file=F,line=N::..." for broken links, "::warning ..." for
// warnings; then a notice with the summary.
std::string GitHubAnnotations(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);
// A Markdown summary and a table of the links that are not OK.
std::string MarkdownReport(const std::vector<TSourcedRow>& rows, const TResultCounts& counts);

// A link that would be checked, for a person or a script: the URL, a tab, the source and
// ":line" when the line is known; without the line end.
std::string DumpLine(const TSourcedRow& row);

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

// The writers of these formats, each writing the rows to f and closing it. Without sources (a
// save of the window's rows) each row's source is empty and its line unknown.
void WriteHumanReport(const TResultRows& rows, TResultFile& f);
void WriteJsonLines(const TResultRows& rows, TResultFile& f);
void WriteJsonDocument(const TResultRows& rows, TResultFile& f);
void WriteJUnitReport(const TResultRows& rows, TResultFile& f);
void WriteGitHubAnnotations(const TResultRows& rows, TResultFile& f);
void WriteMarkdownReport(const TResultRows& rows, TResultFile& f);

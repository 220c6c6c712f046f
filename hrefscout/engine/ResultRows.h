#pragma once
// What a result file is written from: the rows in their order and, from a run of the headless
// checker, what the run knows of them besides (where each came from, since when a broken one is
// broken, the fields asked for, the summary line). The window's Save has only the rows.
#include "BookmarkTree.h"
#include "UURLstat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TURLRows;
class TURLstat;

// A place a link stands: its source (a file, a URL, a page of a crawl) and line (0: not known).
struct TSourcePlace {
    std::string_view Source;
    int Line = 0;
};

// A row with the source it came from and, where known, the line of the source that holds it.
struct TSourcedRow {
    const TURLstat* Record = nullptr;
    std::string_view Source;
    int Line = 0;             // 0: not known
    int64_t BrokenSince = 0;  // Unix seconds of the first check of its broken streak; 0: none
    // In a crawl, where the row's URL stands: every page that links to it (the first 100), the
    // first of them Source and Line; empty otherwise.
    std::vector<TSourcePlace> Places{};
};

// What a run adds to each row's JSON object. Content (pages read by content): "etag" and
// "content_digest" (null when unknown), "content_cut" (the digest covers only the first part of
// a larger body) and "changed_by" (a list of "size", "date", "etag", "content": what set the
// change mark). SinceBroken: "broken_since", the time of the first check of the broken streak
// that the run ends (ISO 8601 UTC), null for a link that is not broken.
// Cached: "cached", whether the result came from the check history (a run with the cache);
// the summary adds their count. Line: "line", the source's line (null when unknown).
struct TJsonFields {
    bool Content = false;
    bool SinceBroken = false;
    bool Cached = false;
    bool Line = false;
};

// What the cleaned copy of a bookmark collection is written from besides the rows: the source's
// folder tree (null: one folder of all rows), what becomes of broken and moved links, the rules
// of the verdict and the names of the browser's own folders.
struct TBookmarkCopy {
    const TBookmarkNode* Tree = nullptr;
    TBookmarkCleaning Cleaning;
    TVerdictRules Rules;
    TBookmarkRootNames Names;
};

struct TResultRows {
    // The rows alone, as the window saves them.
    TResultRows(const TURLRows& rows) : Rows(rows) {}
    const TURLRows& Rows;
    std::vector<TSourcedRow> Sourced;  // one per row, in order; empty: the rows without sources
    TJsonFields Fields;
    std::string Summary;  // the last line of the person's report; empty: the counts
    int64_t Now = 0;      // Unix seconds that "broken since" is measured from; 0: the clock's
    TBookmarkCopy Bookmarks;
};

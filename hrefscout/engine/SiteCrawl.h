#pragma once
// A crawl of sites over the rows: which rows are pages to read for their links (inside a scope,
// within the depth and page bounds, allowed by the site's robots.txt), and the links of each page
// read made rows, each URL once however many pages link to it; a row keeps the pages (and
// lines) that link to it. The check run reads the pages (TCheckRun::ReadsPage, OnPageRead); the
// order of the rows is the order of discovery, so the run goes breadth first.
#include "BrowserHTML.h"
#include "CheckRun.h"
#include "ResultRows.h"
#include "RobotsTxt.h"
#include "UFindURLs.h"

#include <QRegularExpression>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TURLRows;

struct TCrawlBounds {
    int MaxDepth = -1;      // pages more links away from a start page than this are not read; -1: no bound
    int MaxPages = 10000;   // pages read in the whole run
    bool HttpsLinks = true;
    bool KeepQuery = true;  // the query is part of what makes a URL another one
    // Fragments are checked: a link to another fragment of a page is a row of its own (checked,
    // never read again as a page).
    bool Fragments = false;
};

// The origin of a URL as requests see it: the scheme and host in lower case and the port, the
// scheme's own when the URL names none ("http://example.com:80"); empty for no http(s) URL.
std::string OriginOf(std::string_view url);
// The path and query of a URL as it goes in a request ("/a/b?c"), "/" when it has none.
std::string PathAndQueryOf(std::string_view url);

class TSiteCrawl {
public:
    TSiteCrawl(TURLRows& rows, const TCrawlBounds& bounds);

    // The scope: the folder of a start URL (its origin and its path up to the last '/'), and
    // regular expressions on the URL that widen it.
    void AddScopeOf(const std::string& startURL);
    void AddScopePattern(QRegularExpression pattern);
    bool InScope(std::string_view url) const;
    // The rules of an origin's robots.txt for the pages read there (none: everything allowed).
    void SetRobots(const std::string& origin, TRobotsTxt robots);
    const TRobotsTxt* RobotsOf(const std::string& origin) const;
    // Whether a link found on a page is a row at all (--exclude, --include); none: every link.
    std::function<bool(const std::string& url)> Wanted;

    // The rows read from the sources, with where each stands, before the run: a URL given more
    // than once is one row (the later ones are removed, their places kept); startPages are the
    // rows that are pages themselves (a URL source, a sitemap's pages), read at depth 0 when in
    // scope; the others are links of a source page, at depth 1.
    void TakeSourceRows(const std::vector<TSourcedRow>& sourced, const std::vector<bool>& startPages);

    // Asked once for an origin whose pages are to be read and whose robots.txt is not known yet
    // (one brought into the scope by a pattern): it fetches it and gives it to SetRobots (an
    // empty TRobotsTxt when there is none). Unset: such pages are read without one.
    std::function<void(const std::string& origin)> FetchRobots;

    // TCheckRun::ReadsPage: whether the row is a page to read; decided once per row, and counted;
    // NotYet while its origin's robots.txt is being fetched.
    TCheckRun::TPageRead ReadsPage(int index);
    // The links of a page: its body read as a browser reads it against the URL it came from after
    // redirects, in the charset its Content-Type's label names, each link with its line. Touches
    // no crawl: TCheckRun::ParsePage runs it on a worker thread.
    struct TPageLinks {
        std::vector<TBrowserLink> Links;
        TSkippedLinks Skipped;
    };
    static TPageLinks LinksOfPage(std::string_view body, const std::string& finalURL, const std::string& charsetLabel,
                                  bool httpsLinks);
    // TCheckRun::OnPageRead: the links of the page read at index made rows or added to the rows
    // of their URLs, unless a redirect took the page out of the scope. Returns the indexes of
    // the new rows, to Append to the run.
    std::vector<int> PageRead(int index, TPageLinks&& page, const std::string& finalURL);

    // Each row with its first place (page and line) and every place up to MaxPlaces, for the
    // writers; valid while the rows and this crawl are.
    std::vector<TSourcedRow> SourcedRows() const;
    static constexpr size_t MaxPlaces = 100;

    int PagesRead() const { return FPagesRead; }
    int PagesQueued() const { return FPagesQueued; }
    int PagesOverLimit() const { return FPagesOverLimit; }  // in scope, not read: --max-pages reached
    int PagesDisallowed() const { return FPagesDisallowed; }  // in scope, not read: robots.txt
    int Excluded() const { return FExcluded; }  // links of pages read left out by Wanted
    const TSkippedLinks& Skipped() const { return FSkipped; }  // links of pages read that made no rows

private:
    struct TScope {
        std::string Origin, Path;
    };
    struct TRowCrawl {
        int Depth = 0;
        int8_t Page = -1;  // -1 not decided yet, 0 no, 1 read
        // Where the row's URL stands, with the line: a page's row index, or for a source that is
        // no row -1 - its index in the rows' Sources().
        std::vector<std::pair<int32_t, int32_t>> Places;
        int64_t PlacesSeen = 0;
    };
    std::string KeyOf(std::string_view url) const;
    struct TRowOfLink {
        int Index;
        bool New;
        bool Variant;  // a new row for another fragment of a page that has a row
    };
    TRowOfLink RowOfLink(const std::string& url, int next);
    void AddPlace(TRowCrawl& row, int32_t place, int32_t line);
    std::string_view PlaceName(int32_t place) const;

    TURLRows& FRows;
    TCrawlBounds FBounds;
    std::vector<TScope> FScopes;
    std::vector<QRegularExpression> FPatterns;
    std::unordered_map<std::string, TRobotsTxt> FRobots;
    std::unordered_set<std::string> FRobotsAsked;
    std::unordered_map<std::string, int> FIndexOfKey;
    std::vector<TRowCrawl> FCrawl;  // by row index
    int FPagesRead = 0, FPagesQueued = 0, FPagesOverLimit = 0, FPagesDisallowed = 0, FExcluded = 0;
    TSkippedLinks FSkipped;
};

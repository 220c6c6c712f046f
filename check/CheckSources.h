#pragma once
// The sources of hrefscout-check read into rows: files, globs, standard input and pages on the
// web, each read once by its kind, the links filtered by --exclude/--include; and an earlier
// run's result file for --previous. Every way a reading can end early is one exception here,
// so that the run has one exit for it.
#include "BookmarkTree.h"
#include "CheckResults.h"
#include "CheckSettings.h"
#include "Exception.h"
#include "LocalSite.h"
#include "UFindURLs.h"

#include <QRegularExpression>

#include <functional>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

class TURLRows;

// A source that could not be read whole, or a reading stopped by a signal; what() is the line
// for standard error, the source named in it.
class ESourceError : public Exception {
public:
    ESourceError(const std::string& line, bool interrupted) : Exception(line), Interrupted(interrupted) {}
    bool Interrupted;
};

// What a source argument names.
enum class TSourceKind { StandardInput, URL, File };
TSourceKind SourceKindOf(const std::string& source);

// How a source argument is named on standard error ("standard input" for "-").
std::string SourceName(const std::string& source);

// Arguments with wildcards that name no file are shell globs to expand here (quoted in a
// script, or a shell that left them as they were); "**" in one stands for any number of
// folders ('public/**/*.html'). A folder stands for every .html and .htm file below it. Each
// glob's and folder's files come sorted by name. A glob that matches nothing, or a folder with
// no page, throws EInOutError, as a glob that fails does.
std::vector<std::string> ExpandSources(const std::vector<std::string>& args);

// --exclude and --include: regular expressions on a link's URL. Throws EUsage (CheckOptions.h)
// for a text that is no regular expression.
struct TLinkFilter {
    std::vector<QRegularExpression> Excludes, Includes;
    bool Empty() const { return Excludes.empty() && Includes.empty(); }
    // Whether a link with this URL is checked: it matches an include (when any) and no exclude.
    bool Wanted(const QString& url) const;
};
TLinkFilter LinkFilterOf(const std::vector<std::string>& excludes, const std::vector<std::string>& includes);
// --scope: the same, for the pages a crawl reads.
std::vector<QRegularExpression> ScopePatternsOf(const std::vector<std::string>& texts);

struct TSourceReading {
    const TCheckSettings* Settings = nullptr;  // https links, the browser reading, the fetch's client
    std::string BaseURL;                       // for the relative links of local sources
    // --source-type: what standard input and files are read as; ByName: as their names say
    // (standard input a page, ".txt" plain text).
    TSourceType Type = TSourceType::ByName;
    // --root-dir (an absolute path; empty: none): with it, or without BaseURL, a file's links are
    // read as a local site's (LocalSite.h); BaseURL alone reads them against BaseURL.
    std::string RootDir;
    bool LocalSites = true;                    // off: files' relative links as the window skips them
    TLinkFilter Filter;
    bool KeepTexts = false;                    // for the line of each link in the source
    // A crawl: a URL source is a row itself, a page to read, not fetched here.
    bool Recursive = false;
    bool KeepTrees = false;                    // each bookmark source's folder tree
    TBookmarkRootNames RootNames;              // the browser's own folders in folder paths
    std::function<bool()> Stopped;             // a signal came
};

// Whether a file source's links are read as a local site's: not with a base URL alone (it keeps
// its meaning), nor when local sites are off and no root folder is given.
bool ReadsAsLocalSite(const TSourceReading& how);
// The local site the rows of file sources stand in (for TLocalChecks).
TLocalSite LocalSiteOf(const TSourceReading& how);

// The rows of one source begin at First.
struct TRowSource {
    int First = 0;
    std::string Name;
    // With KeepTrees, the folder tree of a bookmark source (a browser profile or an export);
    // null for other sources.
    std::unique_ptr<TBookmarkNode> Tree;
};

struct TReadSources {
    std::vector<TRowSource> Sources;  // in the order read
    std::vector<std::string> Texts;   // each source's text, with KeepTexts
    int Excluded = 0;                 // links left out by the filter
    TSkippedLinks Skipped;            // links the readers made no rows of
    // The rows that are pages themselves: a URL source's with Recursive, a sitemap's pages.
    std::vector<const TURLstat*> StartPages;
};

// Whether a source names a sitemap (or a sitemap index): a file or URL whose name ends in
// ".xml" or ".xml.gz", in any letter case, the query aside.
bool IsSitemapSource(const std::string& source);
// The most sitemaps one sitemap index source leads to.
inline constexpr size_t MaxSitemaps = 1000;

// Reads every source into rows, in order. A source that cannot be read, one the reader found a
// format fault in (the rows read before it would pass for the whole list) and a signal while
// reading (only some rows) throw ESourceError.
TReadSources ReadSources(const std::vector<std::string>& sources, const TSourceReading& how, TURLRows& rows);

// --previous FILE: lays the values of an earlier run's result file under the rows
// (PreviousResults.h). Returns false when the file is not there yet. Throws ESourceError as
// ReadSources does.
bool ReadPrevious(const std::string& fileName, const TSourceReading& how, TURLRows& rows);

// What the readers and the filter left out, and why, for the lines on standard error: "4
// relative links skipped: no base URL; 8 https links skipped: use --https". Empty when nothing
// was left out.
std::string SkippedText(const TSkippedLinks& skipped, int excluded, bool baseURLGiven);
std::string NothingToCheckLine(const std::string& skippedText, bool httpsLinks);

// The folder tree the cleaned copy of a run's bookmarks is written from (the trees are taken
// out of read): a single source's own tree, or null for a source without one (the rows then go
// into one folder); several sources each under a folder of their own, named as the source is,
// holding the source's folders (the browser's own folders become plain ones) or its rows (rows:
// the written rows with their sources).
std::unique_ptr<TBookmarkNode> RunBookmarkTree(TReadSources& read, const std::vector<TSourcedRow>& rows,
                                               const TBookmarkRootNames& names);

// The names a run gives the browser's own folders and the folder of broken links: Japanese
// under a Japanese locale, else English (as the checker's own lines are).
TBookmarkRootNames CheckRootNames();
std::string CheckBrokenFolderTitle();

// Each row with the source it came from and, where the texts were kept, its line there.
std::vector<TSourcedRow> SourcedRows(const TURLRows& rows, const TReadSources& read);

#pragma once
// Turns a source into rows: the HTML scanner for pages, bookmark files and the program's own
// report, the reader of WWWC item lists (".WLS"), and the readers of Markdown documents and of
// plain text. The readers take the source's bytes; FindURLs reads a file and hands its text to
// them.
#include "BookmarkTree.h"
#include "LocalSite.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TURLRows;

// What a source's text is read as. ByName: as its name says (SourceTypeOfName).
enum class TSourceType { ByName, HTML, WLS, Markdown, Text };

// The type a source's name calls for: ".WLS" in any case an item list; ".md", ".markdown",
// ".mkd" and ".mdx" in any case Markdown; anything else HTML (a ".txt" too: the window has
// always read it as a page; hrefscout-check asks for Text itself).
TSourceType SourceTypeOfName(std::string_view name);

// How a source is read: the settings of one reading.
struct TReadOptions {
    // Also https:// links (any letter case) become rows; off, only http:// links do. The
    // window sets it from its dialog when a file is opened; other callers from their settings.
    bool HttpsLinks = false;
    // Pages and bookmark files are read as a browser reads them (BrowserHTML.h); the program's
    // own result files and item lists keep their readers. Off: the scanner below.
    bool BrowserHTML = false;
    // The URL relative links are resolved against (the page's own URL for a page fetched from the
    // web, or one the user gave); empty when none is known. Only the browser reading resolves
    // them, under a page's <base href> first; the HTML scanner and the item list reader make no
    // rows of relative links either way: they only count them.
    std::string BaseURL;
    // The charset label a page fetched from the web came with (its Content-Type header); it
    // wins over the page's own <meta>, as in a browser. Empty for files.
    std::string Charset;
    // The names the browser's own folders take in a bookmark source's folder paths.
    TBookmarkRootNames RootNames;
    // What the text is read as; ByName: as the source's name says.
    TSourceType Type = TSourceType::ByName;
    // A local file read as part of a site (LocalSite.h): with LocalSite on, both HTML readers
    // hand over every link as ResolveSiteLink reads it against SourceFile (an absolute path)
    // and Site: relative and root-relative links too, and links to local files as their file:
    // or site URL. BaseURL is not used by them then.
    bool LocalSite = false;
    TLocalSite Site;
    std::string SourceFile;
};

// What a reader reports while it works, and how it learns that it is to stop. Any may be left
// unset: the reader then reports nothing there and never stops early.
struct TReaderEvents {
    std::function<void(const QString&)> Status;  // a status line text
    std::function<void(int)> ProgressMax;        // the progress display's range (0 to n)
    std::function<void(int)> Progress;           // its position
    std::function<void()> BeginUpdate;           // many rows are about to come
    std::function<void()> EndUpdate;             // they came
    std::function<void()> ProcessMessages;       // a point where pending events may run
    std::function<bool()> Stopped;               // true: end the scan after the current anchor
    std::function<void(const QString&)> ErrorBox;  // an error the reader handles itself
    // Given the folder tree of a bookmark source (a browser profile, or a bookmark file in the
    // export form) once it has been read; unset, the tree is not kept.
    std::function<void(std::unique_ptr<TBookmarkNode>)> BookmarkTree;
};

// A reading of a source of at least this many bytes gives the memory it freed back to the
// system at its end (GiveReadingMemoryBack); smaller ones leave it to their caller.
inline constexpr size_t GiveBackAfterBytes = size_t{1} << 20;
// Gives the memory that readings freed back to the system: after many small sources.
void GiveReadingMemoryBack();

// The links a reading did not make rows of, by kind. A link is an anchor's HREF (an anchor
// without one is no link) or an item list record's URL.
struct TSkippedLinks {
    int Https = 0;     // "https://" links while Options.HttpsLinks is off
    int Relative = 0;  // links without a scheme, "#part" and an empty HREF among them
    int RootRelative = 0;  // "/..." links of a local site with no root folder to read them against
    // Links of any other scheme, or of http and https without the "//", by the scheme in lower
    // case: "ftp", "mailto", "javascript", ...
    std::map<std::string, int> Schemes;

    int Total() const;
    // Adds other's counts (several sources in one run).
    TSkippedLinks& operator+=(const TSkippedLinks& other);
    bool operator==(const TSkippedLinks&) const = default;
};

// Counts url, a link that made no row, under its kind.
void CountSkippedLink(std::string_view url, bool httpsLinks, TSkippedLinks& skipped);

// Reads the file (ReadFileAll, readFileAll.h) and its text as FindURLsInText does; a browser
// profile's bookmarks (a places.sqlite, a Chromium "Bookmarks" file or a profile folder,
// BrowserBookmarks.h) as FindURLsInProfile does. Errors of reading the file continue to the
// caller, with the rows as they were.
TSkippedLinks FindURLs(const std::string& FileName, TURLRows& Rows, const TReadOptions& Options,
                       const TReaderEvents& Events = {});

// A browser profile's bookmarks as rows (AddBookmarkRows, BookmarkRows.h), announced and
// counted as a file's links are; the tree goes to Events.BookmarkTree. Throws EBookmarkSource
// when the profile cannot be read.
TSkippedLinks FindURLsInProfile(const std::string& path, TURLRows& Rows, const TReadOptions& Options,
                                const TReaderEvents& Events = {});

// Announces the work in the status line with the last part of SourceName (a file name or a
// URL), holds back updates of what shows the rows, hands the text to the reader the name's
// type calls for (Options.Type, or the one of its name: SourceTypeOfName) and reports the number
// of rows. Text is a source text (MakeSourceText, readFileAll.h). A bookmark file in the export
// form also gives its rows their folder paths and dates added, and its tree to
// Events.BookmarkTree.
TSkippedLinks FindURLsInText(std::string Text, const std::string& SourceName, TURLRows& Rows,
                             const TReadOptions& Options, const TReaderEvents& Events = {});

// The HTML scanner: every anchor whose HREF begins with "http://" (any case; with
// Options.HttpsLinks also "https://") becomes a row, with its title and, from a report, its size
// and date. A bookmark file that another program wrote (its NETSCAPE-Bookmark-file-1 head without
// this program's title line) gives no dates: its LAST_MODIFIED is when the bookmark was edited.
// A text that breaks off inside an anchor ends the scan; a number that is not one shows the
// format box and ends it too. Titles keep their bytes when the page is in Shift_JIS
// or UTF-8 and are converted to UTF-8 from any other charset (SourceCharset.h). With
// Options.BrowserHTML a page that is not one of the program's own result files is read by the
// browser reading (BrowserHTML.h) instead.
TSkippedLinks FindURLsInHTML(std::string Text, TURLRows& Rows, const TReadOptions& Options,
                             const TReaderEvents& Events = {});

// The WWWC item list reader: records whose URL begins with "http://" (with Options.HttpsLinks
// also "https://"), any case. A text without "<NAME>" raises "invalid file format"; a record
// out of form shows the format box and ends the reading.
TSkippedLinks FindURLsInWLS(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                            const TReaderEvents& Events = {});

// A Markdown document (MarkdownLinks.h): every http:// link (with Options.HttpsLinks also
// https://) becomes a row with the link's text as its title (plain text) and its line. A relative
// link is read against Options.BaseURL when one is given, otherwise counted as relative; links of
// other schemes are counted. With Options.LocalSite every link is read as SiteLinkURL reads it.
TSkippedLinks FindURLsInMarkdown(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                                 const TReaderEvents& Events = {});

// Plain text: every URL a linkifier finds (TextLinks.h) that the options check becomes a row with
// its line and no title.
TSkippedLinks FindURLsInPlainText(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                                  const TReaderEvents& Events = {});

// Whether a link's URL makes a row: "http://", and "https://" when httpsLinks, in any case.
bool IsCheckedLink(std::string_view url, bool httpsLinks);

// A link of a local site's file (Options.LocalSite): the URL its row gets (a request's URL, or
// a local file's file: or site URL), or empty when it makes no row (counted in skipped then).
std::string SiteLinkURL(std::string_view href, const TReadOptions& Options, TSkippedLinks& skipped);

// Line ends that comment removal took out: Count of them stood just before Position of the
// text after the removal. Positions rise; each line end of the text before is either still in
// the text or counted in one entry.
struct TRemovedLines {
    size_t Position = 0;
    int Count = 0;
};

// Comment removal as the scanner does it: again and again, the first "<!--" through the
// first "-->" is deleted, until one is missing or the "-->" comes first. Done in one pass;
// pump runs once per round (the scanner lets pending window messages run there). removed, when
// given, gets the line ends taken out, so that lines still count as in the text before.
void RemoveHTMLComments(std::string& text, const std::function<void()>& pump = {},
                        std::vector<TRemovedLines>* removed = nullptr);

#pragma once
// Turns a source file into rows: the HTML scanner for pages, bookmark files and the program's
// own report, and the reader of WWWC item lists (".WLS").
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class TURLRows;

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
    // Also https:// links (any letter case) become rows; off, only http:// links do. The
    // window sets it from its dialog when a file is opened; other callers from their settings.
    bool HttpsLinks = false;
    // Pages and bookmark files are read as a browser reads them (BrowserHTML.h); the program's
    // own result files and item lists keep their readers. Off: the scanner below.
    bool BrowserHTML = false;
    // The URL relative links of a page are read against when the page names no <base>; empty:
    // none is known, and such links are skipped. Only the browser reading resolves links.
    std::string BaseURL;
};

// Announces the work in the status line, holds back updates of what shows the rows, hands the
// file to the reader its extension calls for and reports the number of rows. Errors of reading
// the file continue to the caller.
void FindURLs(const std::string& FileName, TURLRows& Rows, const TReaderEvents& Events);

// The HTML scanner: every anchor whose HREF begins with "http://" (any case; with
// Events.HttpsLinks also "https://") becomes a row, with its title and, from a report, its size
// and date. Titles keep their bytes when the page is in Shift_JIS or UTF-8 and are converted to
// UTF-8 from any other charset (SourceCharset.h). With Events.BrowserHTML a page that is not
// one of the program's own result files is read by the browser reading instead.
void FindURLsInHTML(const std::string& FileName, TURLRows& Rows, const TReaderEvents& Events);

// The WWWC item list reader: records whose URL begins with "http://" (with Events.HttpsLinks
// also "https://"), any case.
void FindURLsInWLS(const std::string& FileName, TURLRows& Rows, const TReaderEvents& Events);

// Whether a link's URL makes a row: "http://", and "https://" when httpsLinks, in any case.
bool IsCheckedLink(std::string_view url, bool httpsLinks);

// Comment removal as the scanner does it: again and again, the first "<!--" through the
// first "-->" is deleted, until one is missing or the "-->" comes first. Done in one pass;
// pump runs once per round (the scanner lets pending window messages run there).
void RemoveHTMLComments(std::string& text, const std::function<void()>& pump = {});

#pragma once
// Reading a page as a browser does: the bytes are decoded from the page's charset and parsed
// by an HTML5 parser (libgumbo), which builds the document a browser builds. Every <a> element
// with an href makes a link, in document order: its URL the href as the HTML5 tokenizer reads
// it (any quoting, any blanks, character references decoded), resolved against the document's
// base URL (<base href>, else the base given); its title the element's text content with its
// white space collapsed.
#include "SourceCharset.h"
#include "UFindURLs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TBrowserLink {
    std::string URL;
    // HTML text, as the program holds titles: the text content with "&", "<" and ">" written as
    // references, in the source's charset when that is Shift_JIS or UTF-8, else in UTF-8.
    std::string Title;
    // The attributes the program's own files carry, when present and a decimal integer.
    bool HasSize = false;
    int32_t Size = 0;
    bool HasLastModified = false;
    int32_t LastModified = 0;  // seconds since 1970-01-01 00:00 GMT
    int Line = 0;              // of the element's start tag in the page, from 1
};

// How the links of a local site's file are read: Resolve gives the URL of a link's row (the
// href as written, or read against the page's <base href> when it has one), or empty when the
// link makes no row (counted in skipped then). Unset: links are read against the base URL.
struct TBrowserSite {
    std::function<std::string(std::string_view href, TSkippedLinks& skipped)> Resolve;
};

struct TBrowserHTMLResult {
    TSourceCharset Charset;
    // Links the reader does not hand on, by kind; a relative link without a base (an empty
    // href among them) counts as relative.
    TSkippedLinks Skipped;
};

// Reads the bytes of one page. baseURL: the page's own URL or one the user gave (empty: none);
// a <base href> of the page wins over it. Each link whose URL begins with "http://" (and with
// httpsLinks "https://") goes to sink, in document order; the others are counted in Skipped.
// transportCharset: the charset label the page's Content-Type header gave (SourceCharsetOf).
TBrowserHTMLResult ReadBrowserHTML(std::string_view bytes, std::string_view baseURL, bool httpsLinks,
                                   const std::function<void(TBrowserLink&&)>& sink,
                                   std::string_view transportCharset = {}, const TBrowserSite& site = {});

// The names a fragment of a link into the page can point at, as a browser finds them: the id
// of every element and the name of every <a>, in the page's parse (HTML5, charset decoded), in
// UTF-8.
std::vector<std::string> PageAnchors(std::string_view bytes, std::string_view transportCharset = {});

// Whether a page is one of the program's own result files (the report or the bookmark file),
// which keep their own reader: their anchors carry the sizes and dates the program reads back.
bool IsOwnResultFile(std::string_view bytes);

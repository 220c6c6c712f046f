#include "UFindURLs.h"

#include "AsciiText.h"
#include "BookmarkRows.h"
#include "BrowserBookmarks.h"
#include "BrowserHTML.h"
#include "DateTime.h"
#include "MarkdownLinks.h"
#include "ResolveURL.h"
#include "TextLinks.h"
#include "Exception.h"
#include "URLRows.h"
#include "SourceCharset.h"
#include "UnixTime.h"
#include "readFileAll.h"

#include <QCoreApplication>

#include <malloc.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// A value that should be a number and is not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

int32_t StrToInt(std::string_view s) {
    int32_t v = 0;
    if (!ParseSignedDecimal(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

// A LAST_MODIFIED value: Unix seconds of any moment of the years 1 to 9999.
double MomentOfSeconds(std::string_view s) {
    int64_t n = 0;
    double moment = 0;
    if (!ParseSignedDecimal(s, n) || !TryWideUnixSecondsToDateTime(n, moment))
        throw EConvertError("'" + std::string(s) + "' is not a valid date value");
    return moment;
}

// Whether a page is a bookmark file that another program wrote. A browser's export puts the
// bookmark's own times in LAST_MODIFIED (when it was last edited), not the page's date; only
// the bookmark writer of this program puts a page date there, and it is known by its title line.
// Both lines stand in the head, before the first anchor.
bool IsForeignBookmarkFile(std::string_view text) {
    const std::string upper = AsciiUpperCased(std::string(text.substr(0, 4096)));
    const std::string_view head = std::string_view(upper).substr(0, upper.find("<A "));
    return head.find("<!DOCTYPE NETSCAPE-BOOKMARK-FILE-1>") != std::string_view::npos &&
           head.find("<TITLE>BOOKMARKS FOR HREFSCOUT RESULT</TITLE>") == std::string_view::npos;
}

// Blanks inside a start tag: space, carriage return and line feed; a tab is not one.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

std::string_view FileNamePart(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension from the last '.' of the file-name part, or empty.
std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNamePart(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The scanner lets pending window messages run at its fixed points (each comment removed, each
// anchor), so that Stop and the window work during a long extraction. A pass over an idle queue
// costs a system call and more; done for every one of 100,000 anchors it took half the loading
// time. So a point lets messages run (and moves the progress bar) when a millisecond has passed
// since the last pass began: the first point always, and every point after a slow pass. To the
// user it looks the same, and Stop still ends the scan after the current anchor.
class TMessagePoints {
public:
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (FStarted && now - FLast < std::chrono::milliseconds(1)) return false;
        FStarted = true;
        FLast = now;
        return true;
    }

private:
    bool FStarted = false;
    std::chrono::steady_clock::time_point FLast;
};

int ClampToInt(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// The kept front of the text and the unread rest, seen as one text; positions count in it.
struct JoinedText {
    std::string& buf;
    size_t w;  // buf[0, w) is the kept front
    size_t r;  // buf[r, end) is the rest
    size_t Length() const { return w + (buf.size() - r); }
    char At(size_t v) const { return v < w ? buf[v] : buf[r + (v - w)]; }
    // The first occurrence of pat. Nothing lies wholly in the front (it never holds a whole
    // "<!--" or "-->"), so only the last bytes of the front, joined to the rest, and the rest
    // itself are searched.
    size_t Find(std::string_view pat) const {
        const size_t m = pat.size();
        const size_t len = Length();
        for (size_t s = w >= m - 1 ? w - (m - 1) : 0; s < w; ++s) {
            if (s + m > len) break;
            size_t k = 0;
            while (k < m && At(s + k) == pat[k]) ++k;
            if (k == m) return s;
        }
        const size_t pos = std::string_view(buf).find(pat, r);
        return pos == std::string_view::npos ? std::string::npos : w + (pos - r);
    }
};

// The scheme of url in lower case, when it begins with one: a letter, then letters, digits, '+',
// '-' or '.', then ':'. Empty when it has none.
std::string SchemeOf(std::string_view url) {
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (url.empty() || !isAlpha(url[0])) return {};
    size_t i = 1;
    while (i < url.size() && (isAlpha(url[i]) || (url[i] >= '0' && url[i] <= '9') || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    if (i == url.size() || url[i] != ':') return {};
    return AsciiLowerCased(url.substr(0, i));
}

}  // namespace

TSourceType SourceTypeOfName(std::string_view name) {
    const std::string extension = AsciiUpperCased(std::string(ExtensionOf(name)));
    if (extension == ".WLS") return TSourceType::WLS;
    for (const char* markdown : {".MD", ".MARKDOWN", ".MKD", ".MDX"})
        if (extension == markdown) return TSourceType::Markdown;
    return TSourceType::HTML;
}

int TSkippedLinks::Total() const {
    int total = Https + Relative + RootRelative;
    for (const auto& [scheme, count] : Schemes) total += count;
    return total;
}

TSkippedLinks& TSkippedLinks::operator+=(const TSkippedLinks& other) {
    Https += other.Https;
    Relative += other.Relative;
    RootRelative += other.RootRelative;
    for (const auto& [scheme, count] : other.Schemes) Schemes[scheme] += count;
    return *this;
}

void CountSkippedLink(std::string_view url, bool httpsLinks, TSkippedLinks& skipped) {
    const std::string scheme = SchemeOf(url);
    if (scheme.empty())
        ++skipped.Relative;
    else if (scheme == "https" && !httpsLinks && url.substr(6, 2) == "//")
        ++skipped.Https;
    else
        ++skipped.Schemes[scheme];
}

bool IsCheckedLink(std::string_view url, bool httpsLinks) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (AsciiLower(url[i]) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || (httpsLinks && startsWith("https://"));
}

std::string SiteLinkURL(std::string_view href, const TReadOptions& Options, TSkippedLinks& skipped) {
    const TSiteLink link = ResolveSiteLink(href, Options.SourceFile, Options.Site);
    switch (link.Kind) {
    case TSiteLink::TKind::LocalFile: return link.URL;
    case TSiteLink::TKind::RootRelative: ++skipped.RootRelative; return {};
    case TSiteLink::TKind::Relative: ++skipped.Relative; return {};
    case TSiteLink::TKind::Remote:
    case TSiteLink::TKind::Other:
        if (IsCheckedLink(link.URL, Options.HttpsLinks)) return link.URL;
        CountSkippedLink(link.URL, Options.HttpsLinks, skipped);
        return {};
    }
    return {};
}

void RemoveHTMLComments(std::string& text, const std::function<void()>& pump, std::vector<TRemovedLines>* removed) {
    JoinedText t{text, 0, 0};
    for (;;) {
        if (pump) pump();
        const size_t open = t.Find("<!--");
        if (open == std::string::npos) break;
        const size_t close = t.Find("-->");
        if (close == std::string::npos || close < open) break;
        if (removed) {
            int count = 0;
            for (size_t v = open; v < close + 3; ++v) count += t.At(v) == '\n';
            // An earlier removal inside the part now taken out moves to where this one is.
            while (!removed->empty() && removed->back().Position >= open) {
                count += removed->back().Count;
                removed->pop_back();
            }
            if (count > 0) removed->push_back({open, count});
        }
        // Keep everything before the "<!--"; the rest goes on after the "-->".
        const size_t oldW = t.w;
        if (open > oldW) std::memmove(text.data() + oldW, text.data() + t.r, open - oldW);
        t.r += close + 3 - oldW;
        t.w = open;
    }
    std::memmove(text.data() + t.w, text.data() + t.r, text.size() - t.r);
    text.resize(t.Length());
}

namespace {
// Announces the work, holds back updates of what shows the rows while the text comes from
// textOf (which may raise) and goes through the reader the name calls for, and reports the
// number of rows.
template <typename TextOf>
TSkippedLinks ReadSource(const std::string& SourceName, TURLRows& Rows, const TReadOptions& Options,
                         const TReaderEvents& Events, TextOf textOf) {
    if (Events.Status)
        Events.Status(QCoreApplication::translate("UFindURLs", "%1からリンクを抜き出しています")
                          .arg(QString::fromLocal8Bit(FileNamePart(SourceName))));
    TSkippedLinks skipped;
    size_t textBytes = 0;
    if (Events.BeginUpdate) Events.BeginUpdate();
    try {
        std::string text = textOf();
        textBytes = text.size();
        const TSourceType type = Options.Type == TSourceType::ByName ? SourceTypeOfName(SourceName) : Options.Type;
        const bool page = type == TSourceType::ByName || type == TSourceType::HTML;
        // A browser's parser meets a page's zero bytes as a browser's does (U+FFFD in a URL,
        // nothing in a text); every other reader takes them as spaces.
        if (!page || !Options.BrowserHTML || IsOwnResultFile(text)) ZeroBytesToSpaces(text);
        switch (type) {
        case TSourceType::WLS: skipped = FindURLsInWLS(text, Rows, Options, Events); break;
        case TSourceType::Markdown: skipped = FindURLsInMarkdown(text, Rows, Options, Events); break;
        case TSourceType::Text: skipped = FindURLsInPlainText(text, Rows, Options, Events); break;
        case TSourceType::ByName:
        case TSourceType::HTML: {
            // A browser's export: its folders are read from the same bytes as the browser's
            // import reads them, whichever reader makes the rows.
            std::unique_ptr<TBookmarkNode> tree;
            if (IsNetscapeBookmarkFile(text)) tree = ReadNetscapeBookmarks(text, Options.RootNames);
            const int firstRow = Rows.Count();
            skipped = FindURLsInHTML(std::move(text), Rows, Options, Events);
            if (tree) {
                SetBookmarkFolders(*tree, Rows, firstRow);
                if (Events.BookmarkTree) Events.BookmarkTree(std::move(tree));
            }
            break;
        }
        }
    } catch (...) {
        if (Events.EndUpdate) Events.EndUpdate();
        throw;
    }
    if (Events.EndUpdate) Events.EndUpdate();
    // The reading's own memory (the text, its copies, a parse's tree) is free now, but lies in
    // the heap among the rows, where free() does not give it back: it would stay with the
    // process for as long as the rows do. A small source leaves little, and giving memory back
    // after each of a site's thousands of pages costs more than its reading: a caller that reads
    // many calls GiveReadingMemoryBack once after them.
    if (textBytes >= GiveBackAfterBytes) GiveReadingMemoryBack();
    if (Events.Progress) Events.Progress(0);
    if (Events.Status) Events.Status(QCoreApplication::translate("UFindURLs", "%1個の外部リンクを抜き出しました").arg(Rows.Count()));
    return skipped;
}

// An attribute value the report wrote as HTML text: the four references it writes, back to
// their characters; anything else stays as it is.
std::string AttributeText(std::string_view value) {
    static const std::pair<std::string_view, char> refs[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [ref, c] : refs) {
                if (value.substr(i, ref.size()) == ref) {
                    out += c;
                    i += ref.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}
}  // namespace

TSkippedLinks FindURLs(const std::string& FileName, TURLRows& Rows, const TReadOptions& Options,
                       const TReaderEvents& Events) {
    if (ProfileKindOf(FileName) != TProfileKind::None) return FindURLsInProfile(FileName, Rows, Options, Events);
    return ReadSource(FileName, Rows, Options, Events, [&] {
        std::string text;
        ReadFileAll(FileName, text, /*keepZeroBytes=*/true);
        return text;
    });
}

TSkippedLinks FindURLsInProfile(const std::string& path, TURLRows& Rows, const TReadOptions& Options,
                                const TReaderEvents& Events) {
    if (Events.Status)
        Events.Status(QCoreApplication::translate("UFindURLs", "%1からリンクを抜き出しています")
                          .arg(QString::fromLocal8Bit(FileNamePart(path))));
    std::unique_ptr<TBookmarkNode> tree = ReadProfileBookmarks(path, Options.RootNames);
    if (Events.BeginUpdate) Events.BeginUpdate();
    const TSkippedLinks skipped = AddBookmarkRows(*tree, Rows, Options.HttpsLinks);
    if (Events.EndUpdate) Events.EndUpdate();
    if (Events.BookmarkTree) Events.BookmarkTree(std::move(tree));
    if (Events.Status) Events.Status(QCoreApplication::translate("UFindURLs", "%1個の外部リンクを抜き出しました").arg(Rows.Count()));
    return skipped;
}

TSkippedLinks FindURLsInText(std::string Text, const std::string& SourceName, TURLRows& Rows,
                             const TReadOptions& Options, const TReaderEvents& Events) {
    return ReadSource(SourceName, Rows, Options, Events, [&] { return std::move(Text); });
}

namespace {
// The line (from 1) of positions of a text that comment removal changed, asked in rising order.
class TLineCounter {
public:
    TLineCounter(const std::string& text, const std::vector<TRemovedLines>& removed) : FText(text), FRemoved(removed) {}
    int LineAt(size_t position) {
        for (; FAt < position && FAt < FText.size(); ++FAt) FLine += FText[FAt] == '\n';
        for (; FNext < FRemoved.size() && FRemoved[FNext].Position <= position; ++FNext) FLine += FRemoved[FNext].Count;
        return FLine;
    }

private:
    const std::string& FText;
    const std::vector<TRemovedLines>& FRemoved;
    size_t FAt = 0, FNext = 0;
    int FLine = 1;
};

// A page read as a browser reads it: every link of the document in its order. The parse is one
// step; Stop ends the reading after the row being made.
TSkippedLinks FindURLsAsBrowser(const std::string& text, TURLRows& Rows, const TReadOptions& Options,
                                const TReaderEvents& Events) {
    TMessagePoints points;
    bool stopped = false;
    const bool pageDates = !IsForeignBookmarkFile(text);
    auto sink = [&](TBrowserLink&& link) {
        if (stopped) return;
        TURLstat* record = Rows.Add();
        record->SetTitle(link.Title);
        record->SetURL(link.URL);
        record->SetSize(link.HasSize ? link.Size : 0);
        record->SetLastModified(pageDates && link.HasLastModified ? UnixSecondsToDateTime(link.LastModified) : 0);
        record->Line = link.Line;
        if (points.Due() && Events.ProcessMessages) Events.ProcessMessages();
        if (Events.Stopped && Events.Stopped()) stopped = true;
    };
    TBrowserSite site;
    if (Options.LocalSite)
        site.Resolve = [&Options](std::string_view href, TSkippedLinks& skipped) { return SiteLinkURL(href, Options, skipped); };
    return ReadBrowserHTML(text, Options.BaseURL, Options.HttpsLinks, sink, Options.Charset, site).Skipped;
}
}  // namespace

TSkippedLinks FindURLsInHTML(std::string Text, TURLRows& Rows, const TReadOptions& Options,
                             const TReaderEvents& Events) {
    TSkippedLinks skipped;
    std::string& text = Text;
    if (Events.ProgressMax) Events.ProgressMax(ClampToInt(text.size()));
    if (Options.BrowserHTML && !IsOwnResultFile(text)) return FindURLsAsBrowser(text, Rows, Options, Events);
    const bool pageDates = !IsForeignBookmarkFile(text);
    // The charset is told from the page as it is, comments and all.
    const TSourceCharset charset = SourceCharsetOf(text, Options.Charset);

    TMessagePoints points;
    std::vector<TRemovedLines> removedLines;
    RemoveHTMLComments(
        text,
        [&] {
            if (points.Due() && Events.ProcessMessages) Events.ProcessMessages();
        },
        &removedLines);
    TLineCounter lines(text, removedLines);

    // All searching is done in the upper-cased copy; every piece kept is cut from the text at
    // the same offsets, so it keeps its case.
    const std::string upper = AsciiUpperCased(text);
    const size_t n = text.size();

    size_t searchFrom = 0;
    size_t anchor = upper.find("<A ");
    if (anchor == std::string::npos) return skipped;
    try {
        for (;;) {
            // The bar shows only what a repaint shows, and repaints happen when messages run.
            if (points.Due()) {
                if (Events.Progress) Events.Progress(ClampToInt(searchFrom));
                if (Events.ProcessMessages) Events.ProcessMessages();
            }

            size_t p = anchor + 3;
            // Names, values and the title are kept whole, however long.
            std::string title, href, lastModified, contentLength, etag, digest, name, value;
            bool hasHref = false;
            for (;;) {
                while (p < n && IsBlank(text[p])) ++p;
                if (p < n && text[p] == '>') break;
                const size_t eq = text.find('=', p);
                if (eq == std::string::npos) return skipped;  // the scan ends; this anchor is dropped

                size_t b = p, e = eq;
                while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
                while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
                name = AsciiUpperCased(text.substr(b, e - b));

                p = eq + 1;
                while (p < n && IsBlank(text[p])) ++p;
                const bool quoted = p < n && text[p] == '"';
                if (quoted) {
                    ++p;
                    while (p < n && IsBlank(text[p])) ++p;
                }
                const size_t end = text.find_first_of(quoted ? std::string_view("\">", 2) : std::string_view("\" >", 3), p);
                // A value whose end never comes: nothing past the text is read, and the anchor,
                // which cannot have its '>' either, is dropped with the rest of the scan.
                if (end == std::string::npos) return skipped;
                value = text.substr(p, end - p);
                p = text[end] == '>' ? end : end + 1;

                if (name == "LAST_MODIFIED")
                    lastModified = value;
                else if (name == "HREF") {
                    href = value;
                    hasHref = true;
                }
                else if (name == "CONTENT_LENGTH")
                    contentLength = value;
                else if (name == "ETAG")
                    etag = AttributeText(value);
                else if (name == "CONTENT_DIGEST")
                    digest = AttributeText(value);
            }
            ++p;
            const size_t close = upper.find("</A", p);
            if (close == std::string::npos) return skipped;
            title = text.substr(p, close - p);
            p = close + 2;

            // A local site's file hands over every link as the site reads it.
            std::string siteURL;
            if (Options.LocalSite && hasHref) siteURL = SiteLinkURL(href, Options, skipped);
            if (!siteURL.empty() || (!Options.LocalSite && IsCheckedLink(href, Options.HttpsLinks))) {
                TURLstat* record = Rows.Add();
                record->SetTitle(TitleFromSource(title, charset));
                record->SetURL(siteURL.empty() ? href : siteURL);
                record->Line = lines.LineAt(anchor);
                record->SetSize(contentLength.empty() ? 0 : StrToInt(contentLength));
                if (!pageDates || lastModified.empty() || lastModified == "0")
                    record->SetLastModified(0);
                else
                    record->SetLastModified(MomentOfSeconds(lastModified));
                if (etag.size() <= MaxETagBytes) record->ETag = etag;
                record->ContentDigest = digest;
            } else if (hasHref && !Options.LocalSite) {
                CountSkippedLink(href, Options.HttpsLinks, skipped);
            }

            searchFrom = p;
            anchor = upper.find("<A ", p);
            if (anchor == std::string::npos || (Events.Stopped && Events.Stopped())) break;
        }
    } catch (...) {
        if (Events.ErrorBox) Events.ErrorBox(QCoreApplication::translate("UFindURLs", "ファイル形式が(たぶん)不正です"));
    }
    return skipped;
}

namespace {
// One WWWC item list record that does not have the form; the reader stops there.
class EFormatError : public Exception {
public:
    using Exception::Exception;
};

// The bytes at 1-based positions [from, from + count) after base, cut at the end of the text.
std::string_view Positions(std::string_view text, size_t base, size_t from, size_t count) {
    const size_t s = base + from - 1;
    if (s >= text.size()) return {};
    return text.substr(s, count);
}

// A moment from the fixed positions of a "<TIME>" value, or 0 when it has none.
double MomentAt(std::string_view text, size_t base) {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    const struct {
        int32_t* field;
        size_t from, count;
    } parts[] = {{&day, 9, 2}, {&month, 6, 2}, {&year, 1, 4}, {&hour, 12, 2}, {&minute, 15, 2}};
    for (const auto& part : parts) {
        if (!ParseSignedDecimal(Positions(text, base, part.from, part.count), *part.field)) return 0;
        if (*part.field < 0 || *part.field > 65535) return 0;
    }
    double moment = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, 0, moment)) return 0;
    return moment;
}
}  // namespace

TSkippedLinks FindURLsInWLS(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                            const TReaderEvents& Events) {
    TSkippedLinks skipped;
    const std::string_view t = Text;

    // What is left of the text starts at p; nothing is deleted, p only moves on.
    size_t name = t.find("<NAME>");
    if (name == std::string_view::npos) throw Exception("invalid file format");

    // The line of each record's "<NAME>", counted as the records come.
    size_t counted = 0;
    int line = 1;
    try {
        while (name != std::string_view::npos) {
            for (; counted < name; ++counted) line += t[counted] == '\n';
            size_t p = name + 6;

            const size_t titleEnd = t.find("\r\n", p);
            if (titleEnd == std::string_view::npos) throw EFormatError("no line break after <NAME>");
            const std::string title(t.substr(p, titleEnd - p));
            p = titleEnd + 2;

            if (t.substr(p, 5) != "<URL>") throw EFormatError("no <URL> after the title line");
            p += 5;
            const size_t urlEnd = t.find("\r\n", p);
            if (urlEnd == std::string_view::npos) throw EFormatError("no line break after <URL>");
            const std::string url(t.substr(p, urlEnd - p));
            p = urlEnd + 2;

            const size_t time = t.find("<TIME>", p);
            if (time == std::string_view::npos) throw EFormatError("no <TIME>");
            p = time + 6;
            const double moment = MomentAt(t, p);

            const size_t size = t.find("<SIZE>", p);
            if (size == std::string_view::npos) throw EFormatError("no <SIZE>");
            p = size + 6;
            const size_t sizeEnd = t.find("\r\n", p);
            if (sizeEnd == std::string_view::npos) throw EFormatError("no line break after <SIZE>");
            std::string_view digits = t.substr(p, sizeEnd - p);
            if (!digits.empty() && (digits.back() == 'x' || digits.back() == '*')) digits.remove_suffix(1);
            int32_t bytes = 0;
            if (!ParseSignedDecimal(digits, bytes)) bytes = 0;

            if (IsCheckedLink(url, Options.HttpsLinks)) {
                TURLstat* record = Rows.Add();
                record->SetTitle(title);
                record->TitleKind = TTitleKind::Text;
                record->SetURL(url);
                record->Line = line;
                if (moment == 0)
                    record->SetLastModified(0);
                else
                    record->SetLocalLastModified(moment);
                record->SetSize(bytes);
            } else {
                CountSkippedLink(url, Options.HttpsLinks, skipped);
            }

            name = t.find("<NAME>", p);
        }
    } catch (...) {
        if (Events.ErrorBox) Events.ErrorBox(QCoreApplication::translate("UFindURLs", "不正なファイル形式です"));
    }
    return skipped;
}

namespace {
// One link of a text source: a row when the options check it, counted otherwise. A relative
// link is read against the base URL first, as a page's link would be, or, in a local site's
// file, against the file's own place.
void TakeTextLink(const std::string& href, const std::string& title, int line, TURLRows& Rows,
                  const TReadOptions& Options, TSkippedLinks& skipped) {
    std::string url;
    if (Options.LocalSite) {
        // A local site's document: its relative links name files beside it, as a page's do.
        url = SiteLinkURL(href, Options, skipped);
        if (url.empty()) return;
    } else {
        url = HasURLScheme(href) || Options.BaseURL.empty() ? href : ResolveURL(Options.BaseURL, href);
        if (url.empty() || !IsCheckedLink(url, Options.HttpsLinks)) {
            CountSkippedLink(url.empty() ? href : url, Options.HttpsLinks, skipped);
            return;
        }
    }
    TURLstat* record = Rows.Add();
    record->SetTitle(title);
    record->TitleKind = TTitleKind::Text;
    record->SetURL(url);
    record->Line = line;
}
}  // namespace

TSkippedLinks FindURLsInMarkdown(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                                 const TReaderEvents& Events) {
    TSkippedLinks skipped;
    if (Events.ProgressMax) Events.ProgressMax(ClampToInt(Text.size()));
    const TMarkdownDocument document = ReadMarkdown(Text);
    for (const TMarkdownLink& link : document.Links) {
        TakeTextLink(link.URL, link.Title, link.Line, Rows, Options, skipped);
        if (Events.Stopped && Events.Stopped()) break;
    }
    return skipped;
}

TSkippedLinks FindURLsInPlainText(std::string_view Text, TURLRows& Rows, const TReadOptions& Options,
                                  const TReaderEvents& Events) {
    TSkippedLinks skipped;
    if (Events.ProgressMax) Events.ProgressMax(ClampToInt(Text.size()));
    for (const TTextLink& link : FindTextLinks(Text)) {
        TakeTextLink(link.URL, std::string(), link.Line, Rows, Options, skipped);
        if (Events.Stopped && Events.Stopped()) break;
    }
    return skipped;
}

void GiveReadingMemoryBack() { ::malloc_trim(0); }

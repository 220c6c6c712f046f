#include "USaveList.h"

#include "DateTime.h"
#include "TextCodec.h"
#include "TimeZone.h"
#include "URLRows.h"
#include "UnixTime.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// The result file

namespace {
constexpr size_t FlushSize = 1 << 20;
}  // namespace

TResultFile::TResultFile(const std::string& fileName) : FFile(std::make_unique<TReplaceFile>(fileName)) {
    FBuffer.reserve(FlushSize + 4096);
}

TResultFile::TResultFile(int fd) : FFd(fd) { FBuffer.reserve(FlushSize + 4096); }

void TResultFile::Flush() {
    if (FFile) {
        FFile->Write(FBuffer);
    } else {
        size_t done = 0;
        while (done < FBuffer.size()) {
            const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EInOutError(errno);
            if (n == 0) throw EInOutError(ENOSPC);
            done += static_cast<size_t>(n);
        }
    }
    FBuffer.clear();
}

void TResultFile::Write(std::string_view bytes) {
    FBuffer.append(bytes);
    if (FBuffer.size() >= FlushSize) Flush();
}

void TResultFile::WriteLine(std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) FBuffer.append(p);
    FBuffer.append("\r\n", 2);
    if (FBuffer.size() >= FlushSize) Flush();
}

void TResultFile::Close() {
    Flush();
    if (FFile) FFile->Commit();
}

void TEncodingChoice::Add(std::string_view text) {
    if (!FAllUtf8) return;
    bool high = false;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) high = true;
    if (!high) return;
    FAnyHigh = true;
    FAllUtf8 = IsValidUtf8(text);
}

void TEncodingChoice::Add(const TURLstat& record) {
    Add(record.Title);
    Add(record.URL);
    Add(record.StatusText);
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

namespace {
// Decimal text of a number, in a small buffer.
class TNumber {
public:
    explicit TNumber(long long n) {
        const auto r = std::to_chars(FBuf, FBuf + sizeof FBuf, n);
        FLen = static_cast<size_t>(r.ptr - FBuf);
    }
    operator std::string_view() const { return {FBuf, FLen}; }

private:
    char FBuf[24];
    size_t FLen;
};

// The fixed texts of the formats that hold Japanese, in one encoding, made once per encoding.
struct TFixedTexts {
    explicit TFixedTexts(TTextEncoding encoding) : FEncoding(encoding) {}
    TTextEncoding FEncoding;
    std::string Text(const char* utf8) const {
        return FEncoding == TTextEncoding::UTF8 ? std::string(utf8) : EncodeCP932(QString::fromUtf8(utf8));
    }
    std::string charsetMeta = FEncoding == TTextEncoding::UTF8
                                  ? "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"
                                  : "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">";
    // Titles of pages are written as they came, markup and all. Viewed in a browser the file
    // needs nothing loaded (its look is attributes, not style sheets): no script of a title may
    // run, nothing be fetched, no form be sent.
    std::string policyMeta =
        "<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"default-src 'none'; form-action 'none'\">";
    std::string reportTitle = Text("<TITLE>Hrefscout 結果</TITLE>");
    std::string reportHeading = Text("<FONT COLOR=\"#20b2aa\"><H2>Hrefscout 結果</H2></FONT>");
    std::string markerEnd = Text("\">　</TD>");
    std::string titleCell = Text("          <TD>タイトル</TD>");
    std::string resultCell = Text("          <TD>結果</TD>");
    std::string dateCell = Text("          <TD>最終更新日</TD>");
    std::string sizeCell = Text("          <TD>サイズ</TD>");
    std::string brokenFolder = Text("\">リンク切れの可能性のあるもの(未チェックも含む)</H3>");
    std::string normalFolder = Text("\">正常なリンク</H3>");
};

const TFixedTexts& Fixed(const TResultFile& f) {
    static const TFixedTexts sjis(TTextEncoding::ShiftJIS);
    static const TFixedTexts utf8(TTextEncoding::UTF8);
    return f.Encoding() == TTextEncoding::UTF8 ? utf8 : sjis;
}

// A status text as HTML text: the server's reason phrase is not markup, so &, <, > and " are
// written as character references and cannot add links or scripts to the file.
std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A record's title as the HTML formats write it: markup as it came (the page's own bytes, so a
// report of a page reads back as it was), plain text as HTML text, so that the title of an item
// list cannot add elements to the file. buffer holds the escaped text.
std::string_view TitleHtml(const TURLstat& record, std::string& buffer) {
    if (record.TitleKind == TTitleKind::Markup) return record.Title;
    buffer = HtmlText(record.Title);
    return buffer;
}

// A URL as an attribute value: '"' would end the value, and '>' ends it for the program's own
// reader, so an item list's URL could add elements to the file. The two are percent-encoded, as
// a browser encodes them anyway before it requests the URL. Every other byte stays ('<' is
// plain text inside a quoted value, '&' the program's reader takes as it stands), so a page's
// URL reads back as it came. buffer holds the encoded URL.
std::string_view UrlAttribute(std::string_view url, std::string& buffer) {
    if (url.find_first_of("\">") == std::string_view::npos) return url;
    buffer.clear();
    for (char c : url) {
        switch (c) {
        case '"': buffer += "%22"; break;
        case '>': buffer += "%3E"; break;
        default: buffer += c; break;
        }
    }
    return buffer;
}

// The Unix seconds of a record's date; false for no date (0). A date before 1901 or after 2038
// is written with its own count too: the readers take back any count of the years 1 to 9999.
bool DateSeconds(double lastModified, int64_t& seconds) {
    return lastModified != 0 && TryDateTimeToWideUnixSeconds(lastModified, seconds);
}

// yyyy/mm/dd hh:nn of a date in local time, its seconds truncated first: through whole Unix
// seconds and back with the system's bias now.
bool LocalTimeText(double lastModified, std::string& text) {
    int64_t seconds;
    double local;
    if (!DateSeconds(lastModified, seconds) || !TryWideUnixSecondsToLocal(seconds, local)) return false;
    text = FormatDateTimeYMDHN(local);
    return true;
}

// The current local wall-clock time, to the second.
double NowLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

TNumber NowSeconds() {
    int32_t n = 0;
    if (!TryLocalToUnixSeconds(NowLocal(), n)) n = 0;
    return TNumber(n);
}

TTextEncoding EncodingOfRows(const TURLRows& rows) {
    TEncodingChoice choice;
    for (int i = 0; i < rows.Count(); ++i) choice.Add(*rows.Item(i));
    return choice.Encoding();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The report

const char* const ResultColors[4] = {"FFFFFF", "008000", "FFD700", "DC143C"};

const char* ResultColor(TCheckResult result) {
    switch (result) {
    case TCheckResult::OK: return ResultColors[1];
    case TCheckResult::Warning: return ResultColors[2];
    case TCheckResult::Broken: return ResultColors[3];
    case TCheckResult::Unchecked:
    case TCheckResult::Checking: break;  // a request still in flight has no result yet
    }
    return ResultColors[0];
}

namespace {

void WriteReportHeader(TResultFile& f) {
    const TFixedTexts& t = Fixed(f);
    f.WriteLine("<HTML>");
    f.WriteLine("<HEAD>");
    f.WriteLine(t.charsetMeta);
    f.WriteLine(t.policyMeta);
    f.WriteLine(t.reportTitle);
    f.WriteLine("</HEAD>");
    f.WriteLine("<BODY BGCOLOR=\"FFFFFF\" TEXT=\"000000\" LINK=\"6495ED\" VLINK=\"purple\" ALINK=\"ADCF00\">");
    f.WriteLine("<CENTER>");
    f.WriteLine("<HR WIDTH=\"60%\">");
    f.WriteLine(t.reportHeading);
    f.WriteLine("<HR WIDTH=\"60%\">");
    f.WriteLine("</CENTER>");
    f.WriteLine();
    f.WriteLine("<BR><BR><BR>");
}

void WriteReportEntry(TResultFile& f, const TURLstat& record) {
    const TFixedTexts& t = Fixed(f);
    const char* colour = ResultColor(record.Result);

    const TNumber size(record.Size);
    const std::string_view length = record.Size == 0 ? std::string_view("0") : std::string_view(size);
    const std::string_view sizeText = record.Size == 0 ? std::string_view("no size info") : std::string_view(size);
    int64_t secs = 0;
    const bool dated = DateSeconds(record.LastModified, secs);
    const TNumber seconds(dated ? secs : 0);
    const std::string dateText = dated ? FormatDateTimeYMDHN(record.LocalLastModified()) : "no date info";

    f.WriteLine("<HR>");
    f.WriteLine();
    f.WriteLine("<TABLE CELLPADDING=0 CELLSPACING=4 WIDTH=0 BORDER=0>");
    f.WriteLine("  <TR>");
    f.WriteLine({"    <TD WIDTH=30 BGCOLOR=\"", colour, t.markerEnd});
    f.WriteLine("    <TD>");
    f.WriteLine("      <TABLE CELLPADDING=0 CELLSPACING=0 WIDTH=0 BORDER=0>");
    f.WriteLine("        <TR>");
    f.WriteLine(t.titleCell);
    // A page checked by content keeps its ETag and text digest in the link's tag, for the next
    // run to compare; a row without them is written as it always was.
    std::string contentAttributes;
    if (!record.ETag.empty()) contentAttributes += "\" ETAG=\"" + HtmlText(record.ETag);
    if (!record.ContentDigest.empty()) contentAttributes += "\" CONTENT_DIGEST=\"" + HtmlText(record.ContentDigest);
    std::string urlBuffer, titleBuffer;
    f.WriteLine({"          <TD><A HREF=\"", UrlAttribute(record.URL, urlBuffer), "\" LAST_MODIFIED=\"", seconds,
                 "\" CONTENT_LENGTH=\"", length, contentAttributes, "\">", TitleHtml(record, titleBuffer), "</A></TD>"});
    f.WriteLine("        </TR>");
    f.WriteLine("        <TR>");
    f.WriteLine("          <TD>URL</TD>");
    // The URL as text: a source's link may hold markup. (The HREF above keeps its bytes, but for
    // those that would end it, so the report reads back with the same URL.)
    f.WriteLine({"          <TD>", HtmlText(record.URL), "</TD>"});
    f.WriteLine("        </TR>");
    f.WriteLine("        <TR>");
    f.WriteLine(t.resultCell);
    f.WriteLine({"          <TD>", HtmlText(record.StatusText), "</TD>"});
    f.WriteLine("        </TR>");
    f.WriteLine("        <TR>");
    f.WriteLine(t.dateCell);
    f.WriteLine({"          <TD>", dateText, "</TD>"});
    f.WriteLine("        </TR>");
    f.WriteLine("        <TR>");
    f.WriteLine(t.sizeCell);
    f.WriteLine({"          <TD>", sizeText, "</TD>"});
    f.WriteLine("        </TR>");
    f.WriteLine("      </TABLE>");
    f.WriteLine("    </TD>");
    f.WriteLine("  </TR>");
    f.WriteLine("</TABLE>");
}

void WriteReportFooter(TResultFile& f) {
    f.WriteLine("<HR>");
    f.WriteLine("</BODY>");
    f.WriteLine("</HTML>");
}

}  // namespace

void SaveAsReport(const TURLRows& Rows, const std::string& FileName) {
    TResultFile f(FileName);
    WriteReport(Rows, f);
}

void WriteReport(const TResultRows& results, TResultFile& f) {
    const TURLRows& Rows = results.Rows;
    f.SetEncoding(EncodingOfRows(Rows));
    WriteReportHeader(f);
    for (int i = 0; i < Rows.Count(); ++i) {
        const TURLstat* record = Rows.Item(i);
        WriteReportEntry(f, *record);
    }
    WriteReportFooter(f);
    f.Close();
}

// ---------------------------------------------------------------------------------------------
// The bookmark file

namespace {

void WriteBookmarkHeader(TResultFile& f) {
    f.WriteLine("<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    f.WriteLine();
    f.WriteLine("<!-- This is an automatically generated file.");
    f.WriteLine();
    f.WriteLine("It will be read and overwritten.");
    f.WriteLine();
    f.WriteLine("Do Not Edit! -->");
    f.WriteLine(Fixed(f).charsetMeta);
    f.WriteLine(Fixed(f).policyMeta);
    f.WriteLine();
    f.WriteLine("<TITLE>Bookmarks for Hrefscout Result</TITLE>");
    f.WriteLine();
    f.WriteLine("<H1>Bookmarks for Hrefscout Result</H1>");
    f.WriteLine();
    f.WriteLine();
}

void WriteBookmarkEntry(TResultFile& f, std::string_view url, std::string_view titleHtml, double lastModified,
                        int32_t /*size: not part of a bookmark*/) {
    int64_t secs = 0;
    if (!DateSeconds(lastModified, secs)) secs = 0;
    std::string urlBuffer;
    f.WriteLine({"        <DT><A HREF=\"", UrlAttribute(url, urlBuffer), "\" ADD_DATE=\"", NowSeconds(),
                 "\" LAST_VISIT=\"0\" LAST_MODIFIED=\"", TNumber(secs), "\">", titleHtml, "</A>"});
    f.WriteLine();
}

}  // namespace

void SaveAsBookmarks(const TURLRows& Rows, const std::string& FileName) {
    TResultFile f(FileName);
    WriteBookmarks(Rows, f);
}

void WriteBookmarks(const TResultRows& results, TResultFile& f) {
    const TURLRows& Rows = results.Rows;
    f.SetEncoding(EncodingOfRows(Rows));
    const TFixedTexts& t = Fixed(f);
    WriteBookmarkHeader(f);
    std::string titleBuffer;
    auto entries = [&](bool normal) {
        for (int i = 0; i < Rows.Count(); ++i) {
            const TURLstat* record = Rows.Item(i);
            if ((record->Result == TCheckResult::OK) != normal) continue;
            WriteBookmarkEntry(f, record->URL, TitleHtml(*record, titleBuffer), record->LastModified, record->Size);
            if (normal) {
                f.WriteLine();
            } else {
                f.WriteLine({"<DD>", HtmlText(record->StatusText)});
                f.WriteLine();
            }
        }
    };
    f.WriteLine("<DL><p>");
    f.WriteLine();
    f.WriteLine({"    <DT><H3 FOLDED ADD_DATE=\"", NowSeconds(), t.brokenFolder});
    f.WriteLine();
    f.WriteLine("    <DL><p>");
    f.WriteLine();
    entries(false);
    f.WriteLine("    </DL><p>");
    f.WriteLine();
    f.WriteLine({"    <DT><H3 FOLDED ADD_DATE=\"", NowSeconds(), t.normalFolder});
    f.WriteLine();
    f.WriteLine("    <DL><p>");
    f.WriteLine();
    entries(true);
    f.WriteLine("    </DL><p>");
    f.WriteLine();
    f.WriteLine("</DL><p>");
    f.Close();
}

// ---------------------------------------------------------------------------------------------
// The WWWC item list and CSV

namespace {

void WriteWWWCItem(TResultFile& f, const std::string& title, const std::string& url, const std::string& statusText,
                   int32_t size, double lastModified, bool mark) {
    std::string time;
    const bool dated = LocalTimeText(lastModified, time);
    const TNumber sizeNumber(size);
    f.WriteLine({"<NAME>", title});
    f.WriteLine({"<URL>", url});
    f.WriteLine("<OPTION>");
    f.WriteLine({"<TIME>", dated ? std::string_view(time) : std::string_view("no date")});
    f.WriteLine({"<SIZE>", size == 0 ? std::string_view("no size") : std::string_view(sizeNumber),
                 mark ? std::string_view("x") : std::string_view()});
    f.WriteLine({"<COMMENT>", statusText});
}

}  // namespace

void SaveAsWWWCList(const TURLRows& Rows, const std::string& FileName) {
    TResultFile f(FileName);
    WriteWWWCList(Rows, f);
}

void WriteWWWCList(const TResultRows& results, TResultFile& f) {
    const TURLRows& Rows = results.Rows;
    for (int i = 0; i < Rows.Count(); ++i) {
        const TURLstat* r = Rows.Item(i);
        const bool mark = r->Result != TCheckResult::Unchecked && r->Result != TCheckResult::OK;
        WriteWWWCItem(f, r->Title, r->URL, r->StatusText, r->Size, r->LastModified, mark);
    }
    f.Close();
}

namespace {

void WriteCSVLine(TResultFile& f, const std::string& title, const std::string& url, int32_t size,
                  const std::string& statusText, double lastModified) {
    std::string time;
    const bool dated = LocalTimeText(lastModified, time);
    f.WriteLine({title, ",", url, ",", dated ? std::string_view(time) : std::string_view("0"), ",", TNumber(size), ",",
                 statusText});
}

}  // namespace

void SaveAsCSV(const TURLRows& Rows, const std::string& FileName) {
    TResultFile f(FileName);
    WriteCSV(Rows, f);
}

void WriteCSV(const TResultRows& results, TResultFile& f) {
    const TURLRows& Rows = results.Rows;
    for (int i = 0; i < Rows.Count(); ++i) {
        const TURLstat* r = Rows.Item(i);
        WriteCSVLine(f, r->Title, r->URL, r->Size, r->StatusText, r->LastModified);
    }
    f.Close();
}

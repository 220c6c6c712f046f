// The link sources: the HTML scanner (tables of small pages), comment removal against the plain
// repeated deletion, the WWWC item list reader, and the report and item list read back.
#include "IconResults.h"
#include "TestFiles.h"
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "PlainCommentRemoval.h"
#include "TestZone.h"
#include "TextCodec.h"
#include "UConfigForm.h"
#include "ReadErrorBoxes.h"
#include "UFindURLs.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "main.h"
#include "readFileAll.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QProgressBar>
#include <QTemporaryDir>

#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string title;
    std::string url;
    int32_t size = 0;
    double lastModified = 0;  // GMT
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{title \"" << r.title << "\", url \"" << r.url << "\", size " << r.size << ", date ";
    if (r.lastModified == 0)
        *os << "none";
    else
        *os << FormatDateTimeYMDHN(r.lastModified) << " GMT (" << r.lastModified << ")";
    *os << "}";
}

// One record of a WWWC item list, as the program writes it.
std::string Item(const std::string& title, const std::string& url, const std::string& time, const std::string& size,
                 const std::string& option = "", const std::string& comment = "") {
    return "<NAME>" + title + "\r\n<URL>" + url + "\r\n<OPTION>" + option + "\r\n<TIME>" + time + "\r\n<SIZE>" + size +
           "\r\n<COMMENT>" + comment + "\r\n";
}

double Gmt(int y, int mo, int d, int h, int mi, int s = 0) { return EncodeDateTime(y, mo, d, h, mi, s); }

class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
    }
    void TearDown() override {
        form.reset();
    }
    std::string Path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // As opening does it: an empty list, extraction under way.
    void Load(const std::string& path) {
        form->Rows.Clear();
        form->RunState = 1;
        FindURLs(path, form->Rows, form->ReadOptions(), form->ReaderEvents());
        form->RunState = 0;
    }
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        for (int i = 0; i < form->URLListModel->rowCount(); ++i) {
            const TURLstat* r = form->URLListModel->Record(i);
            rows.push_back({r->Title, r->URL, r->Size, r->LastModified});
            // The row shows what its record holds.
            EXPECT_EQ(form->URLListModel->CellText(i, 0), r->Title);
            EXPECT_EQ(form->URLListModel->CellText(i, 4), r->URL);
        }
        return rows;
    }
    QString Status() { return form->StatusBar1->SimpleText(); }
    // After a load: the rows, no dialog but the one error box given (error type, OK button), the
    // count in the status line, the batch update ended and the bar back at 0.
    void ExpectLoaded(const std::vector<Row>& rows, const char* box = nullptr, const char* what = "") {
        EXPECT_EQ(Rows(), rows) << what;
        const auto& shown = dialogs.Shown();
        if (box) {
            ASSERT_EQ(shown.size(), 1u) << what;
            EXPECT_EQ(shown[0].kind, TDialogRequest::Message) << what;
            EXPECT_EQ(shown[0].text, QString::fromUtf8(box)) << what;
            EXPECT_EQ(shown[0].type, TMsgDlgType::mtError) << what;
            EXPECT_EQ(shown[0].buttons, mbOK) << what;
        } else {
            EXPECT_TRUE(shown.empty()) << what;
        }
        EXPECT_EQ(Status(), QString::number(rows.size()) + QString::fromUtf8("個の外部リンクを抜き出しました")) << what;
        EXPECT_FALSE(form->URLListModel->Updating()) << what;
        EXPECT_EQ(form->ProgressBar->value(), 0) << what;
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<TForm1> form;
};

// ---------------------------------------------------------------------------------------------
// The HTML scanner

// One case of a reader's table: a file's text, the rows it gives and whether the reader's own
// error box comes.
struct SourceCase {
    const char* what;
    std::string text;
    std::vector<Row> rows;
    bool errorBox = false;
};

// Test names show the case, not its bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.what; }

using HtmlCase = SourceCase;  // the box: "ファイル形式が(たぶん)不正です"

class HtmlScanner : public Sources, public ::testing::WithParamInterface<HtmlCase> {};

TEST_P(HtmlScanner, GivesTheRowsOfThePage) {
    const HtmlCase& c = GetParam();
    Load(Write("page.html", c.text));
    ExpectLoaded(c.rows, c.errorBox ? "ファイル形式が(たぶん)不正です" : nullptr, c.what);
}

const std::string Long(1500, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, HtmlScanner,
    ::testing::Values(
        // Letter case of the tag, of the attribute names and of the scheme; the pieces keep theirs.
        HtmlCase{"lower case", R"(<a href="http://Example.com/Page">Some Title</a>)",
                 {{"Some Title", "http://Example.com/Page"}}},
        HtmlCase{"mixed case", R"(<A hReF="HtTp://x.example/">T</a>)", {{"T", "HtTp://x.example/"}}},
        HtmlCase{"upper case end tag in lower", "<A HREF=\"http://a/\">A</a >", {{"A", "http://a/"}}},
        // Only "<A " with one space begins an anchor.
        HtmlCase{"tab after <A", "<A\tHREF=\"http://a/\">A</A>", {}},
        HtmlCase{"line break after <A", "<A\r\nHREF=\"http://a/\">A</A>", {}},
        HtmlCase{"AREA", R"(<AREA HREF="http://a/" SHAPE=rect>)", {}},
        HtmlCase{"ABBR", R"(<ABBR TITLE="http://a/">x</ABBR>)", {}},
        // Targets other than http:// give no row.
        HtmlCase{"other schemes and relative targets",
                 R"(<A HREF="https://a/">S</A><A HREF="page.html">R</A><A HREF="mailto:a@b">M</A>)"
                 R"(<A HREF="ftp://a/">F</A><A HREF="http:/a">H</A><A HREF="http:">E</A>)",
                 {}},
        // Quotes.
        HtmlCase{"single quotes keep the quote", R"(<A HREF='http://a/'>S</A>)", {}},
        HtmlCase{"blanks inside double quotes", "<A HREF=\" \r\n http://a/ b  \">T</A>", {{"T", "http://a/ b  "}}},
        HtmlCase{"blanks around the equals sign", "<A  HREF\r\n =  \"http://a/\" >T</A>", {{"T", "http://a/"}}},
        HtmlCase{"unquoted value ends at a blank", "<A HREF=http://a/ TARGET=_top>T</A>", {{"T", "http://a/"}}},
        HtmlCase{"unquoted value ends at >", "<A HREF=http://a/>T</A>", {{"T", "http://a/"}}},
        HtmlCase{"unquoted value runs past a line break", "<A HREF=http://a/\r\nTARGET=_top>T</A>",
                 {{"T", "http://a/\r\nTARGET=_top"}}},
        HtmlCase{"unquoted value runs past a tab", "<A HREF=http://a/\tX>T</A>", {{"T", "http://a/\tX"}}},
        HtmlCase{"no blank between attributes", R"(<A HREF="http://a/"TITLE="t">T</A>)", {{"T", "http://a/"}}},
        HtmlCase{"a repeated attribute: the last counts", R"(<A HREF="http://a/" HREF="http://b/">T</A>)",
                 {{"T", "http://b/"}}},
        HtmlCase{"entity references stay", R"(<A HREF="http://a/?x=1&amp;y=2">Tom &amp; Jerry</A>)",
                 {{"Tom &amp; Jerry", "http://a/?x=1&amp;y=2"}}},
        HtmlCase{"the title is kept as written", "<A HREF=\"http://a/\"><B>Bold</B>\r\n  next line </A>",
                 {{"<B>Bold</B>\r\n  next line ", "http://a/"}}},
        // A bare attribute takes everything up to the next "=" as its name.
        HtmlCase{"bare attribute swallows the next anchor",
                 R"(<A HREF="http://a/" NOFOLLOW>First</A> <A HREF="http://b/">Second</A><A HREF="http://c/">Third</A>)",
                 {{"Second", "http://a/"}, {"Third", "http://c/"}}},
        HtmlCase{"anchor without end tag",
                 R"(<A HREF="http://a/">First <A HREF="http://b/">Second</A><A HREF="http://c/">Third</A>)",
                 {{R"(First <A HREF="http://b/">Second)", "http://a/"}, {"Third", "http://c/"}}},
        HtmlCase{"duplicates give two rows", R"(<A HREF="http://a/">A</A><A HREF="http://a/">A</A>)",
                 {{"A", "http://a/"}, {"A", "http://a/"}}},
        // Comments.
        HtmlCase{"links in comments give no rows",
                 "<!-- <A HREF=\"http://c/\">C</A> -->\r\n<A HREF=\"http://d/\">D</A><!--x--><!-- <A HREF=\"http://e/\">E</A> -->",
                 {{"D", "http://d/"}}},
        HtmlCase{"a --> before the first <!-- keeps every comment",
                 "a --> b <!-- <A HREF=\"http://c/\">C</A> -->", {{"C", "http://c/"}}},
        HtmlCase{"an unclosed comment stays", "<A HREF=\"http://a/\">A</A><!-- <A HREF=\"http://b/\">B</A>",
                 {{"A", "http://a/"}, {"B", "http://b/"}}},
        HtmlCase{"removing a comment can join a new one",
                 "<!<!-- x -->-- <A HREF=\"http://c/\">C</A> --><A HREF=\"http://d/\">D</A>", {{"D", "http://d/"}}},
        // Sizes and dates.
        HtmlCase{"size and date of a report",
                 R"(<A HREF="http://a/" LAST_MODIFIED="946684800" CONTENT_LENGTH="1234">A</A>)",
                 {{"A", "http://a/", 1234, Gmt(2000, 1, 1, 0, 0)}}},
        HtmlCase{"LAST_MODIFIED 0 and empty give no date",
                 R"(<A HREF="http://a/" LAST_MODIFIED="0">A</A><A HREF="http://b/" LAST_MODIFIED="">B</A>)",
                 {{"A", "http://a/"}, {"B", "http://b/"}}},
        HtmlCase{"LAST_MODIFIED 00 is the moment 0", R"(<A HREF="http://a/" LAST_MODIFIED="00">A</A>)",
                 {{"A", "http://a/", 0, Gmt(1970, 1, 1, 0, 0)}}},
        HtmlCase{"negative LAST_MODIFIED is before 1970",
                 R"(<A HREF="http://a/" LAST_MODIFIED="-86399">A</A><A HREF="http://b/" LAST_MODIFIED=-2147483648>B</A>)",
                 {{"A", "http://a/", 0, Gmt(1969, 12, 31, 0, 0, 1)}, {"B", "http://b/", 0, Gmt(1901, 12, 13, 20, 45, 52)}}},
        HtmlCase{"LAST_MODIFIED beyond 32 bits, both ways, is its date",
                 R"(<A HREF="http://a/" LAST_MODIFIED="4102444800">A</A><A HREF="http://b/" LAST_MODIFIED="-2208988800">B</A>)"
                 R"(<A HREF="http://c/" LAST_MODIFIED="-2209174200">C</A><A HREF="http://d/" LAST_MODIFIED="253402300799">D</A>)"
                 R"(<A HREF="http://e/" LAST_MODIFIED="-62135596800">E</A>)",
                 {{"A", "http://a/", 0, Gmt(2100, 1, 1, 0, 0)},
                  {"B", "http://b/", 0, Gmt(1900, 1, 1, 0, 0)},
                  {"C", "http://c/", 0, Gmt(1899, 12, 29, 20, 30)},
                  {"D", "http://d/", 0, Gmt(9999, 12, 31, 23, 59, 59)},
                  {"E", "http://e/", 0, Gmt(1, 1, 1, 0, 0)}}},
        HtmlCase{"LAST_MODIFIED past year 9999 is not a date",
                 R"(<A HREF="http://a/" LAST_MODIFIED="253402300800" CONTENT_LENGTH="5">A</A><A HREF="http://c/">C</A>)",
                 {{"A", "http://a/", 5}}, true},
        HtmlCase{"LAST_MODIFIED before year 1 is not a date",
                 R"(<A HREF="http://a/" LAST_MODIFIED="-62135596801">A</A><A HREF="http://c/">C</A>)", {{"A", "http://a/"}},
                 true},
        HtmlCase{"LAST_MODIFIED beyond 64 bits is not a date",
                 R"(<A HREF="http://a/" LAST_MODIFIED="99999999999999999999">A</A>)", {{"A", "http://a/"}}, true},
        HtmlCase{"empty and zero CONTENT_LENGTH", R"(<A HREF="http://a/" CONTENT_LENGTH="">A</A><A HREF="http://b/" CONTENT_LENGTH=0>B</A>)",
                 {{"A", "http://a/"}, {"B", "http://b/"}}},
        HtmlCase{"CONTENT_LENGTH of letters: the box, the row kept, nothing after it read",
                 R"(<A HREF="http://a/">A</A><A HREF="http://b/" LAST_MODIFIED="946684800" CONTENT_LENGTH="abc">B</A>)"
                 R"(<A HREF="http://c/">C</A>)",
                 {{"A", "http://a/"}, {"B", "http://b/"}}, true},
        HtmlCase{"a bad LAST_MODIFIED keeps the size read",
                 R"(<A HREF="http://b/" LAST_MODIFIED="1e9" CONTENT_LENGTH="77">B</A><A HREF="http://c/">C</A>)",
                 {{"B", "http://b/", 77}}, true},
        HtmlCase{"CONTENT_LENGTH beyond 32 bits", R"(<A HREF="http://b/" CONTENT_LENGTH="2147483648">B</A>)",
                 {{"B", "http://b/"}}, true},
        HtmlCase{"a bad number in an anchor without http:// is not read",
                 R"(<A HREF="ftp://b/" CONTENT_LENGTH="abc">B</A><A HREF="http://c/">C</A>)", {{"C", "http://c/"}}},
        // Where the scan ends silently.
        HtmlCase{"no anchor at all", "<HTML><BODY>nothing</BODY></HTML>", {}},
        HtmlCase{"empty file", "", {}},
        HtmlCase{"no = after an attribute position", R"(<A HREF="http://a/">A</A><A NAME>B</A><A HREF="http://c/">C</A>)",
                 {{"A", "http://a/"}}},
        HtmlCase{"no </A after a start tag", R"(<A HREF="http://a/">A</A><A HREF="http://b/">B)", {{"A", "http://a/"}}},
        HtmlCase{"a quoted value whose end never comes", R"(<A HREF="http://a/">A</A><A HREF="http://b/)",
                 {{"A", "http://a/"}}},
        HtmlCase{"an unquoted value whose end never comes", "<A HREF=\"http://a/\">A</A><A HREF=http://b/",
                 {{"A", "http://a/"}}},
        HtmlCase{"the text ends inside the start tag", "<A HREF=\"http://a/\"  ", {}},
        HtmlCase{"the text ends after the equals sign", "<A HREF=", {}},
        HtmlCase{"the text ends after an opening quote", "<A HREF=\"  ", {}},
        // Long pieces are kept whole.
        HtmlCase{"names, values and titles over 1000 bytes",
                 "<A " + Long + "NAME=\"" + Long + "\" HREF=\"http://a/" + Long + "\">" + Long + "</A>",
                 {{Long, "http://a/" + Long}}}),
    [](const ::testing::TestParamInfo<HtmlCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(Sources, ZeroBytesInAPageAreBlanks) {
    Load(Write("z.html", std::string("<A\0HREF=\"http://a/\">A\0B</A>", 27)));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"A B", "http://a/"}}));
}

TEST_F(Sources, TheProgressMaximumIsTheTextLength) {
    const std::string html = "<!-- c --><A HREF=\"http://a/\">A</A>";
    Load(Write("p.html", html));
    EXPECT_EQ(form->ProgressBar->maximum(), static_cast<int>(html.size()));
    EXPECT_EQ(form->ProgressBar->value(), 0);
}

TEST_F(Sources, ABookmarkFileGivesItsLinksAndDates) {
    Load(std::string(TEST_SOURCE_DIR) + "/fixtures/sources/bookmarks.html");
    ExpectLoaded((std::vector<Row>{
                          {"Example", "http://example.com/", 0, Gmt(2001, 9, 9, 1, 46, 40)},
                          {"No date", "http://example.com/nodate.html", 0, 0},
                          {"In a folder", "http://example.org/folder/", 0, Gmt(1999, 3, 15, 0, 0)},
                      }));
}

// A browser's export carries the bookmark's own times (ADD_DATE, LAST_MODIFIED: when it was
// added and last edited), not the page's date: its rows have no date, and a LAST_MODIFIED that is
// no number is not read either. The program's own bookmark file, known by its title line, keeps
// its dates whatever else its head holds.
TEST_F(Sources, OnlyTheProgramsOwnBookmarkFileGivesDates) {
    const std::string firefox =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n"
        "     It will be read and overwritten.\n     DO NOT EDIT! -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'none'\">\n"
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n"
        "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000500\">Folder</H3>\n    <DL><p>\n"
        "        <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\" "
        "ICON_URI=\"http://a.example/favicon.ico\" TAGS=\"x\">A</A>\n"
        "        <DT><A HREF=\"http://b.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100000000\">B</A>\n"
        "    </DL><p>\n</DL>\n";
    const std::string chrome =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!-- This is an automatically generated file.\r\n"
        "     It will be read and overwritten.\r\n     DO NOT EDIT! -->\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
        "<TITLE>Bookmarks</TITLE>\r\n<H1>Bookmarks</H1>\r\n<DL><p>\r\n"
        "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000900\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\r\n"
        "    <DL><p>\r\n        <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\">A</A>\r\n"
        "        <DT><A HREF=\"http://b.example/\" ADD_DATE=\"1700000000\" LAST_MODIFIED=\"yesterday\">B</A>\r\n"
        "    </DL><p>\r\n</DL><p>\r\n";
    const std::string lowerCase =
        "<!doctype netscape-bookmark-file-1>\n<title>Bookmarks</title>\n<dl><p>\n"
        "<dt><a href=\"http://a.example/\" add_date=\"1\" last_modified=\"1700000100\">A</a>\n"
        "<dt><a href=\"http://b.example/\" last_modified=\"-5\">B</a>\n</dl>\n";
    // The own writer's head, as an older version of it wrote it (no script policy line) and as
    // a hand may have re-indented it.
    const std::string own =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n\r\n<!-- This is an automatically generated file.\r\n\r\n"
        "It will be read and overwritten.\r\n\r\nDo Not Edit! -->\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\r\n\r\n"
        "<TITLE>Bookmarks for Hrefscout Result</TITLE>\r\n\r\n<H1>Bookmarks for Hrefscout Result</H1>\r\n\r\n\r\n"
        "<DL><p>\r\n    <DT><H3 FOLDED ADD_DATE=\"1700000000\">x</H3>\r\n    <DL><p>\r\n"
        "        <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\" LAST_VISIT=\"0\" LAST_MODIFIED=\"1700000100\">A</A>\r\n"
        "        <DT><A HREF=\"http://b.example/\" ADD_DATE=\"1700000000\" LAST_VISIT=\"0\" LAST_MODIFIED=\"-5\">B</A>\r\n"
        "    </DL><p>\r\n</DL><p>\r\n";
    // 1700000100 is 2023-11-14 22:15:00 UTC.
    const std::vector<Row> undated = {{"A", "http://a.example/"}, {"B", "http://b.example/"}};
    const std::vector<Row> dated = {{"A", "http://a.example/", 0, Gmt(2023, 11, 14, 22, 15, 0)},
                                    {"B", "http://b.example/", 0, Gmt(1969, 12, 31, 23, 59, 55)}};
    const struct {
        const char* what;
        const std::string& text;
        const std::vector<Row>& rows;
    } cases[] = {
        {"a Firefox export", firefox, undated},
        {"a Chrome export", chrome, undated},
        {"an export in lower case", lowerCase, undated},
        {"the program's own bookmark file", own, dated},
    };
    for (const auto& c : cases) {
        dialogs.Clear();
        Load(Write("bookmarks.html", c.text));
        ExpectLoaded(c.rows, nullptr, c.what);
    }
}

// A file the own bookmark writer wrote reads back with its dates, and one whose head another
// program wrote does not.
TEST_F(Sources, ASavedBookmarkFileKeepsItsDatesAndAForeignHeadLosesThem) {
    auto* r = form->Rows.Add();
    r->SetTitle("A");
    r->SetURL("http://a.example/");
    r->SetLastModified(Gmt(2001, 9, 9, 1, 46, 40));
    SaveAsBookmarks(form->Rows, Path("own.html"));
    Load(Path("own.html"));
    ExpectLoaded({{"A", "http://a.example/", 0, Gmt(2001, 9, 9, 1, 46, 40)}}, nullptr, "own");

    std::string foreign = ReadBytes(Path("own.html"));
    const std::string title = "Bookmarks for Hrefscout Result";
    for (size_t at; (at = foreign.find(title)) != std::string::npos;) foreign.replace(at, title.size(), "Bookmarks");
    Load(Write("foreign.html", foreign));
    ExpectLoaded({{"A", "http://a.example/"}}, nullptr, "foreign");
}

TEST_F(Sources, AHandMadeReportReadsBackWithSizesAndDates) {
    Load(std::string(TEST_SOURCE_DIR) + "/fixtures/sources/report.html");
    const std::string sjisTitle = EncodeCP932(QString::fromUtf8("日本語のページ"));
    ExpectLoaded((std::vector<Row>{
                          {"Not checked", "http://example.com/a.html", 0, 0},
                          {sjisTitle, "http://example.com/jp.html#top", 1234, Gmt(2000, 1, 1, 0, 0)},
                          {"Old page", "http://example.com/old?x=1", 5, Gmt(1969, 12, 31, 23, 59, 59)},
                      }));
}

TEST_F(Sources, AReportWrittenByTheProgramReadsBack) {
    struct {
        std::string title, url;
        int32_t size;
        double date;
    } saved[] = {
        {"Plain", "http://example.com/", 0, 0},
        {EncodeCP932(QString::fromUtf8("結果のページ")), "http://example.com/jp.html#top?x", 1234,
         Gmt(2000, 1, 1, 0, 0) + 0.9 / 86400},  // cut to the whole second
        {"A <B>bold</B> & title", "http://example.com/?a=1&amp;b=2", 2147483647, Gmt(1999, 3, 15, 9, 5, 59)},
        {"Negative", "http://example.com/n", -5, Gmt(1965, 6, 1, 12, 0)},
        {"Skipped", "https://example.com/", 9, 0},
    };
    for (const auto& s : saved) {
        auto* r = Form1->Rows.Add();
        r->SetTitle(s.title);
        r->SetURL(s.url);
        r->SetSize(s.size);
        r->SetLastModified(s.date);
    }
    form->Rows.Item(1)->SetResult(ResultOfIcon(1));
    form->Rows.Item(1)->StatusText = "OK";
    const std::string report = Path("report.html");
    SaveAsReport(form->Rows, report);

    Load(report);
    ExpectLoaded((std::vector<Row>{
                          {saved[0].title, saved[0].url, 0, 0},
                          {saved[1].title, saved[1].url, 1234, Gmt(2000, 1, 1, 0, 0)},
                          {saved[2].title, saved[2].url, 2147483647, Gmt(1999, 3, 15, 9, 5, 59)},
                          {saved[3].title, saved[3].url, -5, Gmt(1965, 6, 1, 12, 0)},
                      }));
}

TEST_F(Sources, AnUnreadableFileKeepsTheFirstStatusTextAndEndsTheBatch) {
    const std::string path = Path("missing.html");
    form->RunState = 1;
    // As opening does it: the window shows the box of a file that cannot be opened.
    EXPECT_THROW(WithReadErrorBoxes([&] { FindURLs(path, form->Rows, form->ReadOptions(), form->ReaderEvents()); }, ErrorBox), EInOutError);
    form->RunState = 0;
    EXPECT_EQ(Status(), QString::fromUtf8("missing.htmlからリンクを抜き出しています"));
    EXPECT_FALSE(form->URLListModel->Updating());
    ASSERT_EQ(dialogs.Messages().size(), 1u);

    const std::string binary = Write("bin.html", std::string("\x01\x02\x03", 3));
    form->RunState = 1;
    EXPECT_THROW(FindURLs(binary, form->Rows, form->ReadOptions(), form->ReaderEvents()), ENotTextFileError);
    form->RunState = 0;
    EXPECT_EQ(Status(), QString::fromUtf8("bin.htmlからリンクを抜き出しています"));
    EXPECT_FALSE(form->URLListModel->Updating());
}

TEST_F(Sources, TheExtensionChoosesTheReader) {
    const std::string wls = Item("T", "http://a/", "no date", "7");
    const std::string html = "<A HREF=\"http://h/\">H</A>";
    struct {
        std::string folder, name, content;
        std::vector<Row> rows;
    } cases[] = {
        {"", "list.WLS", wls, {{"T", "http://a/", 7}}},
        {"", "list.wls", wls, {{"T", "http://a/", 7}}},
        {"", "list.WlS", wls, {{"T", "http://a/", 7}}},
        {"", "list.wls.html", html, {{"H", "http://h/"}}},
        {"dir.WLS", "page", html, {{"H", "http://h/"}}},
        {"", "noextension", html, {{"H", "http://h/"}}},
    };
    for (const auto& c : cases) {
        if (!c.folder.empty()) QDir(dir.path()).mkpath(QString::fromStdString(c.folder));
        const std::string name = c.folder.empty() ? c.name : c.folder + "/" + c.name;
        Load(Write(name, c.content));
        EXPECT_EQ(Rows(), c.rows) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Comment removal gives exactly what the plain repeated deletion gives.

TEST(CommentRemoval, MatchesTheRepeatedDeletion) {
    const char* cases[] = {
        "", "<!---->", "<!-->", "<!--->", "a<!--b-->c", "--><!--x-->", "<!--a--><!--b-->c",
        "<!<!--x-->--y-->z", "<!-<!--x-->-y-->z", "<!--<!--x-->-->", "<!--x--<!--y-->>z", "-<!--x-->->",
        "<!--a-->-<!--b-->->", "<!--", "-->", "<!-- a <!-- b --> c -->",
    };
    for (const char* c : cases) {
        std::string text = c;
        RemoveHTMLComments(text);
        EXPECT_EQ(text, RemoveCommentsPlainly(c)) << c;
    }
}

TEST(CommentRemoval, MatchesTheRepeatedDeletionOnRandomTexts) {
    std::mt19937 rng(12345);
    const char alphabet[] = "<!->a";
    for (int round = 0; round < 20000; ++round) {
        const size_t len = rng() % 40;
        std::string s;
        for (size_t i = 0; i < len; ++i) s += alphabet[rng() % 5];
        std::string text = s;
        int pumps = 0;
        RemoveHTMLComments(text, [&] { ++pumps; });
        int removed = 0;
        ASSERT_EQ(text, RemoveCommentsPlainly(s, &removed)) << s;
        // One round per comment removed, plus the last look.
        ASSERT_EQ(pumps, removed + 1) << s;
    }
}

// Each character left after the removal keeps its line: the line ends before it in what is left
// plus those the removal took out before it are the line ends before it in the text.
TEST(CommentRemoval, LineEndsTakenOutKeepTheLinesOfWhatIsLeft) {
    std::mt19937 rng(4242);
    const char alphabet[] = "<!->a\n";
    // A "<!--" that a removal joins together takes an earlier removal's place with it.
    const std::vector<std::string> joined = {"<!<!--\n-->--\n-->a\n", "<!-<!--\n-->-\na-->\na", "\n<!<!--\n-->-\n-\n-->a"};
    for (int round = 0; round < 20000 + static_cast<int>(joined.size()); ++round) {
        std::string s;
        if (round < static_cast<int>(joined.size())) {
            s = joined[static_cast<size_t>(round)];
        } else {
            const size_t len = rng() % 40;
            for (size_t i = 0; i < len; ++i) s += alphabet[rng() % 6];
        }
        // The plain repeated deletion, each character with its place in s.
        std::vector<std::pair<char, size_t>> kept;
        for (size_t i = 0; i < s.size(); ++i) kept.emplace_back(s[i], i);
        for (;;) {
            std::string now;
            for (const auto& k : kept) now += k.first;
            const size_t open = now.find("<!--"), close = now.find("-->");
            if (open == std::string::npos || close == std::string::npos || close < open) break;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(open), kept.begin() + static_cast<std::ptrdiff_t>(close + 3));
        }
        std::string text = s;
        std::vector<TRemovedLines> removed;
        RemoveHTMLComments(text, {}, &removed);
        ASSERT_EQ(text.size(), kept.size()) << s;
        for (size_t k = 1; k < removed.size(); ++k) ASSERT_LT(removed[k - 1].Position, removed[k].Position) << s;
        for (size_t p = 0; p < text.size(); ++p) {
            int before = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
            for (const TRemovedLines& r : removed)
                if (r.Position <= p) before += r.Count;
            const size_t original = kept[p].second;
            ASSERT_EQ(before, std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(original), '\n'))
                << s << " at " << p;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The WWWC item list reader

// A local moment of the list, as held (GMT) with the bias of Tokyo.
double Local(int y, int mo, int d, int h, int mi) { return EncodeDateTime(y, mo, d, h, mi, 0) - 0.375; }

// The GMT moment of local wall-clock fields under a standard bias, worked out through the C
// library's calendar rather than the program's date code.
double GmtOfLocal(int y, int mo, int d, int h, int mi, int biasMinutes) {
    std::tm local{};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    const std::time_t gmt = ::timegm(&local) + static_cast<std::time_t>(biasMinutes) * 60;
    std::tm f{};
    ::gmtime_r(&gmt, &f);
    return EncodeDateTime(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

TEST_F(Sources, ItemListTimesAreTheSameMomentAsAHeaderDateInEveryZone) {
    // Every whole minute of an hour at a winter and a summer date, and across a day and a year
    // boundary: the held GMT moment is exactly the double a Last-Modified header of that moment
    // gives, and the row shows the list's local time again.
    struct Local {
        int y, mo, d, h, mi;
    };
    std::vector<Local> times;
    for (int mi = 0; mi < 60; ++mi) times.push_back({2001, 1, 15, 13, mi});
    for (int mi = 0; mi < 60; ++mi) times.push_back({2019, 7, 15, 21, mi});
    times.push_back({2000, 1, 1, 0, 0});
    times.push_back({1999, 12, 31, 23, 59});
    times.push_back({2024, 2, 29, 2, 30});
    for (const TZoneCase& zone : ZonesToCheck) {
        ScopedZone inZone(zone.zone);
        ASSERT_EQ(TimeZoneBaseBiasMinutes(), zone.biasMinutes) << zone.zone;
        std::string list;
        char text[32];
        for (const Local& t : times) {
            std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.y, t.mo, t.d, t.h, t.mi);
            list += Item("T", "http://a/", text, "1");
        }
        Load(Write("zones.WLS", list));
        ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(times.size())) << zone.zone;
        for (size_t i = 0; i < times.size(); ++i) {
            const Local& t = times[i];
            const double expected = GmtOfLocal(t.y, t.mo, t.d, t.h, t.mi, zone.biasMinutes);
            const TURLstat* r = form->URLListModel->Record(static_cast<int>(i));
            std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.y, t.mo, t.d, t.h, t.mi);
            EXPECT_EQ(r->LastModified, expected) << zone.zone << " " << text;
            EXPECT_EQ(form->URLListModel->CellText(static_cast<int>(i), 3), text) << zone.zone;
            EXPECT_EQ(FormatDateTimeYMDHN(r->LocalLastModified()), text) << zone.zone;
        }
    }
}

// With the dialog's "https://" switch on, https links of any letter case become rows from a
// page, a bookmark file, the program's own report and an item list; off, they are skipped as the
// tables above show.
TEST_F(Sources, HttpsLinksWithTheSwitchOnFromEverySourceKind) {
    configForm = new TconfigForm(form.get());
    configForm->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
    Load(Write("page.html", R"(<A HREF="https://a/">S</A><A HREF="HTTPS://B/x?y#z">U</A><A HREF="https:/c">N</A>)"
                            R"(<A HREF="http://d/">H</A><A HREF="httpss://e/">E</A>)"));
    ExpectLoaded({{"S", "https://a/"}, {"U", "HTTPS://B/x?y#z"}, {"H", "http://d/"}}, nullptr, "page");
    Load(Write("bookmark.htm", "<DL><p>\n<DT><A HREF=\"https://a/\" ADD_DATE=\"1\">A</A>\n</DL><p>\n"));
    ExpectLoaded({{"A", "https://a/"}}, nullptr, "bookmarks");
    Load(Write("list.WLS", Item("S", "Https://s/", "no date", "1") + Item("F", "ftp://f/", "no date", "1") +
                               Item("A", "http://a/", "no date", "3")));
    ExpectLoaded({{"S", "Https://s/", 1}, {"A", "http://a/", 3}}, nullptr, "item list");

    form->Rows.Clear();
    for (const char* url : {"https://example.com/", "http://example.com/"}) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("T");
        r->SetURL(url);
        r->SetSize(9);
    }
    SaveAsReport(form->Rows, Path("report.html"));
    Load(Path("report.html"));
    ExpectLoaded({{"T", "https://example.com/", 9}, {"T", "http://example.com/", 9}}, nullptr, "report");

    configForm->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(false);
    Load(Path("report.html"));
    ExpectLoaded({{"T", "http://example.com/", 9}}, nullptr, "report, switch off");
    configForm = nullptr;
}

using WlsCase = SourceCase;  // the box: "不正なファイル形式です"

class WlsReader : public Sources, public ::testing::WithParamInterface<WlsCase> {};

TEST_P(WlsReader, GivesTheRowsOfTheList) {
    const WlsCase& c = GetParam();
    Load(Write("list.WLS", c.text));
    ExpectLoaded(c.rows, c.errorBox ? "不正なファイル形式です" : nullptr, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WlsReader,
    ::testing::Values(
        WlsCase{"a record", Item("Title", "http://a/", "2001/02/03 04:05", "1234", "", "OK"),
                {{"Title", "http://a/", 1234, Local(2001, 2, 3, 4, 5)}}},
        WlsCase{"no date", Item("T", "http://a/", "no date", "5"), {{"T", "http://a/", 5, 0}}},
        WlsCase{"no size with and without the mark",
                Item("A", "http://a/", "no date", "no size") + Item("B", "http://b/", "no date", "no sizex"),
                {{"A", "http://a/"}, {"B", "http://b/"}}},
        WlsCase{"x and * marks",
                Item("A", "http://a/", "no date", "1234x") + Item("B", "http://b/", "no date", "1234*") +
                    Item("C", "http://c/", "no date", "1234xx"),
                {{"A", "http://a/", 1234}, {"B", "http://b/", 1234}, {"C", "http://c/", 0}}},
        WlsCase{"a blank before the mark", Item("A", "http://a/", "no date", "1234 x"), {{"A", "http://a/"}}},
        WlsCase{"an empty size and one beyond 32 bits",
                Item("A", "http://a/", "no date", "") + Item("B", "http://b/", "no date", "4294967296"),
                {{"A", "http://a/"}, {"B", "http://b/"}}},
        WlsCase{"the 30th of February", Item("A", "http://a/", "2001/02/30 04:05", "1"), {{"A", "http://a/", 1}}},
        WlsCase{"invalid hour and minute",
                Item("A", "http://a/", "2001/02/03 24:05", "1") + Item("B", "http://b/", "2001/02/03 23:60", "1"),
                {{"A", "http://a/", 1}, {"B", "http://b/", 1}}},
        WlsCase{"other separators are not looked at", Item("A", "http://a/", "2001-02-03T04.05", "1"),
                {{"A", "http://a/", 1, Local(2001, 2, 3, 4, 5)}}},
        WlsCase{"a short time runs into the next line", Item("A", "http://a/", "2001/02/03 04:5", "1"),
                {{"A", "http://a/", 1}}},
        WlsCase{"scheme letter case",
                Item("A", "HTTP://A/", "no date", "1") + Item("B", "Http://b/", "no date", "2"),
                {{"A", "HTTP://A/", 1}, {"B", "Http://b/", 2}}},
        WlsCase{"https and ftp records are skipped",
                Item("S", "https://s/", "no date", "1") + Item("F", "ftp://f/", "no date", "1") +
                    Item("A", "http://a/", "no date", "3"),
                {{"A", "http://a/", 3}}},
        WlsCase{"a title broken across lines",
                Item("A", "http://a/", "no date", "1") + Item("B\r\nline two", "http://b/", "no date", "2") +
                    Item("C", "http://c/", "no date", "3"),
                {{"A", "http://a/", 1}}, true},
        WlsCase{"a missing <TIME> takes the next record's time and size",
                "<NAME>A\r\n<URL>http://a/\r\n<OPTION>\r\n<SIZE>1\r\n<COMMENT>\r\n" +
                    Item("B", "http://b/", "2001/02/03 04:05", "2") + Item("C", "http://c/", "no date", "3"),
                {{"A", "http://a/", 2, Local(2001, 2, 3, 4, 5)}, {"C", "http://c/", 3}}},
        WlsCase{"a missing <TIME> with none later",
                Item("A", "http://a/", "no date", "1") + "<NAME>B\r\n<URL>http://b/\r\n<OPTION>\r\n<SIZE>1\r\n",
                {{"A", "http://a/", 1}}, true},
        WlsCase{"no <URL> right after the title", "<NAME>A\r\n<OPTION>\r\n<URL>http://a/\r\n<TIME>no date\r\n<SIZE>1\r\n",
                {}, true},
        WlsCase{"no line break after the title", "<NAME>A", {}, true},
        WlsCase{"a size line without a line break", "<NAME>A\r\n<URL>http://a/\r\n<OPTION>\r\n<TIME>no date\r\n<SIZE>1",
                {}, true},
        WlsCase{"lines passed over",
                "text before\r\n" + Item("A", "http://a/", "no date", "1", "some option", "comment") +
                    "extra line\r\n" + Item("B", "http://b/", "no date", "2"),
                {{"A", "http://a/", 1}, {"B", "http://b/", 2}}},
        WlsCase{"the same URL twice", Item("A", "http://a/", "no date", "1") + Item("A", "http://a/", "no date", "1"),
                {{"A", "http://a/", 1}, {"A", "http://a/", 1}}},
        WlsCase{"a time that ends the text", "<NAME>A\r\n<URL>http://a/\r\n<OPTION>\r\n<TIME>2001/0", {}, true}),
    [](const ::testing::TestParamInfo<WlsCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(Sources, AListWithoutNameIsAnInvalidFileFormatForTheCaller) {
    for (const std::string& content : {std::string(), std::string("<A HREF=\"http://a/\">A</A>\r\n"),
                                       std::string("<name>lower case tag\r\n")}) {
        const std::string path = Write("list.WLS", content);
        form->RunState = 1;
        try {
            FindURLs(path, form->Rows, form->ReadOptions(), form->ReaderEvents());
            ADD_FAILURE() << "no error for " << content;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "invalid file format");
        }
        form->RunState = 0;
        EXPECT_EQ(form->URLListModel->rowCount(), 0);
        EXPECT_FALSE(form->URLListModel->Updating());
        EXPECT_TRUE(dialogs.Shown().empty());
    }
}

TEST_F(Sources, AShiftJISListFromTheFixtures) {
    Load(std::string(TEST_SOURCE_DIR) + "/fixtures/sources/sjis.wls");
    ExpectLoaded((std::vector<Row>{
                          {EncodeCP932(QString::fromUtf8("日本語のページ")), "http://example.com/jp.html", 1234,
                           Local(2001, 2, 3, 4, 5)},
                          {"Second", "HTTP://EXAMPLE.COM/Two", 0, 0},
                      }));
    // Shown in local time.
    EXPECT_EQ(form->URLListModel->CellText(0, 3), "2001/02/03 04:05");
}

TEST_F(Sources, AnItemListWrittenByTheProgramReadsBack) {
    struct {
        std::string title, url;
        int32_t size;
        double date;
        int icon;
    } saved[] = {
        {"Plain", "http://example.com/", 0, 0, 0},
        {EncodeCP932(QString::fromUtf8("日本語")), "http://example.com/jp", 1234, Gmt(2000, 1, 1, 0, 0, 59), 1},
        {"Broken", "http://example.com/404", 77, Gmt(1999, 3, 15, 9, 5, 30), 3},
        {"Warned", "HTTP://example.com/503", 0, Gmt(2010, 6, 30, 23, 59, 0), 2},
    };
    for (const auto& s : saved) {
        auto* r = Form1->Rows.Add();
        r->SetTitle(s.title);
        r->SetURL(s.url);
        r->SetSize(s.size);
        r->SetLastModified(s.date);
        r->SetResult(ResultOfIcon(s.icon));
        r->StatusText = "Status";
    }
    const std::string list = Path("out.WLS");
    SaveAsWWWCList(form->Rows, list);
    Load(list);
    ExpectLoaded((std::vector<Row>{
                          {saved[0].title, saved[0].url, 0, 0},
                          {saved[1].title, saved[1].url, 1234, Gmt(2000, 1, 1, 0, 0)},
                          {saved[2].title, saved[2].url, 77, Gmt(1999, 3, 15, 9, 5)},
                          {saved[3].title, saved[3].url, 0, Gmt(2010, 6, 30, 23, 59)},
                      }));
}

}  // namespace

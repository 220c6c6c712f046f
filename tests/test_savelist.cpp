// The four result writers and the Unix-seconds conversions: files compared byte for byte with
// the expected files in fixtures/output, the time arithmetic, and saves that fail part-way.
#include "AsOtherUser.h"
#include "CharacterReferences.h"
#include "GumboArena.h"
#include "IconResults.h"
#include "TestFiles.h"
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "TextCodec.h"
#include "TimeZone.h"
#include "USaveList.h"
#include "UnixTime.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {



std::string Fixture(const std::string& name) {
    return ReadBytes(std::string(TEST_SOURCE_DIR) + "/fixtures/output/" + name);
}

std::vector<std::string> SplitCRLF(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Equal bytes; on a difference, the first line that differs.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    const auto e = SplitCRLF(expected), a = SplitCRLF(actual);
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string el = i < e.size() ? e[i] : "<missing>";
        const std::string al = i < a.size() ? a[i] : "<missing>";
        if (el != al)
            return ::testing::AssertionFailure() << "line " << i + 1 << "\n expected: " << el << "\n   actual: " << al;
    }
    return ::testing::AssertionFailure() << "line ends differ";
}

double Utc(int y, int m, int d, int h, int n, int s, double fraction = 0) {
    return EncodeDateTime(y, m, d, h, n, s) + fraction / 86400.0;
}

constexpr double UnixEpoch = 25569.0;

struct Row {
    std::string title, url;
    int icon;
    std::string status;
    int32_t size;
    double lastModified;  // GMT
};

// The two lists of fixtures/output/make_fixtures.py, row for row.
std::vector<Row> UncheckedRows() {
    return {
        {"Example", "http://example.com/", 0, "", 0, 0},
        {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57", "http://127.0.0.1/a?b=1#frag", 0, "", 0, 0},
        {"Sized & dated", "http://127.0.0.1/sized", 0, "", 2048, Utc(2000, 1, 1, 0, 0, 0)},
    };
}

std::vector<Row> CheckedRows() {
    return {
        {"OK page", "http://127.0.0.1:8080/ok.html", 1, "OK", 1234, Utc(1999, 3, 15, 0, 0, 0)},
        {"Moved, permanently", "http://127.0.0.1/moved", 2, "Moved Permanently", 0, 0},
        {"\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2", "http://127.0.0.1/missing", 3, "Not Found", 1234,
         Utc(2000, 1, 1, 0, 0, 0)},
        {"Busy", "http://127.0.0.1/busy", 2, "Service Unavailable", -1, Utc(2010, 6, 30, 3, 34, 59, 0.9)},
        {"Refused", "http://127.0.0.1:1/", 3, "Connection refused (Error #111)", 0, 0},
        {"ユーティーエフ", "http://127.0.0.1/utf8", 1, "OK", 99999, Utc(1969, 7, 20, 20, 17, 40)},
        {"Last second", "http://127.0.0.1/2038", 1, "OK", 1, Utc(2038, 1, 19, 3, 14, 7)},
        {"Past 2038", "http://127.0.0.1/2039", 1, "OK", 2, Utc(2038, 1, 19, 3, 14, 8)},
    };
}

std::vector<Row> Utf8Rows() {
    return {
        {"Café &amp; ümlaut", "http://127.0.0.1/caf%C3%A9", 1, "OK", 10, Utc(2001, 2, 3, 4, 5, 6)},
        {"Plain", "http://127.0.0.1/日本", 3, "Not <Found>", 0, 0},
        {"日本語 \"quoted\"", "http://127.0.0.1/q", 2, "Ünavailable & gone", 0, 0},
    };
}

std::vector<Row> AsciiRows() {
    return {
        {"Only ASCII", "http://127.0.0.1/ascii", 1, "OK", 5, 0},
        {"Broken", "http://127.0.0.1/broken", 3, "<A HREF=\"http://127.0.0.1:1/INJECTED\">x</A>", 0, 0},
    };
}

class SaveList : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { form.reset(); }

    void Add(const Row& r) {
        auto* record = Form1->Rows.Add();
        record->SetTitle(r.title);
        record->SetURL(r.url);
        record->StatusText = r.status;
        record->SetSize(r.size);
        record->SetLastModified(r.lastModified);
        record->SetResult(ResultOfIcon(r.icon));
    }
    void ClearList() { form->Rows.Clear(); }
    void AddAll(const std::vector<Row>& rows) {
        for (const Row& r : rows) Add(r);
    }
    std::string Path(const std::string& name) const { return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString(); }
    QStringList FolderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<TForm1> form;
};

// Bookmark files carry the time of writing; each ADD_DATE must lie between the times before and
// after the save, and is then replaced by "{now}" as the expected files have it.
std::string MaskNow(std::string bytes, long long before, long long after) {
    const std::string key = "ADD_DATE=\"";
    size_t pos = 0;
    while ((pos = bytes.find(key, pos)) != std::string::npos) {
        pos += key.size();
        const size_t end = bytes.find('"', pos);
        const long long n = std::atoll(bytes.substr(pos, end - pos).c_str());
        EXPECT_GE(n, before);
        EXPECT_LE(n, after);
        bytes.replace(pos, end - pos, "{now}");
    }
    return bytes;
}

struct Format {
    const char* name;
    const char* ext;
    void (*save)(const TURLRows&, const std::string&);
};
const Format Formats[] = {
    {"report", "html", SaveAsReport},
    {"bookmarks", "html", SaveAsBookmarks},
    {"wwwc", "WLS", SaveAsWWWCList},
    {"csv", "txt", SaveAsCSV},
};

TEST_F(SaveList, EachFormatMatchesItsExpectedFileByteForByte) {
    const struct {
        const char* list;
        std::vector<Row> rows;
    } lists[] = {{"empty", {}},           {"unchecked", UncheckedRows()}, {"checked", CheckedRows()},
                 {"utf8", Utf8Rows()}, {"ascii", AsciiRows()}};
    for (const auto& l : lists) {
        ClearList();
        AddAll(l.rows);
        for (const Format& fmt : Formats) {
            const std::string name = std::string(fmt.name) + "_" + l.list + "." + fmt.ext;
            const std::string path = Path(name);
            const long long before = std::time(nullptr);
            fmt.save(form->Rows, path);
            const long long after = std::time(nullptr);
            std::string actual = ReadBytes(path);
            if (std::string(fmt.name) == "bookmarks") actual = MaskNow(actual, before, after);
            EXPECT_TRUE(SameBytes(Fixture(name), actual)) << name;
        }
    }
}

TEST_F(SaveList, EmptyListGivesOnlyTheFixedParts) {
    const struct {
        void (*save)(const TURLRows&, const std::string&);
        size_t lines;
    } cases[] = {{SaveAsReport, 17}, {SaveAsBookmarks, 30}, {SaveAsWWWCList, 0}, {SaveAsCSV, 0}};
    for (const auto& c : cases) {
        c.save(form->Rows, Path("out"));
        const std::string bytes = ReadBytes(Path("out"));
        EXPECT_EQ(SplitCRLF(bytes).size(), c.lines);
        if (c.lines == 0) {
            EXPECT_TRUE(bytes.empty());
        }
    }
}

TEST_F(SaveList, FixedJapaneseTextsAreTheShiftJISBytes) {
    Add(CheckedRows()[0]);
    SaveAsReport(form->Rows, Path("r.html"));
    const std::string bytes = ReadBytes(Path("r.html"));
    const struct {
        const char* what;
        std::string sjis;
    } words[] = {
        {"結果 in the title", "<TITLE>Hrefscout \x8C\x8B\x89\xCA</TITLE>\r\n"},
        {"結果 in the heading", "<H2>Hrefscout \x8C\x8B\x89\xCA</H2>"},
        {"marker cell", "BGCOLOR=\"008000\">\x81\x40</TD>\r\n"},
        {"タイトル", "<TD>\x83\x5E\x83\x43\x83\x67\x83\x8B</TD>\r\n"},
        {"結果", "          <TD>\x8C\x8B\x89\xCA</TD>\r\n"},
        {"最終更新日", "<TD>\x8D\xC5\x8F\x49\x8D\x58\x90\x56\x93\xFA</TD>\r\n"},
        {"サイズ", "<TD>\x83\x54\x83\x43\x83\x59</TD>\r\n"},
    };
    for (const auto& w : words) EXPECT_NE(bytes.find(w.sjis), std::string::npos) << w.what;
    // Nothing of the fixed texts is left in UTF-8 (its lead bytes 0xE3 to 0xE9 do not occur).
    for (unsigned char c : bytes) EXPECT_FALSE(c >= 0xE3 && c <= 0xE9);
}

TEST_F(SaveList, BookmarkFoldersAreShiftJISWithASCIIParentheses) {
    SaveAsBookmarks(form->Rows, Path("b.html"));
    const std::string bytes = ReadBytes(Path("b.html"));
    const std::string broken = EncodeCP932(QString::fromUtf8("リンク切れの可能性のあるもの")) + "(" +
                               EncodeCP932(QString::fromUtf8("未チェックも含む")) + ")</H3>\r\n";
    EXPECT_NE(bytes.find("\">" + broken), std::string::npos);
    EXPECT_NE(bytes.find("\">\x90\xB3\x8F\xED\x82\xC8\x83\x8A\x83\x93\x83\x4E</H3>\r\n"), std::string::npos);
}

TEST_F(SaveList, RowsAreWrittenInTheOrderTheListShows) {
    AddAll(CheckedRows());
    // Sort by URL, descending.
    form->Rows.Sort([](const TURLstat& a, const TURLstat& b) { return b.URL.compare(a.URL); });
    SaveAsCSV(form->Rows, Path("c.txt"));
    const auto lines = SplitCRLF(ReadBytes(Path("c.txt")));
    ASSERT_EQ(lines.size(), CheckedRows().size());
    for (int i = 0; i < form->URLListModel->rowCount(); ++i) {
        const std::string& url = form->URLListModel->CellText(i, 4);
        EXPECT_NE(lines[static_cast<size_t>(i)].find("," + url + ","), std::string::npos) << i;
    }
    SaveAsWWWCList(form->Rows, Path("w.WLS"));
    const auto wls = SplitCRLF(ReadBytes(Path("w.WLS")));
    for (int i = 0; i < form->URLListModel->rowCount(); ++i)
        EXPECT_EQ(wls[static_cast<size_t>(i) * 6 + 1], "<URL>" + form->URLListModel->CellText(i, 4));
}

TEST_F(SaveList, TitleWithACommaAddsACSVField) {
    Add(CheckedRows()[1]);
    SaveAsCSV(form->Rows, Path("c.txt"));
    const std::string line = SplitCRLF(ReadBytes(Path("c.txt"))).at(0);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5);
}

// Titles and the links' HREF are HTML text of the source and stay as they are; the status text
// is the server's text and the report's URL cell shows the URL as text: both are written as HTML
// text in the two HTML formats, as is in the other two.
TEST_F(SaveList, TheStatusTextAndTheURLCellAreEscapedOnlyInTheHTMLFormats) {
    Add({"a \"quoted\" </A> & <b>", "http://127.0.0.1/?a=1&b=\"2\"", 3, "OK <x> & \"y\"", 5, 0});
    SaveAsReport(form->Rows, Path("r.html"));
    std::string bytes = ReadBytes(Path("r.html"));
    // A quote would end the HREF: it goes percent-encoded; the title, a page's markup, as it came.
    EXPECT_NE(bytes.find("<A HREF=\"http://127.0.0.1/?a=1&b=%222%22\" LAST_MODIFIED=\"0\" CONTENT_LENGTH=\"5\">"
                         "a \"quoted\" </A> & <b></A></TD>\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("<TD>URL</TD>\r\n          <TD>http://127.0.0.1/?a=1&amp;b=&quot;2&quot;</TD>\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("<TD>OK &lt;x&gt; &amp; &quot;y&quot;</TD>\r\n"), std::string::npos);
    SaveAsBookmarks(form->Rows, Path("b.html"));
    bytes = ReadBytes(Path("b.html"));
    EXPECT_NE(bytes.find("\">a \"quoted\" </A> & <b></A>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n<DD>OK &lt;x&gt; &amp; &quot;y&quot;\r\n"), std::string::npos);
    SaveAsWWWCList(form->Rows, Path("w.WLS"));
    EXPECT_NE(ReadBytes(Path("w.WLS")).find("<COMMENT>OK <x> & \"y\"\r\n"), std::string::npos);
    SaveAsCSV(form->Rows, Path("c.txt"));
    EXPECT_NE(ReadBytes(Path("c.txt")).find(",OK <x> & \"y\"\r\n"), std::string::npos);
}

// A reason phrase that is markup must not add a row when the file is read back.
TEST_F(SaveList, AStatusTextHoldingALinkReadsBackToTheSameRows) {
    AddAll(AsciiRows());
    AddAll(CheckedRows());
    const int saved = form->URLListModel->rowCount();
    for (auto save : {SaveAsReport, SaveAsBookmarks}) {
        save(form->Rows, Path("back.html"));
        form->OpenFiles({Path("back.html")});
        EXPECT_EQ(form->URLListModel->rowCount(), saved);
        for (int i = 0; i < form->URLListModel->rowCount(); ++i)
            EXPECT_EQ(form->URLListModel->Record(i)->URL.find("INJECTED"), std::string::npos);
    }
}

// A link that is markup stays a link: it never turns into markup of the report, and the report
// reads back with the URL as it came.
TEST_F(SaveList, AURLHoldingMarkupIsTextInTheReportAndReadsBackTheSame) {
    const struct {
        std::string url, cell;
    } cases[] = {
        {"http://127.0.0.1/<img src=x onerror=alert(1)//", "http://127.0.0.1/&lt;img src=x onerror=alert(1)//"},
        {"http://127.0.0.1/<script src=http://127.0.0.1/x.js </script",
         "http://127.0.0.1/&lt;script src=http://127.0.0.1/x.js &lt;/script"},
        {"http://127.0.0.1/<A HREF=http://127.0.0.1/injected", "http://127.0.0.1/&lt;A HREF=http://127.0.0.1/injected"},
        {"http://127.0.0.1/?a=1&b=2&lt;", "http://127.0.0.1/?a=1&amp;b=2&amp;lt;"},
    };
    for (const auto& c : cases) Add({"t", c.url, 1, "OK", 1, 0});
    SaveAsReport(form->Rows, Path("r.html"));
    const std::string report = ReadBytes(Path("r.html"));
    for (const auto& c : cases) {
        EXPECT_NE(report.find("<TD>URL</TD>\r\n          <TD>" + c.cell + "</TD>\r\n"), std::string::npos) << c.url;
        EXPECT_EQ(report.find("<TD>" + c.url + "</TD>"), std::string::npos) << c.url;
    }
    form->OpenFiles({Path("r.html")});
    ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < form->URLListModel->rowCount(); ++i)
        EXPECT_EQ(form->URLListModel->Record(i)->URL, cases[i].url);
}

// What a browser's parse of a file holds: its elements by name, with their attributes, and
// each link's href and text.
struct TParsedPage {
    struct TElement {
        std::string name;
        std::map<std::string, std::string> attributes;  // names in lower case, as parsed
    };
    std::vector<TElement> elements;
    std::vector<std::pair<std::string, std::string>> links;  // href, text

    size_t Count(const std::string& name) const {
        return static_cast<size_t>(
            std::count_if(elements.begin(), elements.end(), [&](const TElement& e) { return e.name == name; }));
    }
    bool HasRefresh() const {
        for (const TElement& e : elements) {
            const auto it = e.attributes.find("http-equiv");
            if (e.name == "meta" && it != e.attributes.end() && QString::fromStdString(it->second).trimmed().compare(QStringLiteral("refresh"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    std::string Policy() const {
        for (const TElement& e : elements) {
            const auto it = e.attributes.find("http-equiv");
            if (e.name == "meta" && it != e.attributes.end() && it->second == "Content-Security-Policy")
                return e.attributes.at("content");
        }
        return {};
    }
};

void TextOf(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) out += node->v.text.text;
    if (node->type != GUMBO_NODE_ELEMENT) return;
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
        TextOf(static_cast<const GumboNode*>(node->v.element.children.data[i]), out);
}

void Collect(const GumboNode* node, TParsedPage& page) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    TParsedPage::TElement e;
    e.name = node->v.element.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(node->v.element.tag);
    for (unsigned i = 0; i < node->v.element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(node->v.element.attributes.data[i]);
        e.attributes[a->name] = a->value;
    }
    if (e.name == "a") {
        std::string text;
        TextOf(node, text);
        page.links.emplace_back(e.attributes.count("href") ? e.attributes["href"] : "", text);
    }
    page.elements.push_back(std::move(e));
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
        Collect(static_cast<const GumboNode*>(node->v.element.children.data[i]), page);
}

TParsedPage ParsePage(const std::string& bytes) {
    TGumboArena arena;
    const GumboOutput* output = arena.Parse(bytes);
    TParsedPage page;
    if (output) Collect(output->root, page);
    return page;
}

// An item list's titles and URLs are plain text. Written into the two HTML formats they stay
// text: a browser's parse of the file finds no refresh, form, script or image of theirs, only
// the links with their titles as their text; the file allows no form and loads nothing. Read
// back, the rows have the same titles (as the list shows them) and the same URLs, and a second
// save writes the same links.
TEST_F(SaveList, AnItemListsMarkupIsTextInTheHTMLFormats) {
    form->OpenFiles({std::string(TEST_SOURCE_DIR) + "/fixtures/sources/hostile.WLS"});
    ASSERT_EQ(form->URLListModel->rowCount(), 4);
    const struct {
        std::string title, url, href;
    } rows[] = {
        {"Login<meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1:9/phish\"></A><script>alert(1)</script>",
         "http://127.0.0.1/a\"><form action=\"http://127.0.0.1:9/steal\"><input name=pw><button>Sign in</button></form>"
         "<a href=\"",
         "http://127.0.0.1/a%22%3E<form action=%22http://127.0.0.1:9/steal%22%3E<input name=pw%3E<button%3ESign "
         "in</button%3E</form%3E<a href=%22"},
        {"Tom & Jerry \"quoted\"", "http://127.0.0.1/?a=1&b=2", "http://127.0.0.1/?a=1&b=2"},
        {"<img src=http://127.0.0.1:9/track.gif>", "http://127.0.0.1/x><img src=http://127.0.0.1:9/track.gif>",
         "http://127.0.0.1/x%3E<img src=http://127.0.0.1:9/track.gif%3E"},
        // Text that reads as references is those characters.
        {"AT&amp;T &lt;3", "http://127.0.0.1/att", "http://127.0.0.1/att"},
    };
    // The title as the list shows it.
    auto shown = [&](size_t i) {
        return form->URLListModel->data(form->URLListModel->index(static_cast<int>(i), TURLListModel::TitleColumn))
            .toString();
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(form->URLListModel->Record(static_cast<int>(i))->Title, rows[i].title) << i;
        ASSERT_EQ(form->URLListModel->Record(static_cast<int>(i))->URL, rows[i].url) << i;
        EXPECT_EQ(shown(i), QString::fromStdString(rows[i].title)) << i;
    }
    for (auto save : {SaveAsReport, SaveAsBookmarks}) {
        form->OpenFiles({std::string(TEST_SOURCE_DIR) + "/fixtures/sources/hostile.WLS"});
        save(form->Rows, Path("out.html"));
        const std::string bytes = ReadBytes(Path("out.html"));
        const TParsedPage page = ParsePage(bytes);
        EXPECT_FALSE(page.HasRefresh());
        for (const char* element : {"form", "input", "button", "script", "img"})
            EXPECT_EQ(page.Count(element), 0u) << element;
        EXPECT_EQ(page.Policy(), "default-src 'none'; form-action 'none'");
        ASSERT_EQ(page.links.size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            EXPECT_EQ(page.links[i].first, rows[i].href) << i;
            EXPECT_EQ(page.links[i].second, rows[i].title) << i;
        }

        form->OpenFiles({Path("out.html")});
        ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(std::size(rows)));
        for (size_t i = 0; i < std::size(rows); ++i) {
            const TURLstat* r = form->URLListModel->Record(static_cast<int>(i));
            EXPECT_EQ(DecodeCharacterReferences(QString::fromStdString(r->Title)), QString::fromStdString(rows[i].title)) << i;
            EXPECT_EQ(shown(i), QString::fromStdString(rows[i].title)) << i;
            EXPECT_EQ(r->URL, rows[i].href) << i;
        }
        save(form->Rows, Path("again.html"));
        EXPECT_EQ(ParsePage(ReadBytes(Path("again.html"))).links, page.links);
    }
}

// The encoding of the fixed texts follows the rows' own texts: UTF-8 only when all of them are
// UTF-8 and one is not plain ASCII.
TEST(EncodingChoice, FollowsTheRowsTexts) {
    const std::string sjis = "\x93\xfa\x96\x7b";  // 日本 in Shift_JIS, not valid UTF-8
    const struct {
        const char* what;
        std::vector<std::string> texts;
        TTextEncoding expected;
    } cases[] = {
        {"no rows", {}, TTextEncoding::ShiftJIS},
        {"only ASCII", {"Example", "http://127.0.0.1/", "OK"}, TTextEncoding::ShiftJIS},
        {"a UTF-8 title", {"Café", "http://127.0.0.1/", "OK"}, TTextEncoding::UTF8},
        {"a UTF-8 URL", {"A", "http://127.0.0.1/日本", ""}, TTextEncoding::UTF8},
        {"a UTF-8 status text", {"A", "http://127.0.0.1/", "Ünavailable"}, TTextEncoding::UTF8},
        {"a Shift_JIS title", {sjis, "http://127.0.0.1/", "OK"}, TTextEncoding::ShiftJIS},
        {"UTF-8 and Shift_JIS rows", {"Café", "http://127.0.0.1/", "OK", sjis, "http://127.0.0.1/", ""},
         TTextEncoding::ShiftJIS},
        {"a broken UTF-8 sequence", {"Caf\xC3", "http://127.0.0.1/", "OK"}, TTextEncoding::ShiftJIS},
        {"Shift_JIS after UTF-8 in one text", {"Café" + sjis}, TTextEncoding::ShiftJIS},
    };
    for (const auto& c : cases) {
        TEncodingChoice choice;
        for (const std::string& t : c.texts) choice.Add(t);
        EXPECT_EQ(choice.Encoding(), c.expected) << c.what;
    }
}

// Both HTML formats, for UTF-8, Shift_JIS and ASCII rows: the META line where the browsers'
// own files have it, and every fixed Japanese text in the declared encoding.
TEST_F(SaveList, TheHTMLFormatsDeclareAndUseOneEncoding) {
    const std::string utf8Meta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n";
    const std::string sjisMeta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\r\n";
    const std::string noScripts =
        "<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"default-src 'none'; form-action 'none'\">\r\n";
    const struct {
        const char* what;
        std::vector<Row> rows;
        bool utf8;
    } lists[] = {{"UTF-8 rows", Utf8Rows(), true},
                 {"Shift_JIS rows", UncheckedRows(), false},
                 {"ASCII rows", AsciiRows(), false},
                 {"mixed rows", CheckedRows(), false}};
    for (const auto& l : lists) {
        ClearList();
        AddAll(l.rows);
        auto fixed = [&](const char* text) {
            return l.utf8 ? std::string(text) : EncodeCP932(QString::fromUtf8(text));
        };
        const std::string& meta = l.utf8 ? utf8Meta : sjisMeta;
        SaveAsReport(form->Rows, Path("r.html"));
        const std::string report = ReadBytes(Path("r.html"));
        EXPECT_EQ(report.substr(0, 16 + meta.size()), "<HTML>\r\n<HEAD>\r\n" + meta) << l.what;
        EXPECT_EQ(report.substr(16 + meta.size(), noScripts.size()), noScripts) << l.what;
        for (const char* word : {"<TITLE>Hrefscout 結果</TITLE>\r\n", "<H2>Hrefscout 結果</H2>", "\">　</TD>\r\n",
                                 "<TD>タイトル</TD>\r\n", "<TD>結果</TD>\r\n", "<TD>最終更新日</TD>\r\n",
                                 "<TD>サイズ</TD>\r\n"})
            EXPECT_NE(report.find(fixed(word)), std::string::npos) << l.what << " " << word;
        SaveAsBookmarks(form->Rows, Path("b.html"));
        const std::string bookmarks = ReadBytes(Path("b.html"));
        EXPECT_NE(bookmarks.find("Do Not Edit! -->\r\n" + meta + noScripts + "\r\n<TITLE>"), std::string::npos)
            << l.what;
        EXPECT_NE(bookmarks.find(fixed("\">リンク切れの可能性のあるもの(未チェックも含む)</H3>\r\n")), std::string::npos)
            << l.what;
        EXPECT_NE(bookmarks.find(fixed("\">正常なリンク</H3>\r\n")), std::string::npos) << l.what;
        // The rows' own bytes are written as held, whatever the encoding.
        for (const Row& r : l.rows) {
            EXPECT_NE(report.find(">" + r.title + "</A></TD>"), std::string::npos) << l.what;
            EXPECT_NE(bookmarks.find("<DT><A HREF=\"" + r.url + "\""), std::string::npos) << l.what;
        }
    }
}

// A report of either encoding, and a bookmark file, read back give the rows that were saved.
TEST_F(SaveList, ReportsOfEitherEncodingReadBackToTheSameRows) {
    for (const auto& rows : {Utf8Rows(), UncheckedRows(), CheckedRows()}) {
        ClearList();
        AddAll(rows);
        SaveAsReport(form->Rows, Path("round.html"));
        SaveAsBookmarks(form->Rows, Path("round_b.html"));
        form->OpenFiles({Path("round.html")});
        ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const TURLstat* r = form->URLListModel->Record(static_cast<int>(i));
            EXPECT_EQ(r->Title, rows[i].title) << i;
            EXPECT_EQ(r->URL, rows[i].url) << i;
            EXPECT_EQ(r->Size, rows[i].size) << i;
            int64_t seconds = 0;
            double expected = 0;
            if (rows[i].lastModified != 0) {
                ASSERT_TRUE(TryDateTimeToWideUnixSeconds(rows[i].lastModified, seconds)) << i;
                ASSERT_TRUE(TryWideUnixSecondsToDateTime(seconds, expected)) << i;
            }
            EXPECT_EQ(r->LastModified, expected) << i;
        }
        form->OpenFiles({Path("round_b.html")});
        EXPECT_EQ(form->URLListModel->rowCount(), static_cast<int>(rows.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Time conversions

TEST(UnixSeconds, ConvertsMomentsTruncatingTowardZero) {
    const struct {
        const char* what;
        double moment;
        bool fits;
        int32_t seconds;
    } cases[] = {
        {"the epoch", UnixEpoch, true, 0},
        {"0.9999 s after the epoch", UnixEpoch + 0.9999 / 86400, true, 0},
        {"0.9 s after a whole second", Utc(2000, 1, 1, 0, 0, 0, 0.9), true, 946684800},
        {"0.9999 s after a whole second", Utc(2000, 1, 1, 0, 0, 0, 0.9999), true, 946684800},
        {"a whole second", Utc(2000, 1, 1, 0, 0, 0), true, 946684800},
        {"1999-03-15", Utc(1999, 3, 15, 0, 0, 0), true, 921456000},
        {"a second before the epoch", Utc(1969, 12, 31, 23, 59, 59), true, -1},
        {"half a second before the epoch", Utc(1969, 12, 31, 23, 59, 59, 0.5), true, 0},
        {"1969-07-20 20:17:40", Utc(1969, 7, 20, 20, 17, 40), true, -14182940},
        {"the last 32-bit second", Utc(2038, 1, 19, 3, 14, 7), true, INT32_MAX},
        {"0.9 s after the last 32-bit second", Utc(2038, 1, 19, 3, 14, 7, 0.9), true, INT32_MAX},
        {"the first second past 32 bits", Utc(2038, 1, 19, 3, 14, 8), false, 0},
        {"the first 32-bit second", Utc(1901, 12, 13, 20, 45, 52), true, INT32_MIN},
        {"the second before it", Utc(1901, 12, 13, 20, 45, 51), false, 0},
        {"year 9999", Utc(9999, 12, 31, 23, 59, 59), false, 0},
    };
    for (const auto& c : cases) {
        int32_t n = 12345;
        EXPECT_EQ(TryDateTimeToUnixSeconds(c.moment, n), c.fits) << c.what;
        if (c.fits) {
            EXPECT_EQ(n, c.seconds) << c.what;
            EXPECT_EQ(DateTimeToUnixSeconds(c.moment), c.seconds) << c.what;
        } else {
            EXPECT_THROW(DateTimeToUnixSeconds(c.moment), Exception) << c.what;
        }
    }
}

// The wide forms give the 32-bit forms' seconds inside their range and go on past it, back
// before 1899-12-30 too, where the day count runs back while its fraction still adds a time.
TEST(UnixSeconds, WideSecondsHoldEveryYearOfADateTime) {
    const struct {
        const char* what;
        double moment;
        bool fits;
        long long seconds;
    } cases[] = {
        {"0.9999 s after a whole second", Utc(2000, 1, 1, 0, 0, 0, 0.9999), true, 946684800},
        {"the first 32-bit second", Utc(1901, 12, 13, 20, 45, 52), true, INT32_MIN},
        {"the last 32-bit second", Utc(2038, 1, 19, 3, 14, 7), true, INT32_MAX},
        {"the first second past 32 bits", Utc(2038, 1, 19, 3, 14, 8), true, 2147483648LL},
        {"the second before the first 32-bit one", Utc(1901, 12, 13, 20, 45, 51), true, -2147483649LL},
        {"2100-01-01", Utc(2100, 1, 1, 0, 0, 0), true, 4102444800LL},
        {"1900-01-01", Utc(1900, 1, 1, 0, 0, 0), true, -2208988800LL},
        {"1899-12-30, the day count 0", Utc(1899, 12, 30, 0, 0, 0), true, -2209161600LL},
        {"1899-12-29 06:00, a day count of -1.25", Utc(1899, 12, 29, 6, 0, 0), true, -2209226400LL},
        {"0001-01-01", Utc(1, 1, 1, 0, 0, 0), true, -62135596800LL},
        {"9999-12-31 23:59:59", Utc(9999, 12, 31, 23, 59, 59), true, 253402300799LL},
        {"past year 9999", Utc(9999, 12, 31, 23, 59, 59) + 1.0, false, 0},
        {"not a number", std::nan(""), false, 0},
    };
    for (const auto& c : cases) {
        int64_t n = 12345;
        ASSERT_EQ(TryDateTimeToWideUnixSeconds(c.moment, n), c.fits) << c.what;
        if (!c.fits) continue;
        EXPECT_EQ(n, c.seconds) << c.what;
        double back = 0;
        ASSERT_TRUE(TryWideUnixSecondsToDateTime(n, back)) << c.what;
        // A whole-second moment comes back as the very double a date parser builds.
        if (std::string(c.what).find("0.9999") == std::string::npos) {
            EXPECT_EQ(back, c.moment) << c.what;
        }
        int32_t narrow;
        if (TryDateTimeToUnixSeconds(c.moment, narrow)) {
            EXPECT_EQ(narrow, n) << c.what;
        }
    }
    double t = 0;
    EXPECT_FALSE(TryWideUnixSecondsToDateTime(-62135596801LL, t));
    EXPECT_FALSE(TryWideUnixSecondsToDateTime(253402300800LL, t));
    EXPECT_FALSE(TryWideUnixSecondsToLocal(253402300799LL, t));  // Tokyo: already year 10000
    ASSERT_TRUE(TryWideUnixSecondsToLocal(4102444800LL, t));
    EXPECT_EQ(t, EncodeDateTime(2100, 1, 1, 9, 0, 0));
}

TEST(UnixSeconds, RandomWideSecondsRoundTrip) {
    std::mt19937_64 gen(20261218);
    std::uniform_int_distribution<long long> any(-62135596800LL, 253402300799LL);
    for (int i = 0; i < 300000; ++i) {
        const long long n = any(gen);
        double t = 0;
        ASSERT_TRUE(TryWideUnixSecondsToDateTime(n, t)) << n;
        int64_t back = 0;
        ASSERT_TRUE(TryDateTimeToWideUnixSeconds(t, back)) << n;
        ASSERT_EQ(back, n);
        const TDateTimeFields f = DecodeDateTime(t);
        ASSERT_EQ(EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second), t) << n;
    }
}

TEST(UnixSeconds, BuildsTheSameDoubleAsEncodeDateTime) {
    const struct {
        int32_t n;
        int y, m, d, h, mi, s;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {946684800, 2000, 1, 1, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59},
        {-14182940, 1969, 7, 20, 20, 17, 40},
        {INT32_MAX, 2038, 1, 19, 3, 14, 7},
        {INT32_MIN, 1901, 12, 13, 20, 45, 52},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnixSecondsToDateTime(c.n), EncodeDateTime(c.y, c.m, c.d, c.h, c.mi, c.s)) << c.n;
    }
}

TEST(UnixSeconds, LocalConversionsUseTheBaseBiasReadAtEachCall) {
    // Asia/Tokyo (the tests' zone): bias -540 minutes.
    EXPECT_EQ(UnixSecondsToLocal(946684800), EncodeDateTime(2000, 1, 1, 9, 0, 0));
    EXPECT_EQ(FormatDateTimeYMDHN(UnixSecondsToLocal(946684800)), "2000/01/01 09:00");
    EXPECT_EQ(LocalToUnixSeconds(EncodeDateTime(2000, 1, 1, 9, 0, 0)), 946684800);
    EXPECT_EQ(LocalToUnixSeconds(EncodeDateTime(2000, 1, 1, 9, 0, 0) + 0.9 / 86400), 946684800);

    // A zone with daylight saving: the base bias (300) applies in summer too.
    const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    ::setenv("TZ", "America/New_York", 1);
    const double summer = UnixSecondsToLocal(static_cast<int32_t>(1593604800));  // 2020-07-01 12:00 UTC
    const int32_t back = LocalToUnixSeconds(EncodeDateTime(2020, 7, 1, 7, 0, 0));
    ::setenv("TZ", saved.c_str(), 1);
    ::tzset();
    EXPECT_EQ(summer, EncodeDateTime(2020, 7, 1, 7, 0, 0));
    EXPECT_EQ(back, 1593604800);
    EXPECT_EQ(TimeZoneBaseBiasMinutes(), -540);
}

// Without rounding before truncation about a third of these would come out a second early.
TEST(UnixSeconds, EveryWholeSecondOfAYearRoundTrips) {
    const int32_t start = 1704067200;  // 2024-01-01 00:00:00 UTC
    const int32_t end = start + 366 * 86400;
    long long bad = 0;
    int32_t firstBad = 0;
    for (int32_t n = start; n < end; ++n) {
        if (DateTimeToUnixSeconds(UnixSecondsToDateTime(n)) != n && bad++ == 0) firstBad = n;
    }
    EXPECT_EQ(bad, 0) << "first: " << firstBad;
}

TEST(UnixSeconds, RandomWholeSecondsRoundTripThroughTheirFields) {
    std::mt19937 gen(20240601);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 300000; ++i) {
        const int32_t n = any(gen);
        const double t = UnixSecondsToDateTime(n);
        ASSERT_EQ(DateTimeToUnixSeconds(t), n);
        // The same moment built from its fields, as a date parser builds it.
        const TDateTimeFields f = DecodeDateTime(t);
        ASSERT_EQ(EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second), t) << n;
        ASSERT_EQ(LocalToUnixSeconds(UnixSecondsToLocal(n)), n);
    }
}

TEST_F(SaveList, LocalTimesCutTheSecondsBeforeFormatting) {
    const double moments[] = {Utc(2010, 6, 30, 3, 34, 56, 0.7), Utc(2010, 6, 30, 3, 34, 59, 0.9)};
    for (double m : moments) {
        ClearList();
        Add({"t", "http://127.0.0.1/", 1, "OK", 3, m});
        SaveAsWWWCList(form->Rows, Path("w.WLS"));
        EXPECT_EQ(SplitCRLF(ReadBytes(Path("w.WLS"))).at(3), "<TIME>2010/06/30 12:34");
        SaveAsCSV(form->Rows, Path("c.txt"));
        EXPECT_EQ(SplitCRLF(ReadBytes(Path("c.txt"))).at(0), "t,http://127.0.0.1/,2010/06/30 12:34,3,OK");
        SaveAsReport(form->Rows, Path("r.html"));
        EXPECT_NE(ReadBytes(Path("r.html")).find("<TD>2010/06/30 12:34</TD>"), std::string::npos);
    }
}

// A date before 1901-12-13 or after 2038-01-19 is written with its own seconds and its own local
// time, as any other date (the test zone is Asia/Tokyo: local = UTC + 9 h).
TEST_F(SaveList, AMomentBeyond32BitSecondsKeepsItsDateInEveryFormat) {
    const struct {
        double moment;
        const char* seconds;
        const char* local;
    } cases[] = {
        {Utc(2100, 1, 1, 0, 0, 0), "4102444800", "2100/01/01 09:00"},
        {Utc(1900, 1, 1, 0, 0, 0), "-2208988800", "1900/01/01 09:00"},
        {Utc(1899, 12, 29, 20, 30, 0), "-2209174200", "1899/12/30 05:30"},
        {Utc(1800, 6, 15, 12, 0, 0), "-5350363200", "1800/06/15 21:00"},
        {Utc(9999, 12, 31, 14, 59, 0), "253402268340", "9999/12/31 23:59"},
    };
    for (const auto& c : cases) {
        ClearList();
        Add({"far", "http://127.0.0.1/", 0, "", 0, c.moment});
        SaveAsReport(form->Rows, Path("r.html"));
        const std::string report = ReadBytes(Path("r.html"));
        EXPECT_NE(report.find(std::string("LAST_MODIFIED=\"") + c.seconds + "\""), std::string::npos) << c.local;
        EXPECT_NE(report.find(std::string("<TD>") + c.local + "</TD>"), std::string::npos) << c.local;
        SaveAsWWWCList(form->Rows, Path("w.WLS"));
        EXPECT_EQ(SplitCRLF(ReadBytes(Path("w.WLS"))).at(3), std::string("<TIME>") + c.local);
        SaveAsCSV(form->Rows, Path("c.txt"));
        EXPECT_EQ(SplitCRLF(ReadBytes(Path("c.txt"))).at(0), std::string("far,http://127.0.0.1/,") + c.local + ",0,");
        SaveAsBookmarks(form->Rows, Path("b.html"));
        EXPECT_NE(ReadBytes(Path("b.html")).find(std::string("LAST_VISIT=\"0\" LAST_MODIFIED=\"") + c.seconds + "\">far</A>"),
                  std::string::npos)
            << c.local;
    }
}

// A moment past what a local time of four year digits can show has no date in any file, and the
// file still reads back.
TEST_F(SaveList, AMomentPastTheLastLocalYearIsWrittenAsNoDate) {
    Add({"edge", "http://127.0.0.1/", 0, "", 0, Utc(9999, 12, 31, 23, 0, 0)});
    SaveAsWWWCList(form->Rows, Path("w.WLS"));
    EXPECT_EQ(SplitCRLF(ReadBytes(Path("w.WLS"))).at(3), "<TIME>no date");
    SaveAsCSV(form->Rows, Path("c.txt"));
    EXPECT_EQ(SplitCRLF(ReadBytes(Path("c.txt"))).at(0), "edge,http://127.0.0.1/,0,0,");
}

// ---------------------------------------------------------------------------------------------
// Replacing the file

TEST_F(SaveList, SavingTwiceLeavesOnlyTheSecondFileAndNoTemporaryFile) {
    WriteBytes(Path("out.html"), std::string(100000, 'z'));
    ::chmod(Path("out.html").c_str(), 0640);
    Add(CheckedRows()[0]);
    SaveAsReport(form->Rows, Path("out.html"));
    SaveAsCSV(form->Rows, Path("out.html"));
    EXPECT_EQ(ReadBytes(Path("out.html")), "OK page,http://127.0.0.1:8080/ok.html,1999/03/15 09:00,1234,OK\r\n");
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("out.html")});
    struct stat st {};
    ASSERT_EQ(::stat(Path("out.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The temporary file beside the target must fit a folder entry whatever the target's name.
TEST_F(SaveList, TheLongestFileNameSaves) {
    Add(CheckedRows()[0]);
    const std::string name = std::string(251, 'n') + ".txt";  // 255 bytes, the longest entry
    for (const Format& fmt : Formats) {
        WriteBytes(Path(name), "old");
        fmt.save(form->Rows, Path(name));
        EXPECT_NE(ReadBytes(Path(name)), "old") << fmt.name;
        EXPECT_EQ(FolderEntries(), QStringList{QString::fromStdString(name)}) << fmt.name;
    }
}

TEST_F(SaveList, SavingOverALinkWritesTheLinkedFile) {
    WriteBytes(Path("real.txt"), "old");
    ASSERT_EQ(::symlink("real.txt", Path("link.txt").c_str()), 0);
    SaveAsCSV(form->Rows, Path("link.txt"));
    struct stat st {};
    ASSERT_EQ(::lstat(Path("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(Path("real.txt")), "");
}

TEST_F(SaveList, AFileThatCannotBeCreatedRaisesTheSystemsIOError) {
    const struct {
        const char* what;
        std::string path;
        int error;
    } cases[] = {
        {"folder missing", Path("gone/out.html"), ENOENT},
        {"a folder", dir.path().toStdString(), EISDIR},
    };
    for (const auto& c : cases) {
        for (const Format& fmt : Formats) {
            try {
                fmt.save(form->Rows, c.path);
                ADD_FAILURE() << c.what << " " << fmt.name;
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.ErrorCode, c.error) << c.what;
                EXPECT_STREQ(e.what(), std::strerror(c.error)) << c.what;
            }
        }
    }
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(SaveList, AReadOnlyFileRefusesTheSave) {
    WriteBytes(Path("ro.html"), "keep");
    ::chmod(Path("ro.html").c_str(), 0444);
    // Root's rights would write it anyway: the save runs as a user of no rights.
    HandOverToOtherUser(dir.path().toStdString());
    EXPECT_TRUE(AsOtherUser([&] { EXPECT_THROW(SaveAsReport(form->Rows, Path("ro.html")), EInOutError); }));
    EXPECT_EQ(ReadBytes(Path("ro.html")), "keep");
}

// A write that fails part-way (here the file size limit; a full disk fails the same way) leaves
// the earlier file byte for byte and no half-written file.
TEST_F(SaveList, ASaveFailingPartWayKeepsTheEarlierFile) {
    const std::string earlier = Fixture("report_checked.html");
    for (int i = 0; i < 3000; ++i) Add(CheckedRows()[static_cast<size_t>(i) % 8]);
    for (const Format& fmt : Formats) {
        WriteBytes(Path("out"), earlier);
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        int error = 0;
        try {
            fmt.save(form->Rows, Path("out"));
        } catch (const EInOutError& e) {
            error = e.ErrorCode;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(error, EFBIG) << fmt.name;
        EXPECT_EQ(ReadBytes(Path("out")), earlier) << fmt.name;
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("out")}) << fmt.name;
    }
}

}  // namespace

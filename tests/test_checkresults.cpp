// What hrefscout-check writes of single rows in its own formats: the person's lines, JSON, JUnit
// and Markdown, from records made here (no run, no server).
#include "CheckResults.h"
#include "UURLstat.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace {

void Fill(TURLstat& r, const std::string& url, const std::string& title, int status, const std::string& statusText,
          TFailureKind failure, TCheckResult result) {
    r.URL = url;
    r.Title = title;
    r.StatusCode = status;
    r.StatusText = statusText;
    r.Failure = failure;
    r.Result = result;
}

// The text of the JUnit report's first <failure>; the reader's error when the file is no XML.
std::string FailureTextOf(const std::string& xml, std::string* error = nullptr) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::string text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QStringLiteral("failure") && text.empty())
            text = reader.readElementText().toStdString();
    }
    if (error) *error = reader.hasError() ? reader.errorString().toStdString() : std::string();
    return text;
}

}  // namespace

// Where no answer came, the line names the failure's kind where an answer's code would stand;
// the files' 404 of a failure is no status the server sent.
TEST(CheckResults, AHumanLineNamesTheFailureWhereNoAnswerCame) {
    const struct {
        const char* name;
        int status;
        const char* statusText;
        TFailureKind failure;
        TCheckResult result;
        const char* line;
    } cases[] = {
        {"an answer", 404, "Not Found", TFailureKind::None, TCheckResult::Broken, "broken  404 Not Found  http://h/x"},
        {"refused", 404, "Connection refused", TFailureKind::Refused, TCheckResult::Broken,
         "broken  refused Connection refused  http://h/x"},
        {"tls", 404, "The certificate is self-signed, and untrusted", TFailureKind::TLS, TCheckResult::Broken,
         "broken  tls The certificate is self-signed, and untrusted  http://h/x"},
        {"timeout", 404, "Connection timed out", TFailureKind::Timeout, TCheckResult::Broken,
         "broken  timeout Connection timed out  http://h/x"},
        {"unresolved", 404, "Host not found", TFailureKind::Unresolved, TCheckResult::Broken,
         "broken  unresolved Host not found  http://h/x"},
        {"cut short", 404, "Connection closed", TFailureKind::CutShort, TCheckResult::Broken,
         "broken  cut_short Connection closed  http://h/x"},
        // A redirect loop's last answer is still an answer.
        {"a redirect loop", 302, "Found", TFailureKind::TooManyRedirects, TCheckResult::Warning,
         "warning  302 Found  http://h/x"},
    };
    for (const auto& c : cases) {
        TURLstat r;
        Fill(r, "http://h/x", "", c.status, c.statusText, c.failure, c.result);
        EXPECT_EQ(HumanLine(r), c.line) << c.name;
    }
}

// Rows hold titles as HTML; the machine formats and the person's lines carry them as text, with
// their character references decoded (once: JUnit's own escaping comes on top of the text).
TEST(CheckResults, TitlesAreTextInEveryFormatOfTheChecker) {
    const struct {
        const char* name;
        const char* title;  // as a row holds it
        std::string text;   // as the formats carry it
    } cases[] = {
        {"an ampersand", "Tom &amp; Jerry", "Tom & Jerry"},
        {"angle brackets", "&lt;b&gt; and &quot;q&quot;", "<b> and \"q\""},
        {"numeric references", "&#12354;&#x3042;", "\xE3\x81\x82\xE3\x81\x82"},
        {"no reference", "Plain & simple", "Plain & simple"},
        {"an unknown name stays", "&bogus; x", "&bogus; x"},
        {"Shift_JIS bytes", "\x82\xA0 &amp; b", "\xE3\x81\x82 & b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TURLstat r;
        Fill(r, "http://h/x", c.title, 404, "Not Found", TFailureKind::None, TCheckResult::Broken);
        EXPECT_EQ(TitleText(r.Title), c.text);

        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonLine(r))).object();
        EXPECT_EQ(json.value("title").toString().toStdString(), c.text);

        EXPECT_EQ(HumanLine(r), "broken  404 Not Found  http://h/x  " + c.text);

        const std::vector<TSourcedRow> rows{{&r, "page.html", 0, 0}};
        TResultCounts counts;
        counts.Broken = 1;
        std::string error;
        EXPECT_EQ(FailureTextOf(JUnitReport(rows, counts), &error), "http://h/x (" + c.text + ")");
        EXPECT_EQ(error, "");

        const std::string markdown = MarkdownReport(rows, counts);
        EXPECT_EQ(markdown.find("&amp;"), std::string::npos) << markdown;
        EXPECT_EQ(markdown.find("&lt;"), std::string::npos) << markdown;
    }
}

// A title that came as text (an item list's) is that text already: its "&amp;" is not decoded
// in any of the checker's formats.
TEST(CheckResults, ATitleThatCameAsTextKeepsItsCharacters) {
    TURLstat r;
    Fill(r, "http://h/x", "AT&amp;T <b>", 404, "Not Found", TFailureKind::None, TCheckResult::Broken);
    r.TitleKind = TTitleKind::Text;
    const std::string text = "AT&amp;T <b>";
    EXPECT_EQ(TitleText(r), text);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonLine(r))).object();
    EXPECT_EQ(json.value("title").toString().toStdString(), text);
    EXPECT_EQ(HumanLine(r), "broken  404 Not Found  http://h/x  " + text);
    const std::vector<TSourcedRow> rows{{&r, "list.WLS", 0, 0}};
    TResultCounts counts;
    counts.Broken = 1;
    std::string error;
    EXPECT_EQ(FailureTextOf(JUnitReport(rows, counts), &error), "http://h/x (" + text + ")");
    EXPECT_EQ(error, "");
    // Markdown escapes the text's own characters, as for any title.
    EXPECT_NE(MarkdownReport(rows, counts).find("AT\\&amp;T"), std::string::npos) << MarkdownReport(rows, counts);
}

// In Markdown a title's text stays text: markup and references in it are escaped so that a
// renderer shows the characters instead of acting on them.
// A bookmark's folder path and the time it was added; null for a row that has neither.
TEST(CheckResults, AJsonRowCarriesItsFolderAndWhenItWasAdded) {
    const struct {
        const char* name;
        std::string folder;
        int64_t added;
        QJsonValue folderJson, addedJson;
    } cases[] = {
        {"a bookmark", "ブックマークメニュー/旅行", 1700000000, QJsonValue("ブックマークメニュー/旅行"),
         QJsonValue("2023-11-14T22:13:20Z")},
        {"no folder, a date", "", 86400, QJsonValue(QJsonValue::Null), QJsonValue("1970-01-02T00:00:00Z")},
        {"a page's link", "", 0, QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TURLstat r;
        Fill(r, "http://h/x", "X", 200, "OK", TFailureKind::None, TCheckResult::OK);
        r.Folder = c.folder;
        r.Added = c.added;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(JsonLine(r, "b.html"))).object();
        EXPECT_EQ(json.value("folder"), c.folderJson);
        EXPECT_EQ(json.value("added"), c.addedJson);
        const std::vector<TSourcedRow> rows{{&r, "b.html", 0, 0}};
        const QJsonObject doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(JsonDocument(rows, TResultCounts{}, {}))).object();
        EXPECT_EQ(doc["rows"].toArray().at(0).toObject().value("folder"), c.folderJson);
    }
}

TEST(CheckResults, AMarkdownTitleIsShownAsItsText) {
    const struct {
        const char* title;  // as a row holds it
        const char* cell;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;img src=x onerror=alert(1)&gt;", "\\<img src=x onerror=alert(1)\\>"},
        {"a&amp;amp;b", "a\\&amp;b"},
        {"a &amp;#38; b", "a \\&#38; b"},
        {"x | y", "x \\| y"},
    };
    for (const auto& c : cases) {
        TURLstat r;
        Fill(r, "http://h/x", c.title, 404, "Not Found", TFailureKind::None, TCheckResult::Broken);
        const std::vector<TSourcedRow> rows{{&r, "page.html", 0, 0}};
        TResultCounts counts;
        counts.Broken = 1;
        const std::string markdown = MarkdownReport(rows, counts);
        EXPECT_NE(markdown.find(std::string("| http://h/x | ") + c.cell + " | page.html |"), std::string::npos)
            << c.title << "\n"
            << markdown;
    }
}

// A decoded reference can name a character XML 1.0 cannot hold; the JUnit file leaves it out
// and stays a file any parser reads.
TEST(CheckResults, AJUnitFileHoldsOnlyCharactersXmlAllows) {
    for (const char* title : {"a&#xFFFE;b", "a&#xFFFF;b", "a&#1;b"}) {
        TURLstat r;
        Fill(r, "http://h/x", title, 404, "Not Found", TFailureKind::None, TCheckResult::Broken);
        const std::vector<TSourcedRow> rows{{&r, "page.html", 0, 0}};
        TResultCounts counts;
        counts.Broken = 1;
        std::string error;
        FailureTextOf(JUnitReport(rows, counts), &error);
        EXPECT_EQ(error, "") << title;
    }
}

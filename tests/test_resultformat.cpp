// The result formats: the one table of them, the save dialog's filter numbers and the one
// dispatch to the writers.
#include "TestFiles.h"
#include "URLRows.h"
#include "CheckResults.h"
#include "ResultFormats.h"
#include "USaveList.h"
#include "UURLstat.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string and no error, so callers must check for
// emptiness before they compare two results.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ResultFormat, TheFilterNumbersOfTheSaveDialog) {
    const struct {
        int index;
        std::optional<TResultFormat> format;
    } cases[] = {{0, std::nullopt},
                 {1, TResultFormat::Bookmarks},
                 {2, TResultFormat::ItemList},
                 {3, TResultFormat::Report},
                 {4, TResultFormat::CSV},
                 {5, TResultFormat::BookmarksTree},
                 {6, std::nullopt},
                 {-1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ResultFormatOfFilterIndex(c.index), c.format) << c.index;
}

TEST(ResultFormat, ASaveFollowsANameThatBelongsToAnotherTypeOnly) {
    using F = TResultFormat;
    const struct {
        int index;
        const char* name;
        std::optional<TResultFormat> format;
    } cases[] = {
        // The selected type's own extensions, in any case.
        {1, "a.html", F::Bookmarks}, {1, "a.HTM", F::Bookmarks}, {2, "a.WLS", F::ItemList}, {2, "a.wls", F::ItemList},
        {3, "a.html", F::Report}, {3, "a.Htm", F::Report}, {4, "a.txt", F::CSV}, {4, "a.CSV", F::CSV},
        // Another type's only.
        {1, "a.WLS", F::ItemList}, {1, "a.csv", F::CSV}, {1, "a.txt", F::CSV}, {2, "a.html", F::Report},
        {2, "a.htm", F::Report}, {2, "a.txt", F::CSV}, {3, "a.wls", F::ItemList}, {3, "a.csv", F::CSV},
        {4, "a.WLS", F::ItemList}, {4, "a.HTML", F::Report}, {4, "a.htm", F::Report},
        // The cleaned bookmark copy shares the HTML extensions.
        {5, "a.html", F::BookmarksTree}, {5, "a.HTM", F::BookmarksTree}, {5, "a.txt", F::CSV}, {5, "a.WLS", F::ItemList},
        // No extension of a type, none at all, a dot of a folder, a dot alone: the selected type.
        {1, "a.xml", F::Bookmarks}, {2, "a", F::ItemList}, {3, "a.WLS.bak", F::Report}, {4, "dir.WLS/a", F::CSV},
        {4, "dir.d/a.WLS", F::ItemList}, {3, "a.", F::Report}, {4, ".WLS", F::ItemList}, {2, "", F::ItemList},
        // No type selected: nothing, whatever the name.
        {0, "a.WLS", std::nullopt}, {6, "a.txt", std::nullopt}, {-1, "a.html", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultFormatOfSave(c.index, c.name), c.format) << c.index << " " << c.name;
}

// Each format is written twice from the same rows, once through SaveResults and once by calling
// the expected writer directly; equal bytes show that the dispatch chose that writer.
TEST(ResultFormat, EachFormatGoesToItsWriter) {
    QTemporaryDir dir;
    TURLRows rows;
    TURLstat* r = rows.Add();
    r->SetTitle("T");
    r->SetURL("http://example.com/");
    r->SetSize(12);
    const struct {
        TResultFormat format;
        void (*writer)(const TURLRows&, const std::string&);
    } cases[] = {{TResultFormat::Bookmarks, SaveAsBookmarks},
                 {TResultFormat::ItemList, SaveAsWWWCList},
                 {TResultFormat::Report, SaveAsReport},
                 {TResultFormat::CSV, SaveAsCSV}};
    std::string previous;
    for (const auto& c : cases) {
        const std::string viaFormat = dir.path().toStdString() + "/format";
        const std::string direct = dir.path().toStdString() + "/direct";
        // The bookmark file stamps the second it was written: write both within one second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // If the clock's second turned between this reading and the one after both writes, the
            // pair is written again over the same two paths, so only the last pair is compared.
            const std::time_t before = std::time(nullptr);
            SaveResults(rows, viaFormat, c.format);
            c.writer(rows, direct);
            if (std::time(nullptr) == before) break;
        }
        const std::string bytes = Bytes(viaFormat);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, Bytes(direct));
        // Each output is compared with the one before it; on the first pass `previous` is still
        // empty.
        EXPECT_NE(bytes, previous);  // four different writers
        previous = bytes;
    }
}

// A bookmark's folder path and date added are the new formats' to write: the window's four
// files keep their bytes whether the rows know them or not.
TEST(ResultFormat, TheWindowsFormatsKeepTheirBytesWithFoldersKnown) {
    QTemporaryDir dir;
    TURLRows plain, foldered;
    for (TURLRows* rows : {&plain, &foldered}) {
        TURLstat* r = rows->Add();
        r->SetTitle("T &amp; U");
        r->SetURL("http://example.com/a");
        r->SetSize(12);
        r->SetLastModified(36526.5);
    }
    foldered.Item(0)->Folder = "ブックマークメニュー/旅行";
    foldered.Item(0)->Added = 1700000000;
    for (const TResultFormat format : {TResultFormat::Bookmarks, TResultFormat::ItemList, TResultFormat::Report,
                                       TResultFormat::CSV}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string a = dir.path().toStdString() + "/plain", b = dir.path().toStdString() + "/foldered";
        // The bookmark file stamps the second it was written: write both within one second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::time_t before = std::time(nullptr);
            SaveResults(plain, a, format);
            SaveResults(foldered, b, format);
            if (std::time(nullptr) == before) break;
        }
        EXPECT_EQ(Bytes(a), Bytes(b));
    }
}

// Every format has its one row: found by its name, its extensions and its Save dialog type, and
// written by the writer the row names.
TEST(ResultFormat, OneTableHoldsEveryFormat) {
    const TResultFormat all[] = {TResultFormat::Bookmarks, TResultFormat::ItemList, TResultFormat::Report,
                                 TResultFormat::CSV,       TResultFormat::Human,    TResultFormat::JSONL,
                                 TResultFormat::JSON,      TResultFormat::JUnit,    TResultFormat::GitHub,
                                 TResultFormat::Markdown,  TResultFormat::BookmarksTree};
    EXPECT_EQ(ResultFormatTable().size(), std::size(all));
    for (const TResultFormat format : all) {
        const TResultFormatEntry& entry = ResultFormatEntryOf(format);
        EXPECT_EQ(entry.Format, format);
        if (!entry.Name.empty()) {
            EXPECT_EQ(ResultFormatNamed(entry.Name), format) << entry.Name;
        }
        if (entry.FilterIndex != 0) {
            EXPECT_EQ(ResultFormatOfFilterIndex(entry.FilterIndex), format) << entry.Name;
        }
        EXPECT_EQ(IsWindowFormat(format), entry.FilterIndex != 0) << entry.Name;
        EXPECT_NE(entry.Write, nullptr) << entry.Name;
    }
    EXPECT_EQ(ResultFormatNamed("human"), std::nullopt);
    EXPECT_EQ(ResultFormatNamed(""), std::nullopt);
    EXPECT_EQ(ResultFormatNames(), "report, bookmarks, wwwc, csv, bookmarks-tree, jsonl, json, junit, github or markdown");
}

// The checker's formats go through the same dispatch as the window's, into a descriptor here;
// without sources each row's source is empty.
TEST(ResultFormat, TheCheckersFormatsGoThroughTheOneDispatch) {
    TURLRows rows;
    TURLstat* r = rows.Add();
    r->SetTitle("T &amp; U");
    r->SetURL("http://example.com/gone");
    r->StatusCode = 404;
    r->StatusText = "Not Found";
    r->SetResult(TCheckResult::Broken);
    const std::vector<TSourcedRow> sourced{{r, "", 0, 0}};
    const TResultCounts counts = CountResults(rows);
    const struct {
        TResultFormat format;
        std::string bytes;
    } cases[] = {
        {TResultFormat::JSONL, JsonLine(*r) + "\n"},
        {TResultFormat::JSON, JsonDocument(sourced, counts)},
        {TResultFormat::JUnit, JUnitReport(sourced, counts)},
        {TResultFormat::GitHub, GitHubAnnotations(sourced, counts)},
        {TResultFormat::Markdown, MarkdownReport(sourced, counts)},
        {TResultFormat::Human, HumanLine(*r) + "\n" + SummaryLine(counts) + "\n"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.path().toStdString() + "/out";
        SaveResults(rows, path, c.format);
        EXPECT_EQ(Bytes(path), c.bytes) << static_cast<int>(c.format);
    }
}

}  // namespace

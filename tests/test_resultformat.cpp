// The result formats: the save dialog's filter numbers and the one dispatch to the writers.
#include "TestFiles.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// A file that cannot be opened gives an empty string and no error, so callers must check for
// emptiness before they compare two results.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The numbers start at 1, so 0 lies outside the range just as 5 and -1 do; each of those gives an
// empty optional, not a default format.
TEST(ResultFormat, TheFilterNumbersOfTheSaveDialog) {
    const struct {
        int index;
        std::optional<TResultFormat> format;
    } cases[] = {{0, std::nullopt},
                 {1, TResultFormat::Bookmarks},
                 {2, TResultFormat::ItemList},
                 {3, TResultFormat::Report},
                 {4, TResultFormat::CSV},
                 {5, std::nullopt},
                 {-1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ResultFormatOfFilterIndex(c.index), c.format) << c.index;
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

}  // namespace

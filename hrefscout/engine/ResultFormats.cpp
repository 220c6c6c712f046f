#include "ResultFormats.h"

#include "AsciiText.h"
#include "BookmarkRows.h"
#include "CheckResults.h"

namespace {

constexpr TResultFormatEntry Table[] = {
    {TResultFormat::Report, "report", {".html", ".htm"}, 3, WriteReport},
    {TResultFormat::Bookmarks, "bookmarks", {".html", ".htm"}, 1, WriteBookmarks},
    {TResultFormat::ItemList, "wwwc", {".wls", {}}, 2, WriteWWWCList},
    {TResultFormat::CSV, "csv", {".txt", ".csv"}, 4, WriteCSV},
    {TResultFormat::BookmarksTree, "bookmarks-tree", {".html", ".htm"}, 5, WriteCleanedBookmarks},
    {TResultFormat::JSONL, "jsonl", {}, 0, WriteJsonLines},
    {TResultFormat::JSON, "json", {}, 0, WriteJsonDocument},
    {TResultFormat::JUnit, "junit", {}, 0, WriteJUnitReport},
    {TResultFormat::GitHub, "github", {}, 0, WriteGitHubAnnotations},
    {TResultFormat::Markdown, "markdown", {}, 0, WriteMarkdownReport},
    {TResultFormat::Human, {}, {}, 0, WriteHumanReport},
};

// The extension of a file name: from its last '.' on, when that dot is in the last part of the
// path; empty for none.
std::string_view ExtensionOf(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

bool Owns(const TResultFormatEntry& entry, std::string_view extension) {
    for (const std::string_view e : entry.Extensions)
        if (!e.empty() && EqualsNoCase(e, extension)) return true;
    return false;
}

}  // namespace

std::span<const TResultFormatEntry> ResultFormatTable() { return Table; }

const TResultFormatEntry& ResultFormatEntryOf(TResultFormat format) {
    for (const TResultFormatEntry& entry : Table)
        if (entry.Format == format) return entry;
    throw Exception("a result format without its entry");
}

std::optional<TResultFormat> ResultFormatNamed(std::string_view name) {
    for (const TResultFormatEntry& entry : Table)
        if (!entry.Name.empty() && entry.Name == name) return entry.Format;
    return std::nullopt;
}

std::string ResultFormatNames() {
    std::string names;
    size_t left = 0;
    for (const TResultFormatEntry& entry : Table) left += entry.Name.empty() ? 0 : 1;
    for (const TResultFormatEntry& entry : Table) {
        if (entry.Name.empty()) continue;
        --left;
        if (!names.empty()) names += left == 0 ? " or " : ", ";
        names += entry.Name;
    }
    return names;
}

std::optional<TResultFormat> ResultFormatOfFileName(std::string_view fileName) {
    const std::string_view extension = ExtensionOf(fileName);
    if (extension.empty()) return std::nullopt;
    for (const TResultFormatEntry& entry : Table)
        if (Owns(entry, extension)) return entry.Format;
    return std::nullopt;
}

bool IsWindowFormat(TResultFormat format) { return ResultFormatEntryOf(format).FilterIndex != 0; }

std::optional<TResultFormat> ResultFormatOfFilterIndex(int FilterIndex) {
    if (FilterIndex <= 0) return std::nullopt;
    for (const TResultFormatEntry& entry : Table)
        if (entry.FilterIndex == FilterIndex) return entry.Format;
    return std::nullopt;
}

std::optional<TResultFormat> ResultFormatOfSave(int FilterIndex, std::string_view FileName) {
    const std::optional<TResultFormat> selected = ResultFormatOfFilterIndex(FilterIndex);
    if (!selected) return selected;
    const std::string_view extension = ExtensionOf(FileName);
    if (extension.empty() || Owns(ResultFormatEntryOf(*selected), extension)) return selected;
    // Another type's only: the first of the Save dialog's types that owns it.
    for (const TResultFormatEntry& entry : Table)
        if (entry.FilterIndex != 0 && Owns(entry, extension)) return entry.Format;
    return selected;
}

void WriteResultFile(const TResultRows& rows, TResultFile& f, TResultFormat format) {
    ResultFormatEntryOf(format).Write(rows, f);
}

void SaveResults(const TURLRows& Rows, const std::string& FileName, TResultFormat format) {
    TResultFile f(FileName);
    WriteResultFile(Rows, f, format);
}

#pragma once
// Every format results are written in, in one table: its name for --format, the file name
// extensions that call for it, its type in the window's Save dialog, and its writer. The
// window's Save and hrefscout-check's --format and -o both choose from it and write through it;
// a new format is a row here and its writer.
#include "ResultRows.h"
#include "USaveList.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class TResultFormat {
    // The window's four, which its Save dialog offers, and the cleaned copy of a bookmark
    // collection (BookmarkRows.h), the dialog's fifth type.
    Bookmarks, ItemList, Report, CSV, BookmarksTree,
    // hrefscout-check's own (CheckResults.h).
    Human, JSONL, JSON, JUnit, GitHub, Markdown,
};

// Writes the rows to f and closes it.
using TResultWriter = void (*)(const TResultRows& rows, TResultFile& f);

struct TResultFormatEntry {
    TResultFormat Format;
    std::string_view Name;  // for --format; empty: asked for by no name (the person's report)
    // The extensions a file name of the format ends in (any letter case), in the order a name's
    // extension picks among the formats that own it (".html" is the report's before the
    // bookmark file's); none: no name calls for it.
    std::string_view Extensions[2];
    int FilterIndex;  // its type in the Save dialog (from 1); 0: not offered there
    TResultWriter Write;
};

std::span<const TResultFormatEntry> ResultFormatTable();
const TResultFormatEntry& ResultFormatEntryOf(TResultFormat format);

// The format --format names; none for any other name.
std::optional<TResultFormat> ResultFormatNamed(std::string_view name);
// "report, bookmarks, ..., markdown": the names --format takes, for its messages.
std::string ResultFormatNames();
// The format a file name's extension calls for (".html"/".htm" the report, ".WLS" the item
// list in any letter case, ".txt"/".csv" CSV); none for any other name.
std::optional<TResultFormat> ResultFormatOfFileName(std::string_view fileName);
// Whether the format is one of the window's files (those a Save writes).
bool IsWindowFormat(TResultFormat format);

// The format a save dialog's filter index selects (1 bookmarks, 2 item list, 3 report, 4 CSV);
// none for any other index.
std::optional<TResultFormat> ResultFormatOfFilterIndex(int FilterIndex);
// The format a save writes: the type the dialog selected (its filter index), unless the name's
// extension belongs only to other types (".WLS" the item list, ".txt"/".csv" CSV, ".html"/".htm"
// the report), which then writes that type's format. A name with an extension of the selected
// type (a bookmark file named ".html"), another extension or none keeps the selected type. None
// when the filter index selects no type.
std::optional<TResultFormat> ResultFormatOfSave(int FilterIndex, std::string_view FileName);

// Writes the rows in format to f and closes it: the one dispatch between the writers.
void WriteResultFile(const TResultRows& rows, TResultFile& f, TResultFormat format);
// Writes the rows in format to the file FileName.
void SaveResults(const TURLRows& Rows, const std::string& FileName, TResultFormat format);

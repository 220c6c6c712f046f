#pragma once
// The four result formats (the program's own HTML report, a bookmark file, a WWWC item list,
// comma-separated text), the Unix-seconds time conversions they share, and the dispatch of the
// Save command between them. Every writer walks the rows in their order (the order the list
// shows) and writes the bytes it holds, lines ended by CR LF. The two HTML formats write their
// fixed Japanese texts in the encoding of the rows' texts (TEncodingChoice) and declare it in a
// META line.
#include "Exception.h"
#include "ReplaceFile.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "UURLstat.h"

class TURLRows;

// The encoding of a result file's fixed texts: that of the rows' own texts, so that a browser
// reads the whole file with the one charset it declares.
enum class TTextEncoding { ShiftJIS, UTF8 };

// Collects the rows' texts and tells the encoding they call for: UTF-8 when every text is
// valid UTF-8 and at least one holds a byte above 0x7F; Shift_JIS otherwise (also for ASCII).
class TEncodingChoice {
public:
    void Add(std::string_view text);
    void Add(const TURLstat& record);  // its title, URL and status text
    TTextEncoding Encoding() const { return FAllUtf8 && FAnyHigh ? TTextEncoding::UTF8 : TTextEncoding::ShiftJIS; }

private:
    bool FAllUtf8 = true;
    bool FAnyHigh = false;
};

// A result file being written. The bytes replace the target only once everything was written
// (TReplaceFile): a save that fails part-way (disk full, folder gone) or is killed leaves the
// earlier file as it was and no half-written file behind.
//
// Made on an open descriptor instead, it writes the bytes straight into it (standard output, a
// pipe, a device): there is nothing to replace, and the descriptor stays open.
class TResultFile {
public:
    explicit TResultFile(const std::string& fileName);  // throws EInOutError
    explicit TResultFile(int fd);
    TResultFile(const TResultFile&) = delete;
    TResultFile& operator=(const TResultFile&) = delete;

    void Write(std::string_view bytes);
    // The parts one after the other, then CR LF.
    void WriteLine(std::initializer_list<std::string_view> parts);
    void WriteLine(std::string_view text = {}) { WriteLine({text}); }
    // Writes out what is buffered and puts the file in place of the target.
    void Close();

    // The encoding of the fixed Japanese texts; Shift_JIS unless set.
    TTextEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TTextEncoding encoding) { FEncoding = encoding; }

private:
    void Flush();
    std::unique_ptr<TReplaceFile> FFile;  // null: writes into FFd
    int FFd = -1;
    std::string FBuffer;
    TTextEncoding FEncoding = TTextEncoding::ShiftJIS;
};

// Marker colours of the report: not checked (also a request still in flight), OK, warning,
// broken.
extern const char* const ResultColors[4];
const char* ResultColor(TCheckResult result);

// The report: header, one entry per row, footer.
void WriteReportHeader(TResultFile& f);
void WriteReportEntry(TResultFile& f, const TURLstat& record);
void WriteReportFooter(TResultFile& f);
void SaveAsReport(const TURLRows& Rows, const std::string& FileName);
void WriteReport(const TURLRows& Rows, TResultFile& f);  // writes and closes f

// The bookmark file: links that may be broken (any result but OK), then the OK ones.
void WriteBookmarkHeader(TResultFile& f);
// titleHtml: the title as the file holds it, markup (a title that came as text escaped first).
void WriteBookmarkEntry(TResultFile& f, std::string_view url, std::string_view titleHtml, double lastModified,
                        int32_t size);
void SaveAsBookmarks(const TURLRows& Rows, const std::string& FileName);
void WriteBookmarks(const TURLRows& Rows, TResultFile& f);  // writes and closes f

// The WWWC item list: six tagged lines per row.
void WriteWWWCItem(TResultFile& f, const std::string& title, const std::string& url, const std::string& statusText,
                   int32_t size, double lastModified, bool mark);
void SaveAsWWWCList(const TURLRows& Rows, const std::string& FileName);
void WriteWWWCList(const TURLRows& Rows, TResultFile& f);  // writes and closes f

// Comma-separated text: title, URL, local time, size, status text; nothing quoted.
void WriteCSVLine(TResultFile& f, const std::string& title, const std::string& url, int32_t size,
                  const std::string& statusText, double lastModified);
void SaveAsCSV(const TURLRows& Rows, const std::string& FileName);
void WriteCSV(const TURLRows& Rows, TResultFile& f);  // writes and closes f

// The four result formats.
enum class TResultFormat { Bookmarks, ItemList, Report, CSV };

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
void WriteResultFile(const TURLRows& Rows, TResultFile& f, TResultFormat format);
// Writes the rows in format to the file FileName.
void SaveResults(const TURLRows& Rows, const std::string& FileName, TResultFormat format);

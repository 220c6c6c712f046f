#pragma once
// The four result formats (the program's own HTML report, a bookmark file, a WWWC item list,
// comma-separated text) and the Unix-seconds time conversions they share; ResultFormats.h
// chooses between them and the other formats. Every writer walks the rows in their order (the order the list
// shows) and writes the bytes it holds, lines ended by CR LF. The two HTML formats write their
// fixed Japanese texts in the encoding of the rows' texts (TEncodingChoice) and declare it in a
// META line.
#include "Exception.h"
#include "ReplaceFile.h"
#include "ResultRows.h"

#include <cstdint>
#include <initializer_list>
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

// The writers: each writes the rows to f, in the bytes its format holds, and closes f.
// The report: a header, one entry per row, a footer.
void WriteReport(const TResultRows& rows, TResultFile& f);
void SaveAsReport(const TURLRows& Rows, const std::string& FileName);

// The bookmark file: links that may be broken (any result but OK), then the OK ones.
void WriteBookmarks(const TResultRows& rows, TResultFile& f);
void SaveAsBookmarks(const TURLRows& Rows, const std::string& FileName);

// The WWWC item list: six tagged lines per row.
void WriteWWWCList(const TResultRows& rows, TResultFile& f);
void SaveAsWWWCList(const TURLRows& Rows, const std::string& FileName);

// Comma-separated text: title, URL, local time, size, status text; nothing quoted.
void WriteCSV(const TResultRows& rows, TResultFile& f);
void SaveAsCSV(const TURLRows& Rows, const std::string& FileName);

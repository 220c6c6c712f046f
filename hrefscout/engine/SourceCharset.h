#pragma once
// The charset of a source's bytes, settled as a browser settles it: a byte-order mark, else the
// charset its transport declared (a Content-Type header), else a charset the page declares in its first 1024 bytes (<meta charset>, or <meta http-equiv=
// "Content-Type" content="...; charset=...">), else a guess from the bytes (uchardet). And the
// conversions of titles between that charset and UTF-8.
//
// The program holds text as bytes: Shift_JIS (CP932) or UTF-8. A title from a source in either
// keeps its bytes; a title from a source in any other charset (EUC-JP, ISO-2022-JP, Latin-1, ...)
// is converted to UTF-8, so the list, JSON and the result files show it as the page does.
#include <cstddef>
#include <string>
#include <string_view>

struct TSourceCharset {
    // The iconv name of the charset: "UTF-8", "CP932", "EUC-JP", "ISO-2022-JP", "WINDOWS-1252", ...;
    // empty when the bytes are plain ASCII or nothing could be told.
    std::string Name;
    // Bytes of a byte-order mark at the start.
    size_t BomLength = 0;
    // Where the charset came from, for tests and messages: "bom", "header", "meta", "detected" or "".
    std::string Source;

    // Titles keep their bytes: the charset is one the program holds text in, or none is known.
    bool KeepsBytes() const { return Name.empty() || Name == "UTF-8" || Name == "CP932"; }
};

// The charset of a source. transportLabel: the charset label of the Content-Type header the
// source came with (empty: none, or a file); a label this program cannot convert from is passed
// over, as a browser passes over an unknown one.
TSourceCharset SourceCharsetOf(std::string_view bytes, std::string_view transportLabel = {});

// The charset a label names ("shift_jis", "x-euc-jp", "utf8", "latin1", ...), as the iconv name
// used here; empty when the label names none this program can convert from.
std::string CharsetOfLabel(std::string_view label);

// The charset declared in a <meta> of the first 1024 bytes, as the HTML5 prescan finds it;
// empty when none is declared (or the declared one is unknown).
std::string DeclaredCharset(std::string_view bytes);

// Bytes in charset to UTF-8. False when some byte sequence cannot be decoded (out is then
// unspecified).
bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string& out);

// Bytes in charset to UTF-8 as a browser decodes a page: a sequence that cannot be decoded
// becomes U+FFFD and decoding goes on. An unknown charset reads as UTF-8.
std::string DecodePageToUtf8(std::string_view bytes, const std::string& charset);

// UTF-8 text to CP932 for HTML text: a character without a CP932 form becomes its decimal
// character reference ("&#128512;"), so nothing is lost where the text is read as HTML.
std::string EncodeCP932ForHtml(std::string_view utf8);

// A title as the readers store it: kept when charset.KeepsBytes() or when it cannot be decoded
// from the charset; otherwise converted to UTF-8.
std::string TitleFromSource(std::string_view title, const TSourceCharset& charset);

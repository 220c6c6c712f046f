#include "SourceCharset.h"

#include "AsciiText.h"
#include "TextCodec.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One conversion descriptor, closed when it goes.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FCd(iconv_open(to, from)) {}
    ~TIconv() {
        if (Ok()) iconv_close(FCd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Ok() const { return FCd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return FCd; }

private:
    iconv_t FCd;
};

// Converts with iconv. A sequence that cannot be converted: with replacement empty the
// conversion fails; otherwise the replacement stands for one byte of it and conversion goes on.
bool Convert(const TIconv& cd, std::string_view in, std::string& out, std::string_view replacement) {
    out.clear();
    out.reserve(in.size() + in.size() / 2);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    for (;;) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = left > 0 ? iconv(cd.Get(), &src, &left, &dst, &room) : iconv(cd.Get(), nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1)) {
            if (left == 0) {
                // Flush the shift state (ISO-2022-JP ends in ASCII).
                dst = buf;
                room = sizeof buf;
                iconv(cd.Get(), nullptr, nullptr, &dst, &room);
                out.append(buf, static_cast<size_t>(dst - buf));
                return true;
            }
            continue;
        }
        if (errno == E2BIG) continue;
        if (replacement.empty()) return false;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
        ++src;
        --left;
        if (left == 0) return true;
    }
}

// Japanese charsets come in variants that differ in a few rows; the first that decodes the
// bytes wins, so a page with NEC or IBM extension characters still comes out.
const char* const* VariantsOf(const std::string& charset) {
    static const char* const eucjp[] = {"EUC-JP", "EUC-JP-MS", nullptr};
    static const char* const iso2022jp[] = {"ISO-2022-JP", "ISO-2022-JP-2", "ISO-2022-JP-3", nullptr};
    if (charset == "EUC-JP") return eucjp;
    if (charset == "ISO-2022-JP") return iso2022jp;
    return nullptr;
}

struct TLabel {
    const char* label;
    const char* charset;
};

// Labels of the encodings pages use, after the WHATWG Encoding Standard's table (Latin-1 and
// ASCII labels mean windows-1252 there, as browsers read them; UTF-16 labels in a <meta> mean
// UTF-8, since a page that can declare its charset in ASCII is not UTF-16).
const TLabel Labels[] = {
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"}, {"utf-16", "UTF-8"}, {"utf-16le", "UTF-8"},
    {"utf-16be", "UTF-8"}, {"unicodefffe", "UTF-8"}, {"unicode", "UTF-8"},
    {"shift_jis", "CP932"}, {"shift-jis", "CP932"}, {"sjis", "CP932"}, {"x-sjis", "CP932"},
    {"ms_kanji", "CP932"}, {"ms932", "CP932"}, {"csshiftjis", "CP932"}, {"windows-31j", "CP932"},
    {"cp932", "CP932"}, {"x-ms-cp932", "CP932"},
    {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"}, {"cseucpkdfmtjapanese", "EUC-JP"}, {"eucjp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"}, {"csiso2022jp", "ISO-2022-JP"},
    {"us-ascii", "WINDOWS-1252"}, {"ascii", "WINDOWS-1252"}, {"ansi_x3.4-1968", "WINDOWS-1252"},
    {"iso-8859-1", "WINDOWS-1252"}, {"iso8859-1", "WINDOWS-1252"}, {"latin1", "WINDOWS-1252"},
    {"l1", "WINDOWS-1252"}, {"iso_8859-1", "WINDOWS-1252"}, {"cp1252", "WINDOWS-1252"},
    {"windows-1252", "WINDOWS-1252"}, {"x-cp1252", "WINDOWS-1252"}, {"cp819", "WINDOWS-1252"},
    {"ibm819", "WINDOWS-1252"}, {"iso-ir-100", "WINDOWS-1252"}, {"csisolatin1", "WINDOWS-1252"},
    {"gb2312", "GBK"}, {"gbk", "GBK"}, {"x-gbk", "GBK"}, {"chinese", "GBK"}, {"csgb2312", "GBK"},
    {"gb18030", "GB18030"}, {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"}, {"x-x-big5", "BIG5-HKSCS"},
    {"cn-big5", "BIG5-HKSCS"}, {"euc-kr", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"windows-949", "CP949"},
    {"x-user-defined", "WINDOWS-1252"},
};

bool IconvKnows(const std::string& name) { return TIconv("UTF-8", name.c_str()).Ok(); }

// The charset out of a Content-Type value: what follows "charset", blanks, "=" and blanks,
// quoted or up to a blank or ';'.
std::string CharsetInContent(std::string_view content) {
    size_t p = 0;
    for (;;) {
        size_t at = std::string::npos;
        for (size_t i = p; i + 7 <= content.size(); ++i)
            if (StartsWithNoCase(content.substr(i), "charset")) {
                at = i;
                break;
            }
        if (at == std::string::npos) return {};
        p = at + 7;
        while (p < content.size() && IsSpace(content[p])) ++p;
        if (p < content.size() && content[p] == '=') break;
        // "charset" not followed by "=": look for the next one.
    }
    ++p;
    while (p < content.size() && IsSpace(content[p])) ++p;
    if (p >= content.size()) return {};
    if (content[p] == '"' || content[p] == '\'') {
        const char quote = content[p];
        const size_t end = content.find(quote, p + 1);
        if (end == std::string::npos) return {};
        return std::string(content.substr(p + 1, end - p - 1));
    }
    size_t end = p;
    while (end < content.size() && !IsSpace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(p, end - p));
}

// One attribute of a tag as the prescan reads it; false when the tag ends.
bool PrescanAttribute(std::string_view b, size_t& p, std::string& name, std::string& value) {
    while (p < b.size() && (IsSpace(b[p]) || b[p] == '/')) ++p;
    if (p >= b.size() || b[p] == '>') return false;
    name.clear();
    value.clear();
    // The name: up to "=" (past the first byte), a blank, "/" or ">".
    for (;;) {
        if (p >= b.size()) return false;
        const char c = b[p];
        if (c == '=' && !name.empty()) break;
        if (IsSpace(c)) {
            while (p < b.size() && IsSpace(b[p])) ++p;
            if (p >= b.size() || b[p] != '=') return true;
            break;
        }
        if (c == '/' || c == '>') return true;
        name += AsciiLower(c);
        ++p;
    }
    ++p;  // the '='
    while (p < b.size() && IsSpace(b[p])) ++p;
    if (p >= b.size()) return false;
    if (b[p] == '"' || b[p] == '\'') {
        const char quote = b[p++];
        while (p < b.size() && b[p] != quote) value += AsciiLower(b[p++]);
        if (p >= b.size()) return false;
        ++p;
        return true;
    }
    if (b[p] == '>') return true;
    while (p < b.size() && !IsSpace(b[p]) && b[p] != '>') value += AsciiLower(b[p++]);
    return true;
}

std::string Detected(std::string_view bytes) {
    // An ASCII text may still be ISO-2022-JP, whose kanji are 7-bit runs after an escape.
    size_t firstHigh = std::string_view::npos;
    bool escapes = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            firstHigh = i;
            break;
        }
        if (c == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == '$' && (bytes[i + 2] == 'B' || bytes[i + 2] == '@'))
            escapes = true;
    }
    if (firstHigh == std::string_view::npos) return escapes ? "ISO-2022-JP" : "";
    if (IsValidUtf8(bytes.substr(firstHigh))) return "UTF-8";

    // Enough of the text for the detector: from the first byte that is not ASCII on.
    constexpr size_t Sample = 1 << 20;
    std::unique_ptr<uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud) return "CP932";
    const std::string_view sample = bytes.substr(firstHigh, Sample);
    uchardet_handle_data(ud.get(), sample.data(), sample.size());
    uchardet_data_end(ud.get());
    const char* found = uchardet_get_charset(ud.get());
    const std::string guess = CharsetOfLabel(found ? found : "");
    // Text is Shift_JIS where nothing else is told; a guess of another charset for bytes that
    // read as Shift_JIS is believed only for the Japanese charsets, so that a short Shift_JIS
    // title is not taken for Latin-1.
    if (guess == "EUC-JP" || guess == "ISO-2022-JP") return guess;
    if (guess.empty() || guess == "CP932") return "CP932";
    std::string ignored;
    return DecodeToUtf8(bytes, "CP932", ignored) ? "CP932" : guess;
}

}  // namespace

std::string CharsetOfLabel(std::string_view label) {
    size_t b = 0, e = label.size();
    while (b < e && IsSpace(label[b])) ++b;
    while (e > b && IsSpace(label[e - 1])) --e;
    const std::string l = AsciiLowerCased(label.substr(b, e - b));
    if (l.empty()) return {};
    for (const TLabel& entry : Labels)
        if (l == entry.label) return entry.charset;
    // Any other label iconv knows (windows-1251, koi8-r, iso-8859-2, ...) is taken as written.
    std::string upper(l);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (char c : upper)
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')) return {};
    return IconvKnows(upper) ? upper : std::string();
}

std::string DeclaredCharset(std::string_view bytes) {
    const std::string_view b = bytes.substr(0, 1024);
    size_t p = 0;
    while (p < b.size()) {
        if (b.compare(p, 4, "<!--") == 0) {
            const size_t end = b.find("-->", p + 2);
            if (end == std::string_view::npos) return {};
            p = end + 3;
        } else if (StartsWithNoCase(b.substr(p), "<meta") && p + 5 < b.size() && (IsSpace(b[p + 5]) || b[p + 5] == '/')) {
            p += 5;
            std::string name, value, charset, content;
            bool gotPragma = false;
            int needPragma = 0;  // 0 none, 1 false, 2 true
            bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
            while (PrescanAttribute(b, p, name, value)) {
                if (name == "http-equiv" && !seenHttpEquiv) {
                    seenHttpEquiv = true;
                    if (value == "content-type") gotPragma = true;
                } else if (name == "content" && !seenContent) {
                    seenContent = true;
                    if (charset.empty()) {
                        const std::string c = CharsetInContent(value);
                        if (!c.empty()) {
                            charset = c;
                            needPragma = 2;
                        }
                    }
                } else if (name == "charset" && !seenCharset) {
                    seenCharset = true;
                    charset = value;
                    needPragma = 1;
                }
            }
            if (needPragma == 0 || (needPragma == 2 && !gotPragma)) continue;
            const std::string found = CharsetOfLabel(charset);
            if (!found.empty()) return found;
        } else if (b[p] == '<' && p + 1 < b.size() &&
                   (IsAsciiLetter(b[p + 1]) || (b[p + 1] == '/' && p + 2 < b.size() && IsAsciiLetter(b[p + 2])))) {
            // Another tag: pass its name and attributes, so a quoted ">" does not end it.
            while (p < b.size() && !IsSpace(b[p]) && b[p] != '>') ++p;
            std::string name, value;
            while (PrescanAttribute(b, p, name, value)) {
            }
        } else if (b.compare(p, 2, "<!") == 0 || b.compare(p, 2, "</") == 0 || b.compare(p, 2, "<?") == 0) {
            const size_t end = b.find('>', p + 1);
            if (end == std::string_view::npos) return {};
            p = end + 1;
        } else {
            ++p;
        }
    }
    return {};
}

TSourceCharset SourceCharsetOf(std::string_view bytes, std::string_view transportLabel) {
    TSourceCharset c;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        c.Name = "UTF-8";
        c.BomLength = 3;
        c.Source = "bom";
        return c;
    }
    if (!transportLabel.empty()) {
        c.Name = CharsetOfLabel(transportLabel);
        if (!c.Name.empty()) {
            c.Source = "header";
            return c;
        }
    }
    c.Name = DeclaredCharset(bytes);
    if (!c.Name.empty()) {
        c.Source = "meta";
        return c;
    }
    c.Name = Detected(bytes);
    if (!c.Name.empty()) c.Source = "detected";
    return c;
}

bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string& out) {
    if (charset.empty() || charset == "UTF-8") {
        if (!IsValidUtf8(bytes)) return false;
        out.assign(bytes);
        return true;
    }
    if (const char* const* variants = VariantsOf(charset)) {
        for (; *variants; ++variants) {
            const TIconv cd("UTF-8", *variants);
            if (cd.Ok() && Convert(cd, bytes, out, {})) return true;
        }
        return false;
    }
    const TIconv cd("UTF-8", charset.c_str());
    return cd.Ok() && Convert(cd, bytes, out, {});
}

std::string DecodePageToUtf8(std::string_view bytes, const std::string& charset) {
    std::string out;
    if (charset.empty() || charset == "UTF-8") {
        if (IsValidUtf8(bytes)) return std::string(bytes);
        // Invalid sequences become U+FFFD, as the HTML parser would make them.
        const TIconv cd("UTF-8", "UTF-8");
        if (cd.Ok() && Convert(cd, bytes, out, "\xEF\xBF\xBD")) return out;
        return std::string(bytes);
    }
    if (DecodeToUtf8(bytes, charset, out)) return out;
    const char* const* variants = VariantsOf(charset);
    // The widest variant for the page's few bad sequences.
    std::string name = charset;
    if (variants)
        while (variants[1]) name = *++variants;
    const TIconv cd("UTF-8", name.c_str());
    if (cd.Ok() && Convert(cd, bytes, out, "\xEF\xBF\xBD")) return out;
    return std::string(bytes);
}

std::string EncodeCP932ForHtml(std::string_view utf8) {
    const TIconv cd("CP932", "UTF-8");
    std::string out;
    if (!cd.Ok()) return std::string(utf8);
    if (Convert(cd, utf8, out, {})) return out;
    // Character by character: one that has no CP932 form becomes its reference.
    out.clear();
    std::string piece;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + len > utf8.size()) len = utf8.size() - i;
        const std::string_view ch = utf8.substr(i, len);
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
        if (Convert(cd, ch, piece, {})) {
            out += piece;
        } else {
            uint32_t cp = len == 1 ? lead : lead & (0xFFu >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3Fu);
            out += "&#" + std::to_string(cp) + ";";
        }
        i += len;
    }
    return out;
}

std::string TitleFromSource(std::string_view title, const TSourceCharset& charset) {
    if (charset.KeepsBytes()) return std::string(title);
    std::string out;
    if (DecodeToUtf8(title, charset.Name, out)) return out;
    return std::string(title);
}

/*
 * Checks bytes for UTF-8 and converts between UTF-8 and CP932 through iconv. DecodeForDisplay
 * takes bytes that pass IsValidUtf8 as UTF-8 and hands the rest to DecodeCP932. Both CP932
 * directions run through Convert and differ in the encoding names and the replacement: U+FFFD when
 * decoding, "?" when encoding.
 */
#include "TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end makes the whole text invalid.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 has well-formed bits
        // but gives 0, below the 0x80 a two-byte form needs.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {
// Converts with iconv; an unconvertible byte becomes `bad` and conversion goes on.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad) {
    iconv_t cd = iconv_open(to, from);
    // Without a converter the input comes back unchanged, still in its source encoding.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    std::vector<char> buf(4096);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), dst);
        if (r == static_cast<size_t>(-1)) {
            // The buffer is full, but src and left have already moved on, so the next round
            // continues from there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one input unit
            out.append(bad);
            size_t skip = 1;
            if (std::string_view(from) == "UTF-8") {
                // skip a whole UTF-8 sequence
                while (skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
            }
            src += skip;
            left -= skip;
            // Returns the converter to its initial state before it reads on after the skipped
            // bytes.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

QString DecodeCP932(std::string_view bytes) {
    return QString::fromStdString(Convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD"));
}

QString DecodeForDisplay(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return DecodeCP932(bytes);
}

std::string EncodeCP932(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Convert("CP932", "UTF-8", std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), "?");
}

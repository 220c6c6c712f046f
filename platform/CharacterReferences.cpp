/*
 * Turns HTML character references in a text into the characters they stand for, in one pass from
 * left to right. At each '&' the reader tries to match a complete numeric or named reference; on
 * success the character is appended and the whole reference skipped, otherwise the '&' is copied
 * like any other character. Decoded output is never read again, so "&amp;lt;" gives "&lt;" and not
 * "<".
 */
#include "CharacterReferences.h"

#include <cstring>

namespace {

// One table row: the name without '&' and ';', matched with its letter case, and the code point it
// stands for.
struct TNamedReference {
    const char* name;
    char32_t code;
};

// The names that titles in the wild use: the markup characters, Latin-1 and common punctuation.
const TNamedReference NamedReferences[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''},
    {"nbsp", 0xA0}, {"iexcl", 0xA1}, {"cent", 0xA2}, {"pound", 0xA3}, {"curren", 0xA4}, {"yen", 0xA5},
    {"brvbar", 0xA6}, {"sect", 0xA7}, {"uml", 0xA8}, {"copy", 0xA9}, {"ordf", 0xAA}, {"laquo", 0xAB},
    {"not", 0xAC}, {"shy", 0xAD}, {"reg", 0xAE}, {"macr", 0xAF}, {"deg", 0xB0}, {"plusmn", 0xB1},
    {"sup2", 0xB2}, {"sup3", 0xB3}, {"acute", 0xB4}, {"micro", 0xB5}, {"para", 0xB6}, {"middot", 0xB7},
    {"cedil", 0xB8}, {"sup1", 0xB9}, {"ordm", 0xBA}, {"raquo", 0xBB}, {"frac14", 0xBC}, {"frac12", 0xBD},
    {"frac34", 0xBE}, {"iquest", 0xBF}, {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Atilde", 0xC3},
    {"Auml", 0xC4}, {"Aring", 0xC5}, {"AElig", 0xC6}, {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9},
    {"Ecirc", 0xCA}, {"Euml", 0xCB}, {"Igrave", 0xCC}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Iuml", 0xCF},
    {"ETH", 0xD0}, {"Ntilde", 0xD1}, {"Ograve", 0xD2}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Otilde", 0xD5},
    {"Ouml", 0xD6}, {"times", 0xD7}, {"Oslash", 0xD8}, {"Ugrave", 0xD9}, {"Uacute", 0xDA}, {"Ucirc", 0xDB},
    {"Uuml", 0xDC}, {"Yacute", 0xDD}, {"THORN", 0xDE}, {"szlig", 0xDF}, {"agrave", 0xE0}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"atilde", 0xE3}, {"auml", 0xE4}, {"aring", 0xE5}, {"aelig", 0xE6}, {"ccedil", 0xE7},
    {"egrave", 0xE8}, {"eacute", 0xE9}, {"ecirc", 0xEA}, {"euml", 0xEB}, {"igrave", 0xEC}, {"iacute", 0xED},
    {"icirc", 0xEE}, {"iuml", 0xEF}, {"eth", 0xF0}, {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3},
    {"ocirc", 0xF4}, {"otilde", 0xF5}, {"ouml", 0xF6}, {"divide", 0xF7}, {"oslash", 0xF8}, {"ugrave", 0xF9},
    {"uacute", 0xFA}, {"ucirc", 0xFB}, {"uuml", 0xFC}, {"yacute", 0xFD}, {"thorn", 0xFE}, {"yuml", 0xFF},
    {"OElig", 0x152}, {"oelig", 0x153}, {"Scaron", 0x160}, {"scaron", 0x161}, {"Yuml", 0x178},
    {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009}, {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bdquo", 0x201E}, {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
    {"trade", 0x2122}, {"larr", 0x2190}, {"uarr", 0x2191}, {"rarr", 0x2192}, {"darr", 0x2193},
};

// The longest name above is six letters; a longer run before ';' is no reference.
constexpr qsizetype MaxNameLength = 8;
// Digits beyond this many cannot name a character and are not read further.
constexpr qsizetype MaxDigits = 8;

bool IsAsciiLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Returns -1 for a character that is no digit of the base, which ends the number; a to f count
// only when hex is set.
int DigitValue(char16_t c, bool hex) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Takes a full code point: one above 0xFFFF is added as two UTF-16 units, which is why the code is
// not appended as a single QChar.
void AppendCode(QString& out, char32_t code) {
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
    out += QString::fromUcs4(&code, 1);
}

// A reference starting at text[at] ('&'): its character and length; false when there is none.
bool ReadReference(const QString& text, qsizetype at, char32_t& code, qsizetype& length) {
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text[i] == u'#') {
        ++i;
        const bool hex = i < n && (text[i] == u'x' || text[i] == u'X');
        if (hex) ++i;
        const qsizetype first = i;
        char32_t value = 0;
        // Eight digits fit in 32 bits in either base, at most 0xFFFFFFFF or 99999999, so value
        // cannot overflow. A ninth digit is left unread, and the test for ';' then refuses the
        // reference.
        while (i < n && i - first < MaxDigits) {
            const int d = DigitValue(text[i].unicode(), hex);
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
            ++i;
        }
        if (i == first || i >= n || text[i] != u';') return false;
        code = value;
        // Counts from '&' through ';': "&#65;" at position 0 has its ';' at 4 and gives code 65
        // and length 5.
        length = i + 1 - at;
        return true;
    }
    const qsizetype first = i;
    while (i < n && i - first <= MaxNameLength && IsAsciiLetterOrDigit(text[i].unicode())) ++i;
    // The loop above may take one character more than MaxNameLength, which shows here that the
    // name is too long. What passes has at most eight characters and fits the buffer with its
    // terminating zero.
    if (i == first || i >= n || text[i] != u';' || i - first > MaxNameLength) return false;
    char name[MaxNameLength + 1];
    for (qsizetype k = first; k < i; ++k) name[k - first] = static_cast<char>(text[k].unicode());
    name[i - first] = '\0';
    // Compared by exact case, since names such as "Agrave" and "agrave" are different characters.
    for (const TNamedReference& r : NamedReferences) {
        if (std::strcmp(r.name, name) == 0) {
            code = r.code;
            length = i + 1 - at;
            return true;
        }
    }
    return false;
}

}  // namespace

QString DecodeCharacterReferences(const QString& text) {
    // Text without '&' can hold no reference and is returned as it is.
    if (!text.contains(u'&')) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        qsizetype length = 0;
        if (text[i] == u'&' && ReadReference(text, i, code, length)) {
            AppendCode(out, code);
            i += length;
        } else {
            // Only the '&' itself is passed over after a failed match, so a reference right behind
            // it is still found: "&&lt;" gives "&<".
            out += text[i];
            ++i;
        }
    }
    return out;
}

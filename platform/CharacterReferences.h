#pragma once
// HTML character references in text, decoded for showing the text as a reader would see it:
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", decimal "&#NNN;", hexadecimal "&#xHH;" and the
// named references of Latin-1 and common punctuation. A reference needs its ';'; anything that
// is not a complete, known reference stays as written. A number that names no character (zero,
// a surrogate, beyond U+10FFFF) becomes U+FFFD, as browsers show it.
#include <QString>

QString DecodeCharacterReferences(const QString& text);

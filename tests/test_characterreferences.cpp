// Character references decoded for display.
#include "CharacterReferences.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// The text is decoded in one pass and the output is not read again: in "&amp;amp;" the first five
// characters become "&" and the rest "amp;" stays, which gives "&amp;".
TEST(CharacterReferences, DecodesCompleteKnownReferencesAndLeavesTheRest) {
    // Decimal 128512 is hex 1F600, so both spellings give the same character. Zero, a surrogate
    // and a value just above 10FFFF become U+FFFD, while nine digits are left as written.
    const struct {
        const char* text;  // UTF-8
        const char* shown;
    } cases[] = {
        {"", ""},
        {"no references", "no references"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#38;&#060;&#x3E;&#X3e;&#x00e9;", "&<>>é"},
        {"&#128512;&#x1F600;", "😀😀"},
        {"&eacute;&Eacute;&uuml;&szlig;&nbsp;&copy;&reg;&trade;&euro;&yen;&mdash;&ndash;&hellip;&laquo;&raquo;",
         "éÉüß\u00A0©®™€¥—–…«»"},
        {"&amp;amp;", "&amp;"},  // decoded once
        {"&amp", "&amp"},        // no ';'
        {"& amp;", "& amp;"},
        {"&AMP;", "&AMP;"},                          // names are case-sensitive
        {"&unknown;", "&unknown;"},
        {"&averyveryverylongname;", "&averyveryverylongname;"},
        {"&#;&#x;&#a;", "&#;&#x;&#a;"},
        {"&#0;&#xD800;&#x110000;", "\uFFFD\uFFFD\uFFFD"},
        {"&#123456789;", "&#123456789;"},  // too many digits to be a character: left as written
        {"end &", "end &"},
        {"end &#", "end &#"},
        {"end &#x4", "end &#x4"},
        {"日本語 &amp; 語", "日本語 & 語"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCharacterReferences(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

}  // namespace

#include "CompareString.h"

#include "TextCodec.h"

#include <QCollator>
#include <QLocale>

#include <memory>

namespace {

// Making a collator is far dearer than one comparison and a sort makes thousands of them, so
// one is kept per case setting and made again only when the default locale changes.
QCollator& CollatorFor(bool ignoreCase) {
    struct Cached {
        QString localeName;
        std::unique_ptr<QCollator> collator;
    };
    static Cached cache[2];
    Cached& c = cache[ignoreCase ? 1 : 0];
    const QLocale locale;
    if (!c.collator || c.localeName != locale.name()) {
        c.collator = std::make_unique<QCollator>(locale);
        c.collator->setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
        c.localeName = locale.name();
    }
    return *c.collator;
}

}  // namespace

int CompareString(unsigned Flags, const std::string& s1, const std::string& s2) {
    const int r = CollatorFor((Flags & NORM_IGNORECASE) != 0).compare(DecodeForDisplay(s1), DecodeForDisplay(s2));
    return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

#include "WindowLanguage.h"

#include <QString>
#include <QStringList>

TWindowLanguage WindowLanguageFor(const QLocale& locale) {
    // No language chosen (the C or POSIX locale, as on a bare machine or in a service): the
    // program's own texts, which are Japanese.
    if (locale.language() == QLocale::C) return TWindowLanguage::Japanese;
    // The first of the user's languages decides (LANGUAGE may list several, LANG one).
    const QStringList languages = locale.uiLanguages();
    const QString first = languages.isEmpty() ? locale.name() : languages.first();
    return first.startsWith(QLatin1String("ja"), Qt::CaseInsensitive) &&
                   (first.size() == 2 || first[2] == QLatin1Char('-') || first[2] == QLatin1Char('_'))
               ? TWindowLanguage::Japanese
               : TWindowLanguage::English;
}

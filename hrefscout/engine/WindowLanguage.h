#pragma once
// The language the program's texts take on a desktop: Japanese, the texts' own, or English.
#include <QLocale>

enum class TWindowLanguage { Japanese, English };

// Japanese for a desktop whose first user-interface language is Japanese ("ja", "ja-JP",
// "ja_JP.UTF-8") and for one that chose no language (the C locale), English for every other one.
TWindowLanguage WindowLanguageFor(const QLocale& locale);

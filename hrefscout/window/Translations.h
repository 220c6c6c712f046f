#pragma once
// The window's language. Its texts are written in Japanese; a desktop whose language is not
// Japanese gets the English translation. Qt's own dialogs and buttons (Open, Save, Cancel, …)
// speak the desktop's language through Qt's translations.
#include "WindowLanguage.h"

#include <QLocale>

// Installs the translators for the desktop language `locale`: Qt's own for that language (when
// Qt has one) and, unless it is Japanese, the window's English texts. Replaces what an earlier
// call installed. Returns the window's language.
TWindowLanguage InstallTranslations(const QLocale& locale = QLocale::system());
// Takes the installed translators away again: the window speaks its source language.
void RemoveTranslations();
// The window's language as the last InstallTranslations chose it (Japanese before any).
TWindowLanguage CurrentWindowLanguage();
// Whether Qt's own translation for the desktop language is installed.
bool QtTranslationInstalled();

/*
 * Chooses the window's language and keeps the installed translators in one static record that owns
 * them. InstallTranslations first removes the earlier ones, then keeps a new translator only if it
 * both loads and installs; the query functions read that same record.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

struct TInstalled {
    std::unique_ptr<QTranslator> Qt;
    std::unique_ptr<QTranslator> Window;
    TWindowLanguage Language = TWindowLanguage::Japanese;
};

TInstalled& Installed() {
    static TInstalled installed;
    return installed;
}

}  // namespace

TWindowLanguage InstallTranslations(const QLocale& locale) {
    RemoveTranslations();
    TInstalled& installed = Installed();
    installed.Language = WindowLanguageFor(locale);

    auto qt = std::make_unique<QTranslator>();
    // Qt's own texts in the window's language where the locale names none.
    const QLocale qtLocale = locale.language() == QLocale::C ? QLocale(QLocale::Japanese, QLocale::Japan) : locale;
    // If either step fails, the local pointer frees the translator and installed.Qt stays null,
    // which is what QtTranslationInstalled reports.
    if (qt->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt.get()))
        installed.Qt = std::move(qt);

    if (installed.Language == TWindowLanguage::English) {
        // Built from translations/hrefscout_en.ts into the program's resources.
        auto window = std::make_unique<QTranslator>();
        // Installed after Qt's translator, so it is searched first: Qt asks the most recently
        // installed translator before older ones.
        if (window->load(QStringLiteral(":/i18n/hrefscout_en.qm")) && QCoreApplication::installTranslator(window.get()))
            installed.Window = std::move(window);
    }
    return installed.Language;
}

void RemoveTranslations() {
    TInstalled& installed = Installed();
    // The application holds plain pointers and does not own the translators, so they are taken out
    // before the resets free them.
    if (installed.Window) QCoreApplication::removeTranslator(installed.Window.get());
    if (installed.Qt) QCoreApplication::removeTranslator(installed.Qt.get());
    installed.Window.reset();
    installed.Qt.reset();
    installed.Language = TWindowLanguage::Japanese;
}

TWindowLanguage CurrentWindowLanguage() { return Installed().Language; }

bool QtTranslationInstalled() { return Installed().Qt != nullptr; }

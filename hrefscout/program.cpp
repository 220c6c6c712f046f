// Starts Hrefscout: the units initialise, the title is set, the main window is created, and the
// message loop runs until the main window closes.
//
// Command line: "hrefscout [--] [FILE]". FILE is opened as the "-file" command opens it. When a
// Hrefscout of this user already runs, the file goes to it as that command (with no FILE it is
// asked to come to the front) and this one ends at once, so the user keeps one window.
#include "Application.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "about.h"
#include "fxCommRX.h"
#include "fxCommTX.h"
#include "main.h"
#include "openbrowser3.h"
#include "Translations.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

struct TStartRequest {
    std::string File;   // full path, locale encoding; empty when none was given
    std::string Error;  // a usage error, one line
};

TStartRequest ParseCommandLine(int argc, char** argv) {
    TStartRequest request;
    bool optionsEnded = false;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            request.Error = "unknown option '" + arg + "'";
            return request;
        }
        if (haveFile) {
            request.Error = "only one file can be opened at a time";
            return request;
        }
        haveFile = true;
        // The running program has its own working folder: hand it a full path. Cleaned, because
        // the result file's name is made at the first '.' of the whole path.
        request.File = QFile::encodeName(QFileInfo(QFile::decodeName(QByteArray::fromStdString(arg))).absoluteFilePath())
                           .toStdString();
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    const TStartRequest request = ParseCommandLine(argc, argv);
    if (!request.Error.empty()) {
        std::fprintf(stderr, "hrefscout: %s (usage: hrefscout [FILE])\n", request.Error.c_str());
        return 2;
    }
    const std::string command = request.File.empty() ? std::string(ActivateCommand) : std::string(FileCommand) + request.File;
    std::string sendError;
    switch (SendCommand(command, sendError)) {
        case TCommSendResult::Delivered:
            return 0;
        case TCommSendResult::Failed:
            std::fprintf(stderr, "hrefscout: %s\n", sendError.c_str());
            return 1;
        case TCommSendResult::NoReceiver:
            break;
    }

    // Qt sees no arguments: the command line is ours alone, and a file named like one of Qt's
    // options stays a file.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    TApplication::setDesktopFileName(QStringLiteral(HREFSCOUT_APP_ID));
    // The desktop's language: Japanese windows for a Japanese desktop, English ones otherwise,
    // and Qt's own dialogs in the desktop's language.
    InstallTranslations();
    InitializeOpenbrowser3();
    Application->SetTitle(QStringLiteral("Hrefscout"));
    auto* form = new TForm1();
    Application->SetMainForm(form);
    AboutBox = new TAboutBox(form);
    configForm = new TconfigForm(form);  // loads the settings; lives as long as the main window
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    if (!request.File.empty()) {
        // Once the loop runs, through the same door as a command from another process, with its
        // rules (ignored while busy, held while a modal window is open).
        QTimer::singleShot(0, form, [form, command] { form->fxCommRX1->OnCommReceived(form->fxCommRX1, command); });
    }
    return app.exec();
}

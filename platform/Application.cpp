/*
 * Extends the Qt application with a title shared with the main window and a last stop for errors.
 * Events pass through notify; whatever a handler throws is caught there and goes to
 * HandleException, which sorts it by type and shows it in a message box.
 */
#include "Application.h"

#include "Dialogs.h"

#include <QWidget>

#include <new>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const QString& title) {
    FTitle = title;
    if (FMainForm) FMainForm->setWindowIconText(title);
}

// Passes on the title already held, so title and form may be set in either order.
void TApplication::SetMainForm(QWidget* form) {
    FMainForm = form;
    if (FMainForm) FMainForm->setWindowIconText(FTitle);
}

void TApplication::ProcessMessages() {
    processEvents(QEventLoop::AllEvents);
}

// "Failed" becomes "Failed.", while "Failed!" stays, as "!" sorts before ".".
QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + ".";
    return message;
}

void TApplication::ShowException(const std::exception& e) {
    ApplicationMessageBox(ErrorReportText(QString::fromUtf8(e.what())), FTitle, TMsgDlgType::mtError);
}

void TApplication::HandleException() {
    try {
        // Raises the current exception again to sort it by type; with none in flight this would
        // end the program.
        throw;
    } catch (const std::bad_alloc&) {
        // The library's own text for this says nothing to a user.
        ApplicationMessageBox(ErrorReportText(QStringLiteral("Out of memory")), FTitle, TMsgDlgType::mtError);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ApplicationMessageBox(QStringLiteral("Unknown error."), FTitle, TMsgDlgType::mtError);
    }
}

void TApplication::MessageBeep(unsigned) {
    ++FBeepCount;
    beep();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}

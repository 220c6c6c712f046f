#pragma once
// The application object: title, pending-event processing, the default error report, beep.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

// MessageBeep sounds
enum : unsigned { MB_OK = 0x0, MB_ICONHAND = 0x10, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40 };

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The title is what task bars show: the main window's icon text.
    void SetTitle(const QString& title);
    QString Title() const { return FTitle; }
    void SetMainForm(QWidget* form);
    QWidget* MainForm() const { return FMainForm; }

    // Lets pending events run (input, timers, sockets) and returns.
    void ProcessMessages();

    // The default error report: a box titled with the application title, an error icon, OK.
    void ShowException(const std::exception& e);
    void HandleException();  // call from a catch block

    void MessageBeep(unsigned type = MB_OK);
    int BeepCount() const { return FBeepCount; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString FTitle;
    QWidget* FMainForm = nullptr;
    int FBeepCount = 0;
};

extern TApplication* Application;

// The text the default error report shows: "." is appended when the last character sorts after ".".
QString ErrorReportText(const QString& message);

// Runs an event handler and sends any error it raises to the default error report.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        Application->HandleException();
    }
}

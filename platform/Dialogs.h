#pragma once
// Modal user interface: message boxes, file dialogs and modal forms. Everything modal goes
// through DialogHook when one is set, so that tests can record what was shown and answer it.
#include <QString>
#include <functional>

class QDialog;
class QFileInfo;
class QObject;
class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons (a set) and the results of a modal run.
enum : int { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TDialogRequest {
    enum Kind { Message, OpenFile, SaveFile, Modal } kind = Message;
    QString title;          // caption of the box or dialog
    QString text;           // message text
    TMsgDlgType type = TMsgDlgType::mtInformation;
    int buttons = mbOK;
    QString filter;         // file dialogs: "Text|*.txt|All|*.*"
    QString* fileName = nullptr;  // file dialogs: in and out
    int* filterIndex = nullptr;   // file dialogs: 1-based, in and out
    QDialog* form = nullptr;      // modal forms
};

// Returns the modal result (mrOk, mrCancel, ...). For file dialogs mrOk means a file was chosen.
using DialogHookFn = std::function<int(TDialogRequest&)>;
void SetDialogHook(DialogHookFn hook);
bool HasDialogHook();

// A message dialog of the given type; the caption is the type's standard one.
int MessageDlg(const QString& text, TMsgDlgType type, int buttons = mbOK);
// A message box with an explicit caption (the default error report uses the application title).
int ApplicationMessageBox(const QString& text, const QString& caption, TMsgDlgType type, int buttons = mbOK);
// Shows a form modally and returns its result.
int ShowModal(QDialog* form);

// Whether a modal window shown through this layer is open now (its own event loop runs).
bool ModalOpen();
// Calls fn from the event loop once no modal window is open: soon when none is, otherwise after
// the last one has closed and the code that showed it has returned. Dropped when context goes.
void AfterModal(QObject* context, std::function<void()> fn);

// Converts "Name|*.a;*.b|Other|*.*" into Qt's "Name (*.a *.b);;Other (*.*)".
QString QtFilterFromVcl(const QString& filter);

// A file-dialog entry for "*.exe" stands for programs, which carry no ".exe" here: under it the
// dialog lists folders and files that can be run (and files named *.exe).
bool IsProgramPattern(const QString& patterns);
bool ShownAsProgram(const QFileInfo& file);

// ofNoReadOnlyReturn: a save dialog that gets the name of a read-only file says so and asks again.
enum : int { ofOverwritePrompt = 1, ofFileMustExist = 2, ofPathMustExist = 4, ofHideReadOnly = 8, ofNoReadOnlyReturn = 16 };

class TFileDialogBase {
public:
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    // Added to a name typed without an extension; under an entry whose first pattern names
    // another one extension ("*.txt" while DefaultExt is "HTML"), that one instead.
    QString DefaultExt;
    QString InitialDir;
    int Options = 0;
protected:
    bool Run(TDialogRequest::Kind kind, QWidget* parent);
private:
    bool RunOnce(TDialogRequest::Kind kind, QWidget* parent);
};

class TOpenDialog : public TFileDialogBase {
public:
    bool Execute(QWidget* parent = nullptr) { return Run(TDialogRequest::OpenFile, parent); }
};

class TSaveDialog : public TFileDialogBase {
public:
    bool Execute(QWidget* parent = nullptr) { return Run(TDialogRequest::SaveFile, parent); }
};

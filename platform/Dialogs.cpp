#include "Dialogs.h"

#include "Application.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
DialogHookFn& Hook() {
    // Built on first use, so a hook can be set even from another file's static initialiser.
    static DialogHookFn hook;
    return hook;
}

// A count, not a flag, since a modal window can open another: closing the inner one goes from 2 to
// 1 and releases nothing.
int ModalDepth = 0;

struct TAfterModal {
    // Turns null when the object is destroyed, which is how RunWaiting knows to drop the call.
    QPointer<QObject> context;
    std::function<void()> fn;
};
std::vector<TAfterModal>& Waiting() {
    static std::vector<TAfterModal> waiting;
    return waiting;
}

void RunWaiting() {
    // Another modal window may have opened since this was posted; its close posts again.
    if (ModalDepth > 0) return;
    // The list is taken out before the calls run, since a call may itself use AfterModal; its
    // entry then goes into the emptied list and not into the one being walked.
    std::vector<TAfterModal> due = std::move(Waiting());
    Waiting().clear();
    for (TAfterModal& w : due)
        if (w.context) w.fn();
}

void PostRunWaiting() {
    // Through the event queue: the code that showed the window goes on with its answer first
    // (a Save writes the list that was there when its dialog opened).
    QMetaObject::invokeMethod(QCoreApplication::instance(), &RunWaiting, Qt::QueuedConnection);
}

// Counts a modal window for as long as it is open, answered by a hook or by the user.
class TModalScope {
public:
    TModalScope() { ++ModalDepth; }
    ~TModalScope() {
        // Only the outermost window releases the waiting calls, and by a post, never directly from
        // the destructor.
        if (--ModalDepth == 0 && !Waiting().empty()) PostRunWaiting();
    }
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;
};

QString StandardCaption(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return QCoreApplication::translate("Dialogs", "警告");
    case TMsgDlgType::mtError: return QCoreApplication::translate("Dialogs", "エラー");
    case TMsgDlgType::mtConfirmation: return QCoreApplication::translate("Dialogs", "確認");
    case TMsgDlgType::mtInformation: break;
    }
    return QCoreApplication::translate("Dialogs", "情報");
}

int RunMessageBox(TDialogRequest& req) {
    TModalScope modal;
    // The scope above already counts, so ModalOpen() is true while a hook answers, just as with a
    // real window. The hook's number is returned unchanged.
    if (Hook()) return Hook()(req);
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (req.type) {
    case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
    case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
    case TMsgDlgType::mtInformation: break;
    }
    QMessageBox::StandardButtons buttons;
    // The set is read bit by bit: mbYes | mbNo is 12 and gives the two buttons Yes and No.
    if (req.buttons & mbOK) buttons |= QMessageBox::Ok;
    if (req.buttons & mbCancel) buttons |= QMessageBox::Cancel;
    if (req.buttons & mbYes) buttons |= QMessageBox::Yes;
    if (req.buttons & mbNo) buttons |= QMessageBox::No;
    QMessageBox box(icon, req.title, req.text, buttons, Application ? Application->MainForm() : nullptr);
    // Qt's button values differ from the mr codes, so they are translated; a result other than Ok,
    // Yes or No counts as mrCancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    default: return mrCancel;
    }
}
}  // namespace

// An empty function removes the hook, and real windows are shown again.
void SetDialogHook(DialogHookFn hook) { Hook() = std::move(hook); }
bool HasDialogHook() { return static_cast<bool>(Hook()); }

bool ModalOpen() { return ModalDepth > 0; }

void AfterModal(QObject* context, std::function<void()> fn) {
    Waiting().push_back({context, std::move(fn)});
    // With a window open, its closing makes the post. Several posts may be pending at once: the
    // first runs all that waits, and the others find an empty list.
    if (ModalDepth == 0) PostRunWaiting();
}

int MessageDlg(const QString& text, TMsgDlgType type, int buttons) {
    TDialogRequest req;
    req.kind = TDialogRequest::Message;
    req.title = StandardCaption(type);
    req.text = text;
    req.type = type;
    req.buttons = buttons;
    return RunMessageBox(req);
}

int ApplicationMessageBox(const QString& text, const QString& caption, TMsgDlgType type, int buttons) {
    TDialogRequest req;
    req.kind = TDialogRequest::Message;
    req.title = caption;
    req.text = text;
    req.type = type;
    req.buttons = buttons;
    return RunMessageBox(req);
}

int ShowModal(QDialog* form) {
    TDialogRequest req;
    req.kind = TDialogRequest::Modal;
    // The form is read before the hook is asked, so it must not be null even when a hook answers.
    // It stays the caller's: nothing here deletes it.
    req.title = form->windowTitle();
    req.form = form;
    TModalScope modal;
    if (Hook()) return Hook()(req);
    return form->exec() == QDialog::Accepted ? mrOk : mrCancel;
}

QString QtFilterFromVcl(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    // Walks name and pattern in pairs; a last name without a pattern is dropped, and an empty
    // filter gives an empty text.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // The form of arg with two values fills both places in one pass, so a "%2" inside a name
        // is left as it is.
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

bool IsProgramPattern(const QString& patterns) {
    // The entry must be "*.exe" alone, in either case; "*.exe;*.com" is handled as an ordinary
    // pattern.
    return patterns.trimmed().compare(QStringLiteral("*.exe"), Qt::CaseInsensitive) == 0;
}

bool ShownAsProgram(const QFileInfo& file) {
    // Folders are kept so that the user can still move through the tree.
    if (file.isDir()) return true;
    return file.isFile() && (file.isExecutable() || file.suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive) == 0);
}

namespace {
// Under a program entry ("*.exe") the dialog lists folders and programs; under any other entry
// what its name patterns let through.
class TProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    bool programsOnly = false;
    void SetProgramsOnly(bool on) {
        if (programsOnly == on) return;
        programsOnly = on;
        // Makes the proxy test its rows again; without it the list would keep the rows of the
        // entry chosen before.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!programsOnly) return true;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        // The row and parent belong to the source model, so the index is made there and not in the
        // proxy.
        return ShownAsProgram(files->fileInfo(files->index(row, 0, parent)));
    }
};
}  // namespace

// Asks again until the answer can be returned. Opening, or saving without ofNoReadOnlyReturn, ends
// after one round; otherwise a new name or a writable file ends it, and so does a cancel. A hook
// is asked anew each round too, so one that repeats the same read-only name never gets out.
bool TFileDialogBase::Run(TDialogRequest::Kind kind, QWidget* parent) {
    for (;;) {
        if (!RunOnce(kind, parent)) return false;
        if (kind != TDialogRequest::SaveFile || !(Options & ofNoReadOnlyReturn)) return true;
        const QFileInfo chosen(FileName);
        if (!chosen.exists() || chosen.isWritable()) return true;
        // The file dialog's scope has ended, so waiting calls may already be posted. They arrive
        // in this box's event loop, find ModalDepth above 0 and are posted again when it closes.
        // FileName keeps the refused name, so the next dialog starts from it.
        MessageDlg(FileName + QCoreApplication::translate("Dialogs", "\nこのファイルは読み取り専用です。\n別のファイル名を指定してください。"),
                   TMsgDlgType::mtWarning, mbOK);
    }
}

bool TFileDialogBase::RunOnce(TDialogRequest::Kind kind, QWidget* parent) {
    TDialogRequest req;
    req.kind = kind;
    req.title = Title;
    req.filter = Filter;
    req.fileName = &FileName;
    req.filterIndex = &FilterIndex;
    TModalScope modal;
    if (Hook()) return Hook()(req) == mrOk;

    QFileDialog dlg(parent, Title, InitialDir);
    QStringList filters = QtFilterFromVcl(Filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // Programs here carry no ".exe": an entry for "*.exe" stands for every program, so it lets
    // all names through to a filter that keeps folders and programs.
    const QStringList vcl = Filter.split('|');
    std::vector<bool> programEntry(static_cast<size_t>(filters.size()), false);
    for (qsizetype i = 0; i < filters.size() && 2 * i + 1 < vcl.size(); ++i) {
        if (!IsProgramPattern(vcl[2 * i + 1])) continue;
        programEntry[static_cast<size_t>(i)] = true;
        filters[i] = QStringLiteral("%1 (*)").arg(vcl[2 * i]);
    }
    TProgramFilter* programs = nullptr;
    if (std::find(programEntry.begin(), programEntry.end(), true) != programEntry.end()) {
        dlg.setOption(QFileDialog::DontUseNativeDialog);  // the filter needs Qt's own dialog
        programs = new TProgramFilter(&dlg);
        dlg.setProxyModel(programs);
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&filters, &programEntry, programs](const QString& f) {
            const qsizetype i = filters.indexOf(f);
            programs->SetProgramsOnly(i >= 0 && programEntry[static_cast<size_t>(i)]);
        });
    }
    dlg.setNameFilters(filters);
    if (programs) programs->SetProgramsOnly(programEntry[FilterIndex >= 1 && FilterIndex <= filters.size() ? static_cast<size_t>(FilterIndex - 1) : 0]);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dlg.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.isEmpty()) dlg.selectFile(FileName);
    if (!DefaultExt.isEmpty()) {
        // A name typed without an extension gets the selected entry's own, as the desktop's save
        // dialogs give it; DefaultExt where the entry takes it or names no one extension.
        auto suffixOf = [this, &vcl](qsizetype entry) {
            if (entry < 0 || 2 * entry + 1 >= vcl.size()) return DefaultExt;
            const QStringList patterns = vcl[2 * entry + 1].split(';', Qt::SkipEmptyParts);
            for (const QString& p : patterns)
                if (p.compare(QStringLiteral("*.") + DefaultExt, Qt::CaseInsensitive) == 0) return DefaultExt;
            if (patterns.isEmpty() || !patterns[0].startsWith(QStringLiteral("*."))) return DefaultExt;
            const QString extension = patterns[0].mid(2);
            if (extension.isEmpty()) return DefaultExt;
            for (const QChar c : extension)
                if (c == '*' || c == '?' || c == '[' || c == '.') return DefaultExt;
            return extension;
        };
        dlg.setDefaultSuffix(suffixOf(FilterIndex - 1));
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &filters, suffixOf](const QString& f) {
            dlg.setDefaultSuffix(suffixOf(filters.indexOf(f)));
        });
    }
    if (kind == TDialogRequest::SaveFile) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!(Options & ofOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    FileName = dlg.selectedFiles().first();
    const int idx = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    if (idx >= 0) FilterIndex = idx + 1;
    return true;
}

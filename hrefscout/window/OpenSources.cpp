// Opening sources: the Open button, files dropped on the window and the command socket's
// "-file " all end in OpenFiles, which reads one file into the rows.
#include "main.h"

#include "Application.h"
#include "ReadErrorBoxes.h"
#include "ResultFileName.h"
#include "RunSummary.h"
#include "UConfigForm.h"
#include "Watch.h"
#include "fxCommRX.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <exception>

void TForm1::OpenFiles(const std::vector<std::string>& Files) {
    if (RunState != 0) {
        Application->MessageBeep(MB_OK);
        return;
    }
    if (Files.size() != 1) {
        MessageDlg(tr("ファイルは一度に１つしかオープンできません"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    const std::string entry = Files[0];
    // After Stop the aborted requests still complete a moment later; their rows go now, so they
    // are let go first and never reach the rows read below.
    if (!Run->Clients().empty()) Run->DropClients();
    URLListModel->BeginUpdate();
    Rows.Clear();
    RunState = 1;
    UpdateButtons();
    SourceFileName = entry;
    ProgressBar->setValue(0);
    std::exception_ptr failure;
    TSkippedLinks skipped;
    RunSummaryLabel->clear();
    try {
        WithReadErrorBoxes([&] { skipped = FindURLs(entry, Rows, ReaderEvents()); }, ErrorBox);
    } catch (...) {
        failure = std::current_exception();
    }
    RunState = 0;
    UpdateButtons();
    ProgressBar->setMaximum(Rows.Count());
    FModified = 0;
    if (!failure) {
        const TResultFileProposal proposal = ProposeResultFile(entry);
        FResultFileName = proposal.FileName;
        SaveDialog1.FileName = QFile::decodeName(QByteArray::fromStdString(FResultFileName));
        SaveDialog1.FilterIndex = proposal.FilterIndex;
    }
    // The new source's result file is only proposed until the user saves.
    FResultFileChosen = false;
    URLListModel->EndUpdate();
    Watch->UpdateWatchTimer(true);
    if (failure) std::rethrow_exception(failure);
    RunSummaryLabel->setText(SkippedLinksText(skipped));
    UpdateCaption();
}

TReaderEvents TForm1::ReaderEvents() {
    TReaderEvents e;
    e.Status = [this](const QString& text) { StatusBar1->SetSimpleText(text); };
    e.ProgressMax = [this](int n) { ProgressBar->setMaximum(n); };
    e.Progress = [this](int n) { ProgressBar->setValue(n); };
    e.BeginUpdate = [this] { URLListModel->BeginUpdate(); };
    e.EndUpdate = [this] { URLListModel->EndUpdate(); };
    e.ProcessMessages = [] { Application->ProcessMessages(); };
    // Stop during an extraction sets RunState back to 0.
    e.Stopped = [this] { return RunState == 0; };
    e.ErrorBox = ErrorBox;
    const TCheckSettings settings = CheckSettingsInForce();
    e.HttpsLinks = settings.HttpsLinks;
    e.BrowserHTML = settings.BrowserHTML;
    return e;
}

void TForm1::OpenButtonClick() {
    if (OpenDialog1.Execute(this)) OpenFiles({QFile::encodeName(OpenDialog1.FileName).toStdString()});
}

void TForm1::WMDropFiles(const std::vector<std::string>& Files) { OpenFiles(Files); }

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void TForm1::dropEvent(QDropEvent* event) {
    // Full local paths, however long.
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (files.empty()) return;
    event->acceptProposedAction();
    // As with the shell's drop message, the files are opened after the drag has ended, not
    // inside it: the extraction runs for a while and lets other events in.
    QTimer::singleShot(0, this, [this, files] { Guarded([&] { WMDropFiles(files); }); });
}

// The command socket's texts: a file to open from another start of the program, or only a
// request to come to the front. Commands that come while a modal window is open wait for it.
#include "main.h"

#include "Application.h"
#include "fxCommRX.h"

#include <QToolButton>
#include <QTreeView>

#include <string>
#include <string_view>

void TForm1::HandleWaitingCommands() {
    while (!FWaitingCommands.empty()) {
        // An extraction lets events in while it runs (an Open dialog's file, say): the command
        // waits for its end rather than being refused as busy.
        if (ModalOpen() || RunState == 1) {
            AfterModal(this, [this] { HandleWaitingCommands(); });
            return;
        }
        const std::string text = std::move(FWaitingCommands.front());
        FWaitingCommands.pop_front();
        Guarded([&] { fxCommRX1CommReceived(fxCommRX1, text); });
    }
}

void TForm1::fxCommRX1CommReceived(QObject*, const std::string& sMessage) {
    raise();
    activateWindow();
    if (sMessage == ActivateCommand) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (StopButton->isEnabled()) return;  // an extraction or a check run is under way
    const std::string_view fileCommand = FileCommand;
    if (sMessage.compare(0, fileCommand.size(), fileCommand) != 0) return;
    const std::vector<std::string> files{sMessage.substr(fileCommand.size())};
    // The sender goes on now; it does not wait for the extraction.
    ReplyMessage(0);
    OpenFiles(files);
    URLListView->viewport()->update();
}


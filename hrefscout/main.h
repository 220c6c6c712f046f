#pragma once
// The main window: the button bar with the progress display, the URL list and the status bar,
// and the check run that sends one HEAD request per row.
#include "Dialogs.h"
#include "ListView.h"
#include "StatusBar.h"

#include <QMainWindow>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QTimer;
class QToolButton;
class THttpCli;
class TfxCommRX;

// 0 idle, 1 links are being extracted, 2 check run.
extern uint8_t RunState;
// The path of the source file opened last (locale encoding).
extern std::string SourceFileName;

// The URL to request: without fragment, then without query.
std::string StripURL(const std::string& url);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, by their designer names.
    QWidget* ButtonPanel;
    QToolButton* StartButton;
    QToolButton* StopButton;
    QToolButton* OpenButton;
    QToolButton* AboutButton;
    QWidget* ListViewPanel;
    TStatusBar* StatusBar1;
    TListView* URLListView;
    QProgressBar* ProgressBar;
    QLabel* ProgressLabel;
    TOpenDialog OpenDialog1;
    QTimer* CheckTimer;
    std::vector<QPixmap> ImageList1;
    QToolButton* SaveButton;
    TSaveDialog SaveDialog1;
    QToolButton* ViewButton;
    QToolButton* ConfigButton;
    QMenu* PopupMenu1;
    QAction* copyURL;
    TfxCommRX* fxCommRX1;
    QAction* N1;
    QTimer* StopTimer;

    // Form state (read by tests and the other units).
    std::vector<THttpCli*> FClients;
    int FNextIndex = 0;
    int FSortDirection = 1;
    std::string FResultFileName;
    uint8_t FModified = 0;

    void UpdateButtons();
    void UpdateCaption();
    void FormCreate();
    void FormClose();

    // Opening sources: the Open button, files dropped on the window and the text command
    // "-file " from another process all end in OpenFiles, which takes exactly one path.
    void OpenFiles(const std::vector<std::string>& Files);
    void OpenButtonClick();
    void WMDropFiles(const std::vector<std::string>& Files);
    void fxCommRX1CommReceived(QObject* Sender, const std::string& sMessage);

    // Check run
    void StartButtonClick();
    void StopButtonClick();
    void CheckTimerTimer();
    void StopTimerTimer();
    void HttpRequestDone(THttpCli* sender);

    // Result output: Save writes the list in the type the save dialog selects; View shows the
    // result file in the browser, saving first when the results changed.
    void SaveButtonClick();
    void ViewButtonClick();

    void AboutButtonClick();
    void ConfigButtonClick();

    // settings hook: the check run reads these at each request.
    int URLsAtOnce() const;
    void ApplyProxySettings(THttpCli* client) const;

    void LoadWindowState();
    void SaveWindowState();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildButtons();
    void SetRunTitle();
    bool FClosed = false;
};

extern TForm1* Form1;

// The seven pictures of the image list: 0 not checked, 1 green, 2 yellow, 3 red, 4 empty
// (no change), 5 "up" (changed), 6 request in flight.
std::vector<QPixmap> MakeImageList();

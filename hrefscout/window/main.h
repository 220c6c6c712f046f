#pragma once
// The main window: the button bar with the progress display, the URL list and the status bar.
// It shows the rows (its list is a view of a model over them), drives the check run and shows
// its progress.
#include "CheckRun.h"
#include "ButtonPictures.h"
#include "CheckSettings.h"
#include "ListTools.h"
#include "RowPictures.h"
#include "Dialogs.h"
#include "StatusBar.h"
#include "UFindURLs.h"
#include "URLListFilter.h"
#include "URLListModel.h"
#include "URLRows.h"

#include <QMainWindow>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QTimer;
class QToolButton;
class TBookmarkSource;
class TfxCommRX;
class TLauncherEntry;
class TListExtras;
class TRunHistory;
class TWatch;

// The path of the source file opened last (locale encoding).
extern std::string SourceFileName;

// The text commands of the command socket: "-file " and a path opens that file; "-activate" only
// brings the window to the front (what a second start without a file asks for).
inline constexpr char FileCommand[] = "-file ";
inline constexpr char ActivateCommand[] = "-activate";

// The list's narrowest column widths before any are kept: title, result, size, date, URL. A
// first start widens them to what the columns typically hold.
inline constexpr int DefaultColumnWidths[TURLListModel::ColumnCount] = {120, 150, 65, 110, 400};

// An error box: the text, the error icon, an OK button.
void ErrorBox(const QString& text);

// The file name part of a path (locale encoding), as the window's title and notices show it.
QString FileNamePart(const std::string& path);

// The program's task-bar entry: the run's progress, besides the title, and while watching the
// count of what the last run found.
TLauncherEntry& RunProgressEntry();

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
    // The status bar's permanent part: what a load skipped, "n / N" during a run, the counts
    // after it.
    QLabel* RunSummaryLabel;
    QTreeView* URLListView;
    QProgressBar* ProgressBar;
    QLabel* ProgressLabel;
    TOpenDialog OpenDialog1;
    QTimer* CheckTimer;  // the check run's dispatch tick
    std::vector<QPixmap> ImageList1;
    QToolButton* SaveButton;
    TSaveDialog SaveDialog1;
    QToolButton* ViewButton;
    QToolButton* ConfigButton;
    QMenu* PopupMenu1;
    QAction* copyURL;
    TfxCommRX* fxCommRX1;
    QAction* PopupSeparator;
    // The history items, at the menu's end while pages are read by content: the selected row's
    // checks and the changes between its last two texts.
    QAction* HistorySeparator;
    QAction* historyItem;
    QAction* changesItem;
    QTimer* StopTimer;  // the check run's wait for aborted requests
    // The window's keys: Ctrl+O opens, Ctrl+S saves, F5 starts the check, Esc stops it, F1
    // shows the help page. Each works as its button does, and only while its button is enabled.
    QAction* OpenKey;
    QAction* SaveKey;
    QAction* StartKey;
    QAction* StopKey;
    QAction* HelpKey;
    // Watching (自動チェック), and what the [Check] ListExtras switch adds to the list.
    TWatch* Watch;
    TListExtras* ListExtras;
    // The Open button's profiles, the source's bookmark tree and the cleaned copy's Save type.
    TBookmarkSource* BookmarkSource;

    // The rows the list shows, in its order, the model the list shows them through, and the
    // check run over them.
    TURLRows Rows;
    TURLListModel* URLListModel = nullptr;
    TURLListFilter* URLListFilter;  // between the model and the list: hides rows, never moves them
    TCheckRun* Run;
    TRunHistory* RunHistory;  // keeps the runs that read pages by content

    // Form state (read by tests and the other units).
    // What the window is doing: 0 idle, 1 extracting links, 2 a check run. Stop during an
    // extraction sets it back to 0, which the readers' stop test sees.
    uint8_t RunState = 0;
    int FSortDirection = 1;
    std::string FResultFileName;
    uint8_t FModified = 0;
    // Whether the user chose FResultFileName in the save dialog (a name proposed for a source
    // opened is not chosen): while watching is on, each complete run is saved there.
    bool FResultFileChosen = false;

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
    // Commands that came while a modal window was open, handled in order once it has closed.
    std::deque<std::string> FWaitingCommands;
    void HandleWaitingCommands();

    // What the readers report while a source is read: the status line, the progress bar, the
    // list's batch update, the points where events run, Stop, and their error boxes.
    TReaderEvents ReaderEvents();
    // How a source is read: the https and browser switches of the dialog in force.
    TReadOptions ReadOptions();

    // Check run
    void StartButtonClick();
    // A run over some rows only (indexes into Rows), as Start runs over all of them: the same
    // engine and settings; progress counts these rows; the other rows keep their results.
    void StartCheck(std::vector<int> rows);
    void StopButtonClick();

    // Result output: Save writes the list in the type the save dialog selects; View shows the
    // result file in the browser, saving first when the results changed.
    void SaveButtonClick();
    void ViewButtonClick();
    // Writes the rows with the writer that the save dialog's filter index and the name's
    // extension call for (ResultFormatOfSave), then makes the file the result file:
    // FResultFileName := FileName, FModified := 0, title rebuilt.
    void SaveResults(const std::string& FileName);

    void URLListViewDblClick(QObject* Sender);
    // The list's keys: Enter opens the selected row as a double-click does, Ctrl+C copies the
    // selected rows' URLs. True when the key was the list's.
    bool URLListViewKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void AboutButtonClick();
    void ConfigButtonClick();
    // After the settings dialog: when a switch that changes how a source is read changed and a
    // source is open, offers to read it again.
    void OfferToReadAgain(const TCheckSettings& before);

    // List tools: sorting by a column, the pop-up menu that copies the URL and lists the lines
    // of the source file that mention the focused row's title, and the editor at such a line.
    void URLListViewColumnClick(QObject* Sender, int Column);
    void URLListViewCompare(QObject* Sender, const TURLstat* Item1, const TURLstat* Item2, int Data, int& Compare);
    // The records of the selected row and of the row with the focus, or null. The focused row
    // may have lost its selection.
    TURLstat* SelectedRecord() const;
    TURLstat* FocusedRecord() const;
    void copyURLClick(QObject* Sender);
    // The selected rows' URLs, one a line, in the order shown.
    QString SelectedURLs() const;
    void URLListViewMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void LineItemClick(QObject* Sender);
    // Builds the row menu for the focused row and shows it at a screen point (what a right or
    // middle button press and the keyboard's menu keys do).
    void PopupRowMenu(const QPoint& at);
    // The history items are enabled for a selected row.
    void UpdateHistoryItems();
    void historyItemClick(QObject* Sender);
    void changesItemClick(QObject* Sender);
    // test seam: when set, called with the screen point instead of popping PopupMenu1 up there.
    std::function<void(const QPoint&)> PopupMenu1Hook;

    void LoadWindowState();
    void SaveWindowState();
    // F1: the help page in the browser, the one the About box's Help button opens.
    void HelpKeyPress();
    // The tooltip a button shows: its hint and the window's key for it ("開く (Ctrl+O)").
    QString ShownToolTip(const QToolButton* Button) const;
    // The window's size, no larger than the free area of the screen it is on (frame included).
    QSize SizeOnScreen() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A new palette or style (a dark one, say) draws the buttons' pictures again to match it.
    void changeEvent(QEvent* event) override;
    // The list's keys (URLListViewKeyDown).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildButtons();
    // Draws each button's picture for the palette the buttons are shown with.
    void DrawButtonPictures();
    // Draws the list's row pictures for the list's background (ImageList1).
    void DrawRowPictures();
    struct TButtonPictureOf {
        QToolButton* Button;
        TButtonPicture Picture;
        bool TwoPictures;
    };
    std::vector<TButtonPictureOf> FButtonPictures;
    void BuildList();
    void BuildWindowKeys();
    void SetRunTitle();
    // The column and direction of the last sort, shown by the header's arrow; -1 before any.
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    void ShowSortIndicator();
    bool FClosed = false;
};

extern TForm1* Form1;

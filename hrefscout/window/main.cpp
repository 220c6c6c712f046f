// The main window: its layout and buttons, the run's progress and the result file's title;
// opening sources (the Open button, files dropped on the window, the command socket's texts);
// the row menu and the list's keys; sorting by a column; the window's keys; the window's place,
// size and column widths kept between runs.
#include "main.h"

#include "Application.h"
#include "BookmarkSource.h"
#include "ButtonPictures.h"
#include "CheckHistory.h"
#include "IniFile.h"
#include "LastColumnFill.h"
#include "LauncherEntry.h"
#include "ListExtras.h"
#include "ListSorting.h"
#include "ListTools.h"
#include "ProgressBar.h"
#include "ReadErrorBoxes.h"
#include "ResultFileName.h"
#include "RowPictures.h"
#include "RowTexts.h"
#include "RunHistory.h"
#include "RunSummary.h"
#include "TextCodec.h"
#include "UConfigForm.h"
#include "UHistoryForm.h"
#include "URLListView.h"
#include "ResultFormats.h"
#include "USaveList.h"
#include "UopenURL.h"
#include "Watch.h"
#include "WinExec.h"
#include "about.h"
#include "fxCommRX.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <string_view>

std::string SourceFileName;
TForm1* Form1 = nullptr;

void ErrorBox(const QString& text) { MessageDlg(text, TMsgDlgType::mtError, mbOK); }

QString FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return QString::fromLocal8Bit(slash == std::string::npos ? path : path.substr(slash + 1));
}

TLauncherEntry& RunProgressEntry() {
    static TLauncherEntry entry(QStringLiteral(HREFSCOUT_APP_ID));
    return entry;
}

namespace {

// The font of the list, the progress caption and the status bar: 12 pixels high.
QFont JapaneseFont() {
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    Form1 = this;
    setGeometry(248, 106, 510, 616);
    // The window's font; the list, the progress caption and the status bar use the Japanese one.
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPointSize(8);
    setFont(windowFont);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ButtonPanel = new QWidget(central);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setFixedHeight(97);
    layout->addWidget(ButtonPanel);
    BuildButtons();

    ListViewPanel = new QWidget(central);
    ListViewPanel->setObjectName(QStringLiteral("ListViewPanel"));
    auto* listLayout = new QVBoxLayout(ListViewPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    ListExtras = new TListExtras(*this, ListViewPanel);
    listLayout->addWidget(ListExtras->FilterBar);
    URLListView = new QTreeView(ListViewPanel);
    URLListView->setObjectName(QStringLiteral("URLListView"));
    URLListView->setFont(JapaneseFont());
    URLListView->setAccessibleName(tr("リンクの一覧"));
    URLListView->setAccessibleDescription(tr("ファイルから抜き出したリンクと、そのチェックの結果"));
    listLayout->addWidget(URLListView, 1);
    layout->addWidget(ListViewPanel, 1);
    setCentralWidget(central);
    BuildList();

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setFont(JapaneseFont());
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);
    RunSummaryLabel = new QLabel(StatusBar1);
    RunSummaryLabel->setObjectName(QStringLiteral("RunSummaryLabel"));
    RunSummaryLabel->setAccessibleName(tr("チェックの集計"));
    RunSummaryLabel->setAccessibleDescription(tr("読み込みで飛ばしたリンク、チェックの進み具合と結果の数"));
    StatusBar1->setAccessibleName(tr("ステータスバー"));
    StatusBar1->setAccessibleDescription(tr("いま行っていることと、チェックの集計"));
    StatusBar1->SimplePanel()->setAccessibleName(tr("状態"));
    StatusBar1->SimplePanel()->setAccessibleDescription(tr("いま行っていることと、その結果"));
    StatusBar1->addPermanentWidget(RunSummaryLabel);
    // The browser launcher says here when it started nothing (the browser would be this program).
    SetOpenURLNotice([bar = QPointer<TStatusBar>(StatusBar1)](const QString& text) {
        if (bar) bar->SetSimpleText(text);
    });

    // The settings in force are the controls of configForm, read at each request.
    Run = new TCheckRun(Rows, CheckSettingsInForce, this);
    CheckTimer = Run->CheckTimer;
    StopTimer = Run->StopTimer;
    RunHistory = new TRunHistory(
        *Run, [] { return CheckSettingsInForce().ContentChange ? TCheckHistory::DefaultPath() : std::string(); }, this);
    RunHistory->OnError = [this](const std::string& message) {
        const QString text = QString::fromLocal8Bit(message.data(), static_cast<qsizetype>(message.size()));
        // A watched run says it in the status bar at its end: a box would stop the watch until
        // someone closed it.
        if (Watch->TakeHistoryProblem(text)) return;
        MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
    };
    connect(Run, &TCheckRun::Progress, this, [this](int completed, int total) {
        ProgressBar->setValue(completed);
        RunSummaryLabel->setText(RunProgressText(completed, total));
        SetRunTitle();
    });
    connect(Run, &TCheckRun::Done, this, [this] {
        if (RunState == 2) RunState = 0;  // after Stop an extraction may already be under way
        StatusBar1->SetSimpleText(QStringLiteral("Done"));
        RunSummaryLabel->setText(RunCountsText(Rows));
        UpdateButtons();
        ProgressBar->setValue(0);
        // A run the watch timer started ends with the desktop's notification, not a beep.
        if (!Watch->WatchedRun()) Application->MessageBeep(MB_OK);
    });
    connect(Run, &TCheckRun::Aborted, this, [this] {
        StatusBar1->SetSimpleText(QStringLiteral("Aborted"));
        RunSummaryLabel->setText(RunCountsText(Rows));
        UpdateButtons();
    });
    // Made after the handlers above: it sees the run's end once the window has shown it.
    Watch = new TWatch(*this);
    BookmarkSource = new TBookmarkSource(*this);

    PopupMenu1 = new QMenu(this);
    copyURL = PopupMenu1->addAction(tr("このURLをコピー"));
    PopupSeparator = PopupMenu1->addSeparator();
    PopupSeparator->setText(QStringLiteral("-"));
    connect(copyURL, &QAction::triggered, this, [this] { Guarded([this] { copyURLClick(copyURL); }); });
    // Added to the menu as it opens (see URLListViewMouseDown).
    HistorySeparator = new QAction(PopupMenu1);
    HistorySeparator->setSeparator(true);
    historyItem = new QAction(tr("履歴..."), PopupMenu1);
    changesItem = new QAction(tr("変更点を見る..."), PopupMenu1);
    connect(historyItem, &QAction::triggered, this, [this] { Guarded([this] { historyItemClick(historyItem); }); });
    connect(changesItem, &QAction::triggered, this, [this] { Guarded([this] { changesItemClick(changesItem); }); });
    // A click below the rows clears the selection after the menu was built: they follow it.
    connect(URLListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateHistoryItems(); });
    ListExtras->Attach();

    OpenDialog1.Title = tr("ファイルからリンクを抜き出す");
    OpenDialog1.Filter = tr("HTML Documents|*.HTML; *.HTM|WWWCアイテムリスト形式|*.WLS|Markdown|*.md;*.markdown;*.mkd;*.mdx");
    OpenDialog1.FilterIndex = 1;
    OpenDialog1.Options = ofHideReadOnly | ofFileMustExist;

    SaveDialog1.Title = tr("結果をHTMLファイルとして保存");
    SaveDialog1.Filter = tr(
        "bookmark HTML形式|*.html;*.htm|WWWCアイテムリスト形式|*.WLS|Hrefscout HTML形式|*.html;*.htm|CSV形式|*.txt|"
        "ブックマーク（フォルダを保持）|*.html;*.htm");
    SaveDialog1.FilterIndex = 3;
    SaveDialog1.DefaultExt = QStringLiteral("HTML");
    SaveDialog1.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn;

    fxCommRX1 = new TfxCommRX(this);
    fxCommRX1->OnCommReceived = [this](QObject* sender, const std::string& text) {
        // Handled inside a modal window's loop, a command would change the list under it (a Save
        // being confirmed would write the new, unchecked list): any command waits, in order,
        // until the last modal window has closed.
        if (ModalOpen() || !FWaitingCommands.empty()) {
            FWaitingCommands.push_back(text);
            if (FWaitingCommands.size() == 1) AfterModal(this, [this] { HandleWaitingCommands(); });
            return;
        }
        Guarded([&] { fxCommRX1CommReceived(sender, text); });
    };

    BuildWindowKeys();
    FormCreate();
}

TForm1::~TForm1() {
    if (!FClosed) FormClose();
    // The model follows the rows: it goes before them, and the menu no longer follows its rows.
    if (URLListView->selectionModel()) {
        disconnect(URLListView->selectionModel(), nullptr, this, nullptr);
        disconnect(URLListView->selectionModel(), nullptr, ListExtras, nullptr);
    }
    delete URLListFilter;
    URLListFilter = nullptr;
    delete URLListModel;
    URLListModel = nullptr;
    if (Form1 == this) Form1 = nullptr;
}

// The list: a plain view of the model over the rows, in its default column widths.
void TForm1::BuildList() {
    URLListModel = new TURLListModel(Rows, this);
    URLListFilter = new TURLListFilter(URLListModel, this);
    SetUpURLListView(URLListView, URLListModel, URLListFilter);
    // The arrow shows the last sort; the rows themselves are sorted (URLListViewColumnClick).
    URLListView->header()->setSortIndicatorShown(true);
    ShowSortIndicator();
    URLListView->installEventFilter(this);
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) URLListView->setColumnWidth(i, DefaultColumnWidths[i]);
    DrawRowPictures();
    // The state image is drawn left of the icon: room for two pictures.
    URLListView->setIconSize(QSize(ImageList1[0].width() * 2, ImageList1[0].height()));

    connect(URLListView, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded([this] { URLListViewDblClick(URLListView); }); });
    connect(URLListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([this, column] { URLListViewColumnClick(URLListView, column); }); });
    OnMouseDown(URLListView, [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) {
        Guarded([&] { URLListViewMouseDown(URLListView, button, shift, at.x(), at.y()); });
    });
}

TURLstat* TForm1::SelectedRecord() const { return URLListModel->Record(SelectedRow(URLListView)); }

TURLstat* TForm1::FocusedRecord() const { return URLListModel->Record(FocusedRow(URLListView)); }

void TForm1::BuildButtons() {
    struct ButtonLayout {
        QToolButton** button;
        const char* name;
        int left;
        const char* caption;
        const char* hint;
        TButtonPicture picture;
        bool twoPictures;
    };
    const ButtonLayout layouts[] = {
        {&StartButton, "StartButton", 0, "Star&T", QT_TR_NOOP("チェック開始"), TButtonPicture::Start, false},
        {&StopButton, "StopButton", 48, "Sto&p", "", TButtonPicture::Stop, false},
        {&OpenButton, "OpenButton", 96, "&Open", QT_TR_NOOP("HTMLファイルからリンクを抜き出す"), TButtonPicture::Open, false},
        {&SaveButton, "SaveButton", 144, "&Save", QT_TR_NOOP("結果をHTMLファイルとして保存"), TButtonPicture::Save, true},
        {&ViewButton, "ViewButton", 192, "&View", QT_TR_NOOP("結果をブラウザーで見る"), TButtonPicture::View, true},
        {&ConfigButton, "ConfigButton", 240, "&Config", QT_TR_NOOP("いろいろ設定する"), TButtonPicture::Config, false},
        {&AboutButton, "AboutButton", 288, "&About", QT_TR_NOOP("Hrefscoutについて"), TButtonPicture::About, false},
    };
    for (const ButtonLayout& s : layouts) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setGeometry(s.left, 0, 49, 49);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        FButtonPictures.push_back({b, s.picture, s.twoPictures});
        b->setIconSize(QSize(24, 24));
        b->setText(QString::fromUtf8(s.caption));
        b->setToolTip(s.hint[0] ? tr(s.hint) : QString());
        *s.button = b;
    }
    StopButton->setEnabled(false);
    DrawButtonPictures();

    ProgressLabel = new QLabel(tr("進行状況"), ButtonPanel);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setFont(JapaneseFont());
    ProgressLabel->move(8, 56);
    ProgressLabel->adjustSize();
    ProgressBar = new TProgressBar(ButtonPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 72, 321, 9);
    ProgressBar->setTextVisible(false);
    ProgressBar->setAccessibleName(tr("進行状況"));
    ProgressBar->setAccessibleDescription(tr("チェックまたは読み込みの進み具合"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    auto on = [this](QToolButton* b, void (TForm1::*handler)()) {
        connect(b, &QToolButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(StartButton, &TForm1::StartButtonClick);
    on(StopButton, &TForm1::StopButtonClick);
    on(OpenButton, &TForm1::OpenButtonClick);
    on(AboutButton, &TForm1::AboutButtonClick);
    on(ConfigButton, &TForm1::ConfigButtonClick);
    on(SaveButton, &TForm1::SaveButtonClick);
    on(ViewButton, &TForm1::ViewButtonClick);
}

void TForm1::DrawButtonPictures() {
    for (const TButtonPictureOf& p : FButtonPictures)
        p.Button->setIcon(ButtonPicture(p.Picture, p.TwoPictures, palette()));
}

void TForm1::DrawRowPictures() {
    ImageList1 = MakeImageList(URLListView->palette().color(QPalette::Base));
    URLListModel->SetImages(ImageList1);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) DrawButtonPictures();
}

void TForm1::UpdateButtons() {
    const bool busy = RunState == 1 || RunState == 2;
    StartButton->setEnabled(!busy);
    OpenButton->setEnabled(!busy);
    SaveButton->setEnabled(!busy);
    ViewButton->setEnabled(!busy);
    ConfigButton->setEnabled(!busy);
    StopButton->setEnabled(busy);
    AboutButton->setEnabled(true);
    ListExtras->UpdateRecheckItems();
    if (RunState == 0) RunProgressEntry().Hide();  // the task bar's progress ends with the run
}

void TForm1::UpdateCaption() {
    if (!FResultFileName.empty()) {
        // "[*]" in a window title is Qt's modified-mark placeholder; a file name shows it as it is.
        QString title = FileNamePart(FResultFileName).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        if (FModified == 1) title += tr("(更新)");
        setWindowTitle(title + QStringLiteral(" - Hrefscout"));
    } else {
        Q_ASSERT(FModified != 1);
        setWindowTitle(QStringLiteral("Hrefscout"));
    }
    UpdateButtons();
}

void TForm1::FormCreate() {
    RunState = 0;
    setAcceptDrops(true);
    FResultFileName.clear();
    FModified = 0;
    UpdateCaption();
    FSortDirection = 1;
    LoadWindowState();
}

void TForm1::FormClose() {
    FClosed = true;
    Watch->WindowClosed();
    // Requests in flight are dropped with their clients, without completing their rows.
    Run->DropClients();
    SaveWindowState();
}

void TForm1::closeEvent(QCloseEvent* event) {
    Guarded([this] {
        if (!FClosed) FormClose();
    });
    event->accept();
}

void TForm1::SetRunTitle() {
    const int max = ProgressBar->maximum();
    const int percent = max > 0 ? ProgressBar->value() * 100 / max : 0;
    Application->SetTitle(QString::number(percent) + QStringLiteral("% ") + FileNamePart(SourceFileName));
    RunProgressEntry().SetProgress(max > 0 ? static_cast<double>(ProgressBar->value()) / max : 0.0);
}

void TForm1::StartButtonClick() {
    if (Rows.Count() == 0) {
        Application->MessageBeep(MB_OK);
        MessageDlg(tr("チェックするURLがありません"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    std::vector<int> all(static_cast<size_t>(Rows.Count()));
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    StartCheck(std::move(all));
}

void TForm1::StartCheck(std::vector<int> rows) {
    if (!Run->Clients().empty()) {
        Application->MessageBeep(MB_OK);
        return;
    }
    const int total = static_cast<int>(rows.size());
    FModified = 1;
    UpdateCaption();
    StatusBar1->SetSimpleText(tr("チェック中"));
    RunSummaryLabel->setText(RunProgressText(0, total));
    ProgressBar->setValue(0);
    ProgressBar->setMaximum(total);
    SetRunTitle();
    RunState = 2;
    Watch->RunStarting(rows);
    RunHistory->RunStarting();
    Run->Start(std::move(rows));
    UpdateButtons();
}

void TForm1::StopButtonClick() {
    if (RunState == 1)
        RunState = 0;  // the extraction ends after its current anchor
    else if (RunState == 2) {
        RunState = 0;
        Run->Stop();
    }
}

void TForm1::SaveButtonClick() {
    SaveDialog1.FileName = QFile::decodeName(QByteArray::fromStdString(FResultFileName));
    if (!SaveDialog1.Execute(this)) return;
    if (SaveDialog1.FilterIndex == BookmarkTreeFilterIndex && !BookmarkSource->AskSaveOptions()) return;
    // The new name stands even when the save below fails.
    FResultFileName = QFile::encodeName(SaveDialog1.FileName).toStdString();
    FResultFileChosen = true;
    SaveResults(FResultFileName);
    FModified = 0;
    UpdateCaption();
}

void TForm1::SaveResults(const std::string& FileName) {
    if (const auto format = ResultFormatOfSave(SaveDialog1.FilterIndex, FileName)) {
        TResultRows rows(Rows);
        rows.Bookmarks = BookmarkSource->Copy();
        TResultFile f(FileName);
        WriteResultFile(rows, f, *format);
    }
    FResultFileName = FileName;
    FModified = 0;
    UpdateCaption();
}

void TForm1::ViewButtonClick() {
    if (FResultFileName.empty()) return;
    if (FModified == 1) SaveButtonClick();
    if (FModified == 0) OpenURL(FResultFileName);
}

// A double-click opens the selected row's URL in the browser.
void TForm1::URLListViewDblClick(QObject*) { OpenSelectedRowURL(URLListView); }

void TForm1::AboutButtonClick() {
    if (AboutBox) ShowModal(AboutBox);
}

void TForm1::ConfigButtonClick() {
    if (!configForm) return;
    const TCheckSettings before = CheckSettingsInForce();
    ShowModal(configForm);
    ListExtras->ApplyListExtras();
    OfferToReadAgain(before);
    Watch->UpdateWatchTimer();  // a new interval, or watching switched on or off, counts at once
}

void TForm1::OfferToReadAgain(const TCheckSettings& before) {
    const TCheckSettings now = CheckSettingsInForce();
    if (now.HttpsLinks == before.HttpsLinks && now.BrowserHTML == before.BrowserHTML) return;
    if (SourceFileName.empty() || RunState != 0) return;
    QString text = tr("ファイルの読み方が変わりました。%1 を新しい読み方で読み直しますか？").arg(FileNamePart(SourceFileName));
    if (FModified == 1) text += tr("\n保存していないチェックの結果は失われます。");
    if (MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) OpenFiles({SourceFileName});
}

// Opening sources: the Open button, files dropped on the window and the command socket's
// "-file " all end in OpenFiles, which reads one file into the rows.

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
    BookmarkSource->Tree.reset();
    RunState = 1;
    UpdateButtons();
    SourceFileName = entry;
    ProgressBar->setValue(0);
    std::exception_ptr failure;
    TSkippedLinks skipped;
    RunSummaryLabel->clear();
    try {
        WithReadErrorBoxes([&] { skipped = FindURLs(entry, Rows, ReadOptions(), ReaderEvents()); }, ErrorBox);
    } catch (...) {
        failure = std::current_exception();
    }
    RunState = 0;
    UpdateButtons();
    ProgressBar->setMaximum(Rows.Count());
    FModified = 0;
    if (!failure) {
        TResultFileProposal proposal = ProposeResultFile(entry);
        // Nothing is ever written into a browser's profile: a profile's cleaned copy is proposed
        // in the home folder.
        if (ProfileKindOf(entry) != TProfileKind::None)
            proposal = {QFile::encodeName(QDir::homePath()).toStdString() + "/bookmarks__.html", BookmarkTreeFilterIndex};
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
    e.BookmarkTree = [this](std::unique_ptr<TBookmarkNode> tree) { BookmarkSource->Tree = std::move(tree); };
    return e;
}

TReadOptions TForm1::ReadOptions() {
    const TCheckSettings settings = CheckSettingsInForce();
    TReadOptions o;
    o.HttpsLinks = settings.HttpsLinks;
    o.BrowserHTML = settings.BrowserHTML;
    o.RootNames = TBookmarkSource::RootNames();
    return o;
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

// The command socket's texts: a file to open from another start of the program, or only a
// request to come to the front. Commands that come while a modal window is open wait for it.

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

// The window's keys: each does what its button does, through the button, so that a key works
// exactly when the button does; the buttons' tooltips name the keys.

namespace {

// Shows a button's tooltip with its key beside its hint.
class TKeyToolTip : public QObject {
public:
    TKeyToolTip(TForm1* form, QToolButton* button) : QObject(button), FForm(form), FButton(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FButton || event->type() != QEvent::ToolTip) return false;
        const QString text = FForm->ShownToolTip(FButton);
        if (text.isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, FButton);
        return true;
    }

private:
    TForm1* FForm;
    QToolButton* FButton;
};

// The key of a button's action, or an empty sequence.
QKeySequence KeyOf(const std::vector<std::pair<const QToolButton*, const QAction*>>& keys, const QToolButton* button) {
    for (const auto& [b, action] : keys)
        if (b == button) return action->shortcut();
    return {};
}

}  // namespace

void TForm1::BuildWindowKeys() {
    auto key = [this](QToolButton* button, const QKeySequence& sequence) {
        auto* action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [button] {
            if (button->isEnabled()) button->click();
        });
        new TKeyToolTip(this, button);
        return action;
    };
    OpenKey = key(OpenButton, QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveKey = key(SaveButton, QKeySequence(Qt::CTRL | Qt::Key_S));
    StartKey = key(StartButton, QKeySequence(Qt::Key_F5));
    StopKey = key(StopButton, QKeySequence(Qt::Key_Escape));

    HelpKey = new QAction(this);
    HelpKey->setShortcut(QKeySequence(Qt::Key_F1));
    HelpKey->setShortcutContext(Qt::WindowShortcut);
    addAction(HelpKey);
    connect(HelpKey, &QAction::triggered, this, [this] { Guarded([this] { HelpKeyPress(); }); });
}

void TForm1::HelpKeyPress() { OpenURL(HelpFileName()); }

QString TForm1::ShownToolTip(const QToolButton* Button) const {
    const std::vector<std::pair<const QToolButton*, const QAction*>> keys = {
        {OpenButton, OpenKey}, {SaveButton, SaveKey}, {StartButton, StartKey}, {StopButton, StopKey}};
    const QKeySequence sequence = KeyOf(keys, Button);
    // The Stop button has no hint of its own: its tooltip says what the key does.
    const QString hint = Button == StopButton && Button->toolTip().isEmpty() ? tr("チェックを中止") : Button->toolTip();
    if (sequence.isEmpty()) return hint;
    return hint + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// The window's place, size and column widths, kept in the settings file between runs.

void TForm1::LoadWindowState() {
    const TIniFile ini(SettingsFileName());
    const int left = ini.ReadInteger("WindowState", "Left", 50);
    const int top = ini.ReadInteger("WindowState", "Top", 50);
    resize(ini.ReadInteger("WindowState", "Width", 510), height());
    resize(width(), ini.ReadInteger("WindowState", "Height", 616));
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) {
        const int w = ini.ReadInteger("ColumnWidth", std::to_string(i), DefaultColumnWidths[i]);
        // -1 and -2 ask for a width that fits the column; anything below is no width at all and
        // gives the column its built-in one.
        if (w >= 0)
            URLListView->setColumnWidth(i, w);
        else if (w >= -2)
            URLListView->resizeColumnToContents(i);
        else
            URLListView->setColumnWidth(i, DefaultColumnWidths[i]);
    }
    for (int i = 0; i < 2; ++i) {
        const int w = ini.ReadInteger("ColumnWidth", std::to_string(TURLListModel::FolderColumn + i), ListExtras->ExtraColumnWidths[i]);
        if (w > 0) ListExtras->ExtraColumnWidths[i] = w;
    }
    // A stored place too near the right or bottom edge of the screen is not used, so that the
    // window never opens out of reach; there is no lower bound.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (left < screen.width() - 150) move(left, y());
    if (top < screen.height() - 150) move(x(), top);
}

QSize TForm1::SizeOnScreen() const {
    const QScreen* s = screen();
    if (!s) return size();
    const QRect area = s->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    return size().boundedTo(QSize(std::max(1, area.width() - frame.width()), std::max(1, area.height() - frame.height())));
}

// A stored size larger than the screen (from another screen, or one a long text once widened)
// opens the window no larger than the screen's free area.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ListExtras->ApplyListExtras();  // the settings are loaded by the time the window is first shown
    const QSize capped = SizeOnScreen();
    if (capped != size()) resize(capped);
}

void TForm1::SaveWindowState() {
    TIniFile ini(SettingsFileName());
    // A window on the screen never stores a size the screen cannot show.
    const QSize stored = isVisible() ? SizeOnScreen() : size();
    try {
        ini.WriteInteger("WindowState", "Left", x());
        ini.WriteInteger("WindowState", "Top", y());
        ini.WriteInteger("WindowState", "Width", stored.width());
        ini.WriteInteger("WindowState", "Height", stored.height());
        // The URL and title columns keep the widths set for them, without the room they take in a
        // wide window; the extra columns' widths are written while they are shown.
        const int count = ListExtras->ListExtrasOn() ? TURLListModel::AllColumnCount : TURLListModel::ColumnCount;
        for (int i = 0; i < count; ++i) ini.WriteInteger("ColumnWidth", std::to_string(i), ListExtras->KeptColumnWidth(i));
    } catch (const EIniFileError& e) {
        // The last step of closing: reported here, and the program still ends.
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
    }
}

// The row menu, which copies the URL, lists the lines of the source file that mention the
// focused row's title (each opens the editor at its line) and opens the row's check history;
// and the list's keys.

void TForm1::copyURLClick(QObject*) {
    // The focused row may have lost its selection (a click on the empty area below the rows
    // clears it): only rows that are selected are copied.
    const QString urls = SelectedURLs();
    if (urls.isEmpty()) return;
    QGuiApplication::clipboard()->setText(urls);
}

QString TForm1::SelectedURLs() const {
    QStringList urls;
    for (const int row : SelectedRows(URLListView))
        if (const TURLstat* record = URLListModel->Record(row)) urls << DecodeForDisplay(record->URL);
    return urls.join(QLatin1Char('\n'));
}

void TForm1::URLListViewMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button == Qt::LeftButton || Button == Qt::NoButton) return;
    PopupRowMenu(URLListView->viewport()->mapToGlobal(QPoint(X, Y)) + QPoint(32, 0));
}

void TForm1::PopupRowMenu(const QPoint& at) {
    const TURLstat* focused = FocusedRecord();
    if (!focused) return;
    for (QAction* kept : {HistorySeparator, historyItem, changesItem}) PopupMenu1->removeAction(kept);
    ListExtras->TakeFromRowMenu(PopupMenu1);
    const QList<QAction*> items = PopupMenu1->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
        PopupMenu1->removeAction(items[i]);
        items[i]->deleteLater();
    }
    // Read anew each time, so that the menu shows the file as it is now.
    std::string text;
    ReadSourceFile(SourceFileName, text, ErrorBox);
    const bool utf8 = IsValidUtf8(text);
    for (const std::string& caption : LineItemCaptions(text, focused->Title)) {
        auto* item = new QAction(utf8 ? QString::fromUtf8(caption) : DecodeCP932(caption), PopupMenu1);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { LineItemClick(item); }); });
        PopupMenu1->addAction(item);
    }
    // The history items, for the selected row, while pages are read by content (the runs are
    // kept in the history only then).
    if (CheckSettingsInForce().ContentChange) {
        UpdateHistoryItems();
        PopupMenu1->addAction(HistorySeparator);
        PopupMenu1->addAction(historyItem);
        PopupMenu1->addAction(changesItem);
    }
    ListExtras->AddToRowMenu(PopupMenu1);
    if (PopupMenu1Hook)
        PopupMenu1Hook(at);
    else
        PopupMenu1->popup(at);
}

void TForm1::UpdateHistoryItems() {
    const bool selected = SelectedRecord() != nullptr;
    historyItem->setEnabled(selected);
    changesItem->setEnabled(selected);
}

bool TForm1::URLListViewKeyDown(QObject*, int Key, Qt::KeyboardModifiers Shift) {
    const Qt::KeyboardModifiers mods = Shift & ~Qt::KeypadModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OpenSelectedRowURL(URLListView);
        return true;
    }
    // The desktop's copy keys: Ctrl+C, and Ctrl+Insert where that copies too.
    if (QKeySequence::keyBindings(QKeySequence::Copy).contains(QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(Key))))) {
        copyURLClick(URLListView);
        return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The list's own palette, which follows the window's once the window has its new one.
    if (watched == URLListView && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        URLListModel)
        DrawRowPictures();
    if (watched == URLListView) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            Guarded([&] { handled = URLListViewKeyDown(URLListView, key->key(), key->modifiers()); });
            if (handled) return true;
        } else if (event->type() == QEvent::ShortcutOverride) {
            // The list's keys come to the list, before any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->matches(QKeySequence::Copy)) {
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::historyItemClick(QObject*) {
    const TURLstat* record = SelectedRecord();
    if (!record) return;
    const std::string url = record->URL;  // the row may go while the window is open
    std::vector<THistoryCheck> checks;
    RunHistory->Read([&](const TCheckHistory* history) {
        if (history) checks = history->Checks(url);
    });
    THistoryForm form(this);
    form.SetChecks(url, checks);
    ShowModal(&form);
}

void TForm1::changesItemClick(QObject*) {
    const TURLstat* record = SelectedRecord();
    if (!record) return;
    const std::string url = record->URL;
    TCheckHistory::TTexts texts;
    RunHistory->Read([&](const TCheckHistory* history) {
        if (history) texts = history->Texts(url);
    });
    TChangesForm form(this);
    form.SetTexts(url, texts.Previous, texts.Last);
    ShowModal(&form);
}

void TForm1::LineItemClick(QObject* Sender) {
    const auto* item = qobject_cast<const QAction*>(Sender);
    if (!item || !configForm) return;
    const QString caption = item->text();
    const std::string line = caption.left(caption.indexOf(QLatin1Char(':'))).toStdString();
    const std::vector<std::string> argv =
        EditorArguments(QFile::encodeName(configForm->EditorName->text()).toStdString(),
                        QFile::encodeName(configForm->CommandLineOption->text()).toStdString(), line, SourceFileName);
    // An editor that cannot be started is not reported: nothing happens.
    if (!argv.empty()) SpawnProgram(argv);
}

// Sorting the list by a column (the order is ListSorting's): the rows themselves move, so that
// writers walk them in the order shown.

void TForm1::URLListViewColumnClick(QObject* Sender, int Column) {
    // The header turns its arrow at a click by itself: it shows the last sort, whatever happens.
    struct TArrowAfter {
        TForm1* Form;
        ~TArrowAfter() { Form->ShowSortIndicator(); }
    } arrow{this};
    // During a load or a run a client finds its row only by index: the rows must stay put.
    if (RunState == 1 || RunState == 2) return;
    // The rows move, and the list with them, so that writers walk them in the order shown.
    URLListModel->Sort([&](const TURLstat& a, const TURLstat& b) {
        int compare = 0;
        URLListViewCompare(Sender, &a, &b, Column, compare);
        return compare;
    });
    FSortColumn = Column;
    FSortOrder = FSortDirection > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    FSortDirection = -FSortDirection;
}

void TForm1::ShowSortIndicator() {
    // No arrow before the first sort (-1 shows none).
    URLListView->header()->setSortIndicator(FSortColumn, FSortOrder);
}

void TForm1::URLListViewCompare(QObject*, const TURLstat* Item1, const TURLstat* Item2, int Data, int& Compare) {
    Compare = CompareRowsByColumn(*Item1, *Item2, Data, FSortDirection);
}

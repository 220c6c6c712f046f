// The main window: its layout, its buttons, the run's progress and the result file's title.
#include "main.h"

#include "Application.h"
#include "ButtonPictures.h"
#include "CheckHistory.h"
#include "LauncherEntry.h"
#include "ListExtras.h"
#include "ListTools.h"
#include "ProgressBar.h"
#include "RowPictures.h"
#include "RowTexts.h"
#include "RunHistory.h"
#include "RunSummary.h"
#include "TextCodec.h"
#include "UConfigForm.h"
#include "USaveList.h"
#include "URLListView.h"
#include "UopenURL.h"
#include "Watch.h"
#include "about.h"
#include "fxCommRX.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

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
    OpenDialog1.Filter = tr("HTML Documents|*.HTML; *.HTM|WWWCアイテムリスト形式|*.WLS");
    OpenDialog1.FilterIndex = 1;
    OpenDialog1.Options = ofHideReadOnly | ofFileMustExist;

    SaveDialog1.Title = tr("結果をHTMLファイルとして保存");
    SaveDialog1.Filter = tr(
        "bookmark HTML形式|*.html;*.htm|WWWCアイテムリスト形式|*.WLS|Hrefscout HTML形式|*.html;*.htm|CSV形式|*.txt");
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
    ImageList1 = MakeImageList();
    URLListModel->SetImages(ImageList1);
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
    // The new name stands even when the save below fails.
    FResultFileName = QFile::encodeName(SaveDialog1.FileName).toStdString();
    FResultFileChosen = true;
    SaveResults(FResultFileName);
    FModified = 0;
    UpdateCaption();
}

void TForm1::SaveResults(const std::string& FileName) {
    if (const auto format = ResultFormatOfSave(SaveDialog1.FilterIndex, FileName)) ::SaveResults(Rows, FileName, *format);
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

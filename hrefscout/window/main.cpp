#include "main.h"

#include "Application.h"
#include "CharacterReferences.h"
#include "DateTime.h"
#include "IniFile.h"
#include "UConfigForm.h"
#include "ReadErrorBoxes.h"
#include "UFindURLs.h"
#include "USaveList.h"
#include "UopenURL.h"
#include "about.h"
#include "CompareString.h"
#include "MyStr.h"
#include "TextCodec.h"
#include "WinExec.h"
#include "readFileAll.h"
#include "RowTexts.h"
#include "UopenURL.h"
#include "fxCommRX.h"
#include "LauncherEntry.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include "ProgressBar.h"

#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

std::string SourceFileName;
TForm1* Form1 = nullptr;

void ErrorBox(const QString& text) { MessageDlg(text, TMsgDlgType::mtError, mbOK); }

namespace {

// The file name part of a path.
QString FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return QString::fromLocal8Bit(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The font of the list, the progress caption and the status bar: 12 pixels high.
QFont JapaneseFont() {
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    return font;
}

QPixmap Square(const QColor& fill, const QColor& border) {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRect(3, 1, 9, 9);
    return pm;
}

// Pictures of the buttons, drawn rather than shipped.
QIcon ButtonPicture(int kind, bool withDisabled = false) {
    auto draw = [kind](const QColor& ink) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 2));
        switch (kind) {
        case 0: {  // start: a play triangle
            QPainterPath path;
            path.moveTo(6, 3);
            path.lineTo(20, 12);
            path.lineTo(6, 21);
            path.closeSubpath();
            p.fillPath(path, ink);
            break;
        }
        case 1:  // stop: a square
            p.fillRect(5, 5, 14, 14, ink);
            break;
        case 2:  // open: a folder
            p.drawRect(3, 8, 18, 12);
            p.drawLine(3, 8, 6, 5);
            p.drawLine(6, 5, 11, 5);
            p.drawLine(11, 5, 13, 8);
            break;
        case 3:  // save: a disk
            p.drawRect(4, 4, 16, 16);
            p.fillRect(8, 4, 8, 6, ink);
            p.drawRect(7, 13, 10, 7);
            break;
        case 4:  // view: an eye
            p.drawEllipse(3, 7, 18, 10);
            p.setBrush(ink);
            p.drawEllipse(9, 9, 6, 6);
            break;
        case 5:  // config: a gear-like wheel
            p.drawEllipse(6, 6, 12, 12);
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(12, 12);
                p.rotate(45.0 * i);
                p.drawLine(0, -9, 0, -6);
                p.restore();
            }
            break;
        default:  // about: an "i"
            p.drawEllipse(3, 3, 18, 18);
            p.drawLine(12, 10, 12, 17);
            p.drawPoint(12, 7);
            break;
        }
        return pm;
    };
    QIcon icon;
    icon.addPixmap(draw(QColor(20, 60, 140)), QIcon::Normal);
    if (withDisabled) icon.addPixmap(draw(QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}
}  // namespace

std::vector<QPixmap> MakeImageList() {
    std::vector<QPixmap> images;
    images.push_back(Square(Qt::white, Qt::black));
    images.push_back(Square(QColor(0, 176, 0), QColor(0, 110, 0)));
    images.push_back(Square(QColor(240, 210, 0), QColor(150, 130, 0)));
    images.push_back(Square(QColor(220, 0, 0), QColor(130, 0, 0)));
    QPixmap empty(16, 12);
    empty.fill(Qt::transparent);
    images.push_back(empty);
    QPixmap up(16, 12);
    up.fill(Qt::transparent);
    {
        QPainter p(&up);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 150, 0));
        p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("up"));
    }
    images.push_back(up);
    QPixmap tx(16, 12);
    tx.fill(Qt::transparent);
    {
        QPainter p(&tx);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(110, 110, 110), 1.2));
        p.drawLine(8, 5, 8, 11);
        p.drawLine(5, 11, 11, 11);
        p.drawArc(QRectF(5, 2, 6, 6), 30 * 16, 120 * 16);
        p.drawArc(QRectF(3, 0, 10, 10), 30 * 16, 120 * 16);
        p.drawArc(QRectF(1, -2, 14, 14), 30 * 16, 120 * 16);
    }
    images.push_back(tx);
    return images;
}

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
    URLListView = new TListView(ListViewPanel);
    URLListView->setObjectName(QStringLiteral("URLListView"));
    URLListView->setFont(JapaneseFont());
    listLayout->addWidget(URLListView);
    layout->addWidget(ListViewPanel, 1);
    setCentralWidget(central);

    URLListView->SetColumns({
        // A title is HTML text of its source: shown as the text it stands for ("&amp;" as "&").
        {QString::fromUtf8("タイトル"), 120, Qt::AlignLeft,
         [](std::string_view bytes) { return DecodeCharacterReferences(DecodeForDisplay(bytes)); }},
        {QString::fromUtf8("結果"), 150, Qt::AlignLeft},
        {QString::fromUtf8("サイズ"), 65, Qt::AlignRight},
        {QString::fromUtf8("更新日時"), 110, Qt::AlignLeft},
        {QStringLiteral("URL"), 400, Qt::AlignLeft},
    });
    ImageList1 = MakeImageList();
    URLListView->SetImages(ImageList1);
    connect(URLListView, &TListView::DblClick, this, [this] { Guarded([this] { URLListViewDblClick(URLListView); }); });

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setFont(JapaneseFont());
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);

    Rows.SetListener({[this](const TURLstat& r) { RowAdded(r); },
                      [this](const TURLstat& r, TRowPart part) { RowChanged(r, part); },
                      [this] { URLListView->Clear(); }, [this] { RowsReordered(); }});
    // The settings in force are the controls of configForm, read at each request.
    Run = new TCheckRun(Rows, CheckSettingsInForce, this);
    CheckTimer = Run->CheckTimer;
    StopTimer = Run->StopTimer;
    connect(Run, &TCheckRun::Progress, this, [this](int completed, int) {
        ProgressBar->setValue(completed);
        SetRunTitle();
    });
    connect(Run, &TCheckRun::Done, this, [this] {
        if (RunState == 2) RunState = 0;  // after Stop an extraction may already be under way
        StatusBar1->SetSimpleText(QStringLiteral("Done"));
        UpdateButtons();
        ProgressBar->setValue(0);
        Application->MessageBeep(MB_OK);
    });
    connect(Run, &TCheckRun::Aborted, this, [this] {
        StatusBar1->SetSimpleText(QStringLiteral("Aborted"));
        UpdateButtons();
    });

    PopupMenu1 = new QMenu(this);
    copyURL = PopupMenu1->addAction(QString::fromUtf8("このURLをコピー"));
    N1 = PopupMenu1->addSeparator();
    N1->setText(QStringLiteral("-"));
    connect(copyURL, &QAction::triggered, this, [this] { Guarded([this] { copyURLClick(copyURL); }); });
    connect(URLListView, &TListView::ColumnClick, this,
            [this](int column) { Guarded([this, column] { URLListViewColumnClick(URLListView, column); }); });
    connect(URLListView, &TListView::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                Guarded([&] { URLListViewMouseDown(URLListView, button, shift, x, y); });
            });

    OpenDialog1.Title = QString::fromUtf8("ファイルからリンクを抜き出す");
    OpenDialog1.Filter = QString::fromUtf8("HTML Documents|*.HTML; *.HTM|WWWCアイテムリスト形式|*.WLS");
    OpenDialog1.FilterIndex = 1;
    OpenDialog1.Options = ofHideReadOnly | ofFileMustExist;

    SaveDialog1.Title = QString::fromUtf8("結果をHTMLファイルとして保存");
    SaveDialog1.Filter = QString::fromUtf8(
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

    FormCreate();
}

TForm1::~TForm1() {
    if (!FClosed) FormClose();
    if (Form1 == this) Form1 = nullptr;
}

// A new record is empty and not checked, as a new row of the list is.
void TForm1::RowAdded(const TURLstat& record) {
    TListItem* item = URLListView->Add();
    for (int i = 0; i < 4; ++i) item->AddSubItem(std::string());
    item->SetData(const_cast<TURLstat*>(&record));
}

void TForm1::RowChanged(const TURLstat& record, TRowPart part) {
    TListItem* item = URLListView->Item(record.Index());
    switch (part) {
    case TRowPart::Title: item->SetCaption(record.Title); break;
    case TRowPart::Result:
        item->SetSubItem(0, ResultTextOf(record));
        item->SetImageIndex(ResultIconIndex(record.Result));
        break;
    case TRowPart::Size: item->SetSubItem(1, SizeTextOf(record)); break;
    case TRowPart::Date: item->SetSubItem(2, DateTextOf(record)); break;
    case TRowPart::URL: item->SetSubItem(3, record.URL); break;
    case TRowPart::Mark: item->SetStateIndex(MarkIconIndex(record.Mark)); break;
    }
}

void TForm1::RowsReordered() {
    URLListView->CustomSort([](TListItem* a, TListItem* b) { return RecordOf(a)->Index() - RecordOf(b)->Index(); });
}

void TForm1::BuildButtons() {
    struct ButtonLayout {
        QToolButton** button;
        const char* name;
        int left;
        const char* caption;
        const char* hint;
        int picture;
        bool twoPictures;
    };
    const ButtonLayout layouts[] = {
        {&StartButton, "StartButton", 0, "Star&T", "チェック開始", 0, false},
        {&StopButton, "StopButton", 48, "Sto&p", "", 1, false},
        {&OpenButton, "OpenButton", 96, "&Open", "HTMLファイルからリンクを抜き出す", 2, false},
        {&SaveButton, "SaveButton", 144, "&Save", "結果をHTMLファイルとして保存", 3, true},
        {&ViewButton, "ViewButton", 192, "&View", "結果をブラウザーで見る", 4, true},
        {&ConfigButton, "ConfigButton", 240, "&Config", "いろいろ設定する", 5, false},
        {&AboutButton, "AboutButton", 288, "&About", "Hrefscoutについて", 6, false},
    };
    for (const ButtonLayout& s : layouts) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setGeometry(s.left, 0, 49, 49);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(ButtonPicture(s.picture, s.twoPictures));
        b->setIconSize(QSize(24, 24));
        b->setText(QString::fromUtf8(s.caption));
        b->setToolTip(QString::fromUtf8(s.hint));
        *s.button = b;
    }
    StopButton->setEnabled(false);

    ProgressLabel = new QLabel(QString::fromUtf8("進行状況"), ButtonPanel);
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

// The run's progress on the program's task-bar entry, besides the title.
static TLauncherEntry& RunProgressEntry() {
    static TLauncherEntry entry(QStringLiteral(HREFSCOUT_APP_ID));
    return entry;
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
    if (RunState == 0) RunProgressEntry().Hide();  // the task bar's progress ends with the run
}

void TForm1::UpdateCaption() {
    if (!FResultFileName.empty()) {
        // "[*]" in a window title is Qt's modified-mark placeholder; a file name shows it as it is.
        QString title = FileNamePart(FResultFileName).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        if (FModified == 1) title += QString::fromUtf8("(更新)");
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
        MessageDlg(QString::fromUtf8("チェックするURLがありません"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (!Run->Clients().empty()) {
        Application->MessageBeep(MB_OK);
        return;
    }
    FModified = 1;
    UpdateCaption();
    StatusBar1->SetSimpleText(QString::fromUtf8("チェック中"));
    ProgressBar->setValue(0);
    ProgressBar->setMaximum(Rows.Count());
    SetRunTitle();
    RunState = 2;
    Run->Start();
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
    SaveResults(FResultFileName);
    FModified = 0;
    UpdateCaption();
}

void TForm1::SaveResults(const std::string& FileName) {
    ::SaveResults(Rows, FileName, SaveDialog1.FilterIndex);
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
    if (configForm) ShowModal(configForm);
}

namespace {
const int DefaultColumnWidths[5] = {120, 150, 65, 110, 400};
}

void TForm1::LoadWindowState() {
    const TIniFile ini(SettingsFileName());
    const int left = ini.ReadInteger("WindowState", "Left", 50);
    const int top = ini.ReadInteger("WindowState", "Top", 50);
    resize(ini.ReadInteger("WindowState", "Width", 510), height());
    resize(width(), ini.ReadInteger("WindowState", "Height", 616));
    for (int i = 0; i < 5; ++i) {
        const int w = ini.ReadInteger("ColumnWidth", std::to_string(i), DefaultColumnWidths[i]);
        // -1 and -2 ask for a width that fits the column; anything below is no width at all and
        // gives the column its built-in one.
        if (w >= 0)
            URLListView->SetColumnWidth(i, w);
        else if (w >= -2)
            URLListView->resizeColumnToContents(i);
        else
            URLListView->SetColumnWidth(i, DefaultColumnWidths[i]);
    }
    // A stored place too near the right or bottom edge of the screen is not used, so that the
    // window never opens out of reach; there is no lower bound.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (left < screen.width() - 150) move(left, y());
    if (top < screen.height() - 150) move(x(), top);
}

void TForm1::SaveWindowState() {
    TIniFile ini(SettingsFileName());
    try {
        ini.WriteInteger("WindowState", "Left", x());
        ini.WriteInteger("WindowState", "Top", y());
        ini.WriteInteger("WindowState", "Width", width());
        ini.WriteInteger("WindowState", "Height", height());
        for (int i = 0; i < URLListView->header()->count(); ++i)
            ini.WriteInteger("ColumnWidth", std::to_string(i), URLListView->ColumnWidth(i));
    } catch (const EIniFileError& e) {
        // The last step of closing: reported here, and the program still ends.
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening sources

void TForm1::OpenFiles(const std::vector<std::string>& Files) {
    if (RunState != 0) {
        Application->MessageBeep(MB_OK);
        return;
    }
    if (Files.size() != 1) {
        MessageDlg(QString::fromUtf8("ファイルは一度に１つしかオープンできません"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    const std::string entry = Files[0];
    URLListView->BeginUpdate();
    Rows.Clear();
    RunState = 1;
    UpdateButtons();
    SourceFileName = entry;
    ProgressBar->setValue(0);
    std::exception_ptr failure;
    try {
        WithReadErrorBoxes([&] { FindURLs(entry, Rows, ReaderEvents()); }, ErrorBox);
    } catch (...) {
        failure = std::current_exception();
    }
    RunState = 0;
    UpdateButtons();
    ProgressBar->setMaximum(Rows.Count());
    FModified = 0;
    if (!failure) {
        // "__" goes before the first '.' of the file name: a dot in a folder name (hidden
        // folders, dotted user names) would point the result into a folder that does not exist.
        const size_t folderEnd = entry.rfind('/');
        const size_t dot = entry.find('.', folderEnd == std::string::npos ? 0 : folderEnd + 1);
        FResultFileName = dot == std::string::npos ? entry + "__" : entry.substr(0, dot) + "__" + entry.substr(dot);
        SaveDialog1.FileName = QFile::decodeName(QByteArray::fromStdString(FResultFileName));
        SaveDialog1.FilterIndex = 3;
        const size_t slash = FResultFileName.find_last_of('/');
        const size_t extDot = FResultFileName.find_last_of('.');
        if (extDot != std::string::npos && (slash == std::string::npos || extDot > slash)) {
            std::string ext = FResultFileName.substr(extDot);
            for (char& c : ext)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (ext == ".WLS") SaveDialog1.FilterIndex = 2;
        }
    }
    URLListView->EndUpdate();
    if (failure) std::rethrow_exception(failure);
    UpdateCaption();
}

TReaderEvents TForm1::ReaderEvents() {
    TReaderEvents e;
    e.Status = [this](const QString& text) { StatusBar1->SetSimpleText(text); };
    e.ProgressMax = [this](int n) { ProgressBar->setMaximum(n); };
    e.Progress = [this](int n) { ProgressBar->setValue(n); };
    e.BeginUpdate = [this] { URLListView->BeginUpdate(); };
    e.EndUpdate = [this] { URLListView->EndUpdate(); };
    e.ProcessMessages = [] { Application->ProcessMessages(); };
    // Stop during an extraction sets RunState back to 0.
    e.Stopped = [this] { return RunState == 0; };
    e.ErrorBox = ErrorBox;
    e.HttpsLinks = CheckSettingsInForce().HttpsLinks;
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

// ---------------------------------------------------------------------------------------------
// List tools: sorting, the pop-up menu and the editor

namespace {

template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Negative, zero or positive by the user's locale, letter case ignored.
int CompareTexts(const std::string& a, const std::string& b) {
    return CompareString(NORM_IGNORECASE, a, b) - CSTR_EQUAL;
}

// Byte by byte as unsigned values, only a to z folded to upper case; a text that is the start
// of the other comes first.
int CompareURLs(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return x < y ? -1 : 1;
    }
    return ThreeWay(a.size(), b.size());
}

bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

void TForm1::URLListViewColumnClick(QObject* Sender, int Column) {
    // During a load or a run a client finds its row only by index: the rows must stay put.
    if (RunState == 1 || RunState == 2) return;
    // The rows move, and the list with them, so that writers walk them in the order shown.
    // Indexes change only once the sort is over and the list has not moved yet: during the sort
    // each record's row is the one at its index.
    Rows.Sort([&](const TURLstat& a, const TURLstat& b) {
        int compare = 0;
        URLListViewCompare(Sender, URLListView->Item(a.Index()), URLListView->Item(b.Index()), Column, compare);
        return compare;
    });
    FSortDirection = -FSortDirection;
}

void TForm1::URLListViewCompare(QObject*, TListItem* Item1, TListItem* Item2, int Data, int& Compare) {
    const TURLstat* r1 = RecordOf(Item1);
    const TURLstat* r2 = RecordOf(Item2);
    switch (Data) {
    case 0:
        Compare = CompareTexts(r1->Title, r2->Title) * FSortDirection;
        break;
    case 1:
        Compare = (Item1->ImageIndex() - Item2->ImageIndex()) * FSortDirection;
        // Rows of one icon are always in ascending order of their status texts.
        if (Compare == 0) Compare = CompareTexts(r1->StatusText, r2->StatusText);
        break;
    case 2:
        Compare = ThreeWay(r1->Size, r2->Size) * FSortDirection;
        break;
    case 3:
        Compare = ThreeWay(r1->LastModified, r2->LastModified) * FSortDirection;
        break;
    case 4:
        Compare = CompareURLs(r1->URL, r2->URL) * FSortDirection;
        break;
    default:
        Compare = 0;
        break;
    }
}

void TForm1::copyURLClick(QObject*) {
    // The focused row may have lost its selection (a click on the empty area below the rows
    // clears it): only a row that is selected is copied.
    TListItem* item = URLListView->Selected();
    if (!item) return;
    QGuiApplication::clipboard()->setText(DecodeForDisplay(RecordOf(item)->URL));
}

std::vector<std::string> LineItemCaptions(const std::string& Text, const std::string& SearchText) {
    std::vector<std::string> captions;
    if (SearchText.empty()) return captions;
    // An occurrence begins only where a character begins. Characters are those the text is
    // shown as: UTF-8 when the whole text is valid UTF-8, otherwise Shift_JIS, where a lead
    // byte and the byte after it are one character.
    const bool utf8 = IsValidUtf8(Text);
    const size_t n = Text.size();
    const size_t m = SearchText.size();
    size_t pos = 0;
    size_t counted = 0;  // carriage returns are counted up to here (exclusive)
    int line = 1;
    while (pos < n && n - pos >= m) {
        if (Text.compare(pos, m, SearchText) == 0) {
            for (; counted <= pos; ++counted)
                if (Text[counted] == '\r') ++line;
            captions.push_back(std::to_string(line) + ": " + Text.substr(pos, m + 10));
            pos += m;
            continue;
        }
        if (utf8) {
            ++pos;
            while (pos < n && (static_cast<unsigned char>(Text[pos]) & 0xC0) == 0x80) ++pos;
        } else {
            pos += IsSjisLeadByte(static_cast<unsigned char>(Text[pos])) ? 2 : 1;
        }
    }
    return captions;
}

void TForm1::URLListViewMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button == Qt::LeftButton || Button == Qt::NoButton) return;
    TListItem* focused = URLListView->ItemFocused();
    if (!focused) return;
    const QList<QAction*> items = PopupMenu1->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
        PopupMenu1->removeAction(items[i]);
        items[i]->deleteLater();
    }
    // Read anew each time, so that the menu shows the file as it is now.
    std::string text;
    ReadSourceFile(SourceFileName, text, ErrorBox);
    const bool utf8 = IsValidUtf8(text);
    for (const std::string& caption : LineItemCaptions(text, focused->Caption())) {
        auto* item = new QAction(utf8 ? QString::fromUtf8(caption) : DecodeCP932(caption), PopupMenu1);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { LineItemClick(item); }); });
        PopupMenu1->addAction(item);
    }
    const QPoint at = URLListView->viewport()->mapToGlobal(QPoint(X, Y)) + QPoint(32, 0);
    if (PopupMenu1Hook)
        PopupMenu1Hook(at);
    else
        PopupMenu1->popup(at);
}

std::vector<std::string> EditorArguments(const std::string& EditorName, const std::string& Option,
                                         const std::string& LineNumber, const std::string& FileName) {
    std::vector<std::string> argv;
    // A path typed in double quotes, as on a command line, names the program inside them (the
    // settings file drops such quotes too, so the editor works the same before and after a
    // restart).
    std::string program = EditorName;
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    if (program.empty()) return argv;
    argv.push_back(program);
    // The option is split first and the numbers and names go into its arguments afterwards, so
    // a path with blanks or quotes stays one argument; one that begins with "-" is given as
    // "./-..." so that the editor never takes it for an option.
    const std::string path = NotAnOption(FileName);
    for (const std::string& arg : SplitCommandLine(Option)) {
        std::string withLine;
        ReplaceAll(arg, "%N", LineNumber, withLine);
        std::string withFile;
        ReplaceAll(withLine, "%F", path, withFile);
        argv.push_back(withFile);
    }
    return argv;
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

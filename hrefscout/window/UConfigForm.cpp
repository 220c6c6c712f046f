/*
 * Builds the settings dialog in code and moves values between its widgets and the settings file.
 * LoadSettings fills the widgets at construction, when the form is shown and on Cancel; OK gathers
 * them through ShownSettings and PasswordToStore and writes them. The widgets also serve as the
 * settings in force, since UseDDESetting and CheckSettingsInForce read them through the global
 * configForm, so edits count before they are saved and Cancel has to load the file again.
 */
#include "UConfigForm.h"

#include "Application.h"
#include "CheckSettings.h"
#include "DataProtection.h"
#include "IniFile.h"
#include "SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QValidator>

#include <optional>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Null means there is no form, and its readers then fall back: UseDDESetting to true,
// CheckSettingsInForce to a default TCheckSettings.
TconfigForm* configForm = nullptr;

namespace {

// Texts of the settings file and of edit boxes are in the locale's encoding, UTF-8.
QString FromLocal(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToLocal(const QString& s) { return s.toUtf8().toStdString(); }

// The pages have no layouts, so the label is sized to its text here; a longer translation grows to
// the right from the given left edge.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->move(left, top);
    return label;
}

// A single-line edit box keeps only the first line of what is pasted, dropped or typed in at
// once, as single-line boxes do on every desktop: a line break would otherwise reach the
// settings file and the proxy's request as part of a value. The rest of the box's text stays;
// only the inserted part after its first line break is dropped.
class TSingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Repairs the text instead of refusing it, so the answer is Acceptable in every case. Pasting
    // "x\r\ny" between the letters of "ab" gives "ax\r\nyb" with the cursor at 5: the break is at
    // 2, the tail is "b", and the box ends up with "axb" and the cursor at 2, just after the kept
    // part.
    State validate(QString& input, int& pos) const override {
        const qsizetype brk = FirstBreak(input);
        if (brk < 0) return Acceptable;
        // What was inserted ends at the cursor; the text after it was there before.
        QString tail = pos > brk ? input.mid(pos) : QString();
        // The tail can hold a break of its own and is cut there too, so the result has none. With
        // the cursor at or before the first break the tail is empty, and everything from that
        // break on is dropped.
        const qsizetype tailBrk = FirstBreak(tail);
        if (tailBrk >= 0) tail.truncate(tailBrk);
        input = input.left(brk) + tail;
        pos = static_cast<int>(brk);
        return Acceptable;
    }

private:
    // Gives the index of the first CR or LF, or -1 for none; a CR LF pair is found at its CR.
    static qsizetype FirstBreak(const QString& s) {
        for (qsizetype i = 0; i < s.size(); ++i)
            if (s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('\n')) return i;
        return -1;
    }
};

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, 21);
    // The edit is the validator's parent, so the two are deleted together.
    edit->setValidator(new TSingleLineValidator(edit));
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, top, width, 17);
    return box;
}

TSpinEdit* MakeSpinEdit(QWidget* parent, const char* name, int minValue, int maxValue, int value, int left, int top) {
    auto* spin = new TSpinEdit(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->SetRange(minValue, maxValue);
    // Two characters suit ranges up to 99. A caller with a larger range must raise the length
    // afterwards, as BuildCheckSheet does for the minutes of the automatic check.
    spin->SetMaxLength(2);
    spin->SetValue(value);
    spin->setGeometry(left, top, 49, 21);
    return spin;
}

// An edit box's background: the system colour for a window (enabled) or a button face.
void SetEditColor(QWidget* edit, QPalette::ColorRole systemColor) {
    // The colour comes from the application's palette and not from the edit's own, which earlier
    // calls have already altered. It is set for all three groups because a disabled edit paints
    // from the Disabled group.
    const QColor color = QApplication::palette().color(QPalette::Active, systemColor);
    QPalette p = edit->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, color);
    edit->setPalette(p);
}

// Keeps the enabled state and the background in step; calling setEnabled directly on one of these
// edits would leave the old colour behind.
void EnableEdit(QWidget* edit, bool enabled) {
    edit->setEnabled(enabled);
    SetEditColor(edit, enabled ? QPalette::Base : QPalette::Button);
}

}  // namespace


QString SettingsWriteErrorText(const std::string& fileName) {
    return QCoreApplication::translate("TconfigForm", "%1 に書き込めません").arg(FromLocal(fileName));
}

// Reads the check box itself, so a tick changed in the open dialog counts before OK is pressed.
bool UseDDESetting() { return configForm ? configForm->UseDDECheckBox->isChecked() : true; }

TconfigForm::TconfigForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("configForm"));
    setWindowTitle(tr("Hrefscout 設定"));
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(455, 361);  // a fixed dialog border: no resizing

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(8, 8, 441, 305);
    BuildProxySheet();
    BuildEtcSheet();
    BuildOtherSheet();
    BuildCheckSheet();
    PageControl->setCurrentIndex(0);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(151, 324, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(239, 324, 75, 25);

    // Programs here carry no ".exe"; the second entry lets the browse pick any editor.
    OpenDialog1.Filter = tr("EXEファイル(*.exe)|*.exe|すべてのファイル(*)|*");

    // The tab order: the pages, within the proxy boxes check box, server, port, no-cache, then
    // user name, password, authorization; then the buttons.
    QWidget* order[] = {PageControl,          UseProxyCheckBox,     ServerNameEdit,
                        PortEdit,             NoCacheCheckBox,      UsernameEdit,
                        PasswordEdit,         AuthorizationCheckBox, EditorName,
                        browseButton,         CommandLineOption,    UseDDECheckBox,
                        URLsAtOnce,           HttpsLinksCheckBox,   KeepQueryCheckBox,
                        GetWhenHeadRefusedCheckBox, RetryAfterCheckBox, PerHostLimitSpinEdit,
                        FastDispatchCheckBox, KeepAliveCheckBox,    BrowserHTMLCheckBox,
                        ContentChangeCheckBox, AutoCheckCheckBox, AutoCheckSpinEdit, ListExtrasCheckBox, OKBtn,
                        CancelBtn};
    // Each call puts one widget right after the one before it, so a new widget needs just its
    // place in the array. The pages must already be built and added to PageControl, because
    // setTabOrder works on widgets that exist and share a window.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // toggled also fires when LoadSettings changes a box, so the dependent fields follow loaded
    // values as well as clicks.
    connect(UseProxyCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(UseProxyCheckBox); }); });
    connect(AuthorizationCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(AuthorizationCheckBox); }); });
    connect(AutoCheckCheckBox, &QCheckBox::toggled, this, [this] { AutoCheckEnableDisable(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { Guarded([this] { browseButtonClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Guarded([this] { CancelBtnClick(); }); });

    // A box that loads with the state it already has emits no toggled signal, so the dependent
    // fields get their first state from these direct calls. FormCreate comes last because its load
    // writes into widgets of every page.
    ProxyEnableDisable(nullptr);
    AutoCheckEnableDisable();
    FormCreate();
}

TconfigForm::~TconfigForm() {
    // The global is cleared only when it points to this form, so destroying a second form does not
    // disconnect the readers from the first.
    if (configForm == this) configForm = nullptr;
}

void TconfigForm::BuildProxySheet() {
    // Made without a parent: addTab hands the page to PageControl, which then owns it. The
    // positions of the boxes inside count from their group box, not from the page.
    ProxySheet = new QWidget;
    ProxySheet->setObjectName(QStringLiteral("ProxySheet"));
    PageControl->addTab(ProxySheet, QStringLiteral("Proxy"));

    ProxyGroupBox = new QGroupBox(tr("Proxyの設定"), ProxySheet);
    ProxyGroupBox->setObjectName(QStringLiteral("ProxyGroupBox"));
    ProxyGroupBox->setGeometry(8, 8, 417, 129);
    UseProxyCheckBox = MakeCheckBox(ProxyGroupBox, "UseProxyCheckBox", tr("Proxyを使う"), 16, 24, 97);
    ServerNameLabel = MakeLabel(ProxyGroupBox, tr("サーバー名 :"), 16, 48);
    ServerNameEdit = MakeEdit(ProxyGroupBox, "ServerNameEdit", 16, 64, 289);
    PortLabel = MakeLabel(ProxyGroupBox, tr("ポート :"), 320, 48);
    PortEdit = MakeEdit(ProxyGroupBox, "PortEdit", 320, 64, 81);
    NoCacheCheckBox = MakeCheckBox(ProxyGroupBox, "NoCacheCheckBox", tr("Proxyのキャッシュを使わない"), 16, 96, 177);

    AuthGroupBox = new QGroupBox(tr("ユーザー認証"), ProxySheet);
    AuthGroupBox->setObjectName(QStringLiteral("AuthGroupBox"));
    AuthGroupBox->setGeometry(8, 152, 417, 113);
    AuthorizationCheckBox =
        MakeCheckBox(AuthGroupBox, "AuthorizationCheckBox", tr("Proxyサーバーにユーザー認証が必要"), 16, 16, 281);
    UserNameLabel = MakeLabel(AuthGroupBox, tr("ユーザー名 :"), 16, 40);
    UsernameEdit = MakeEdit(AuthGroupBox, "UsernameEdit", 96, 37, 145);
    PasswordLabel = MakeLabel(AuthGroupBox, tr("パスワード :"), 16, 64);
    PasswordEdit = MakeEdit(AuthGroupBox, "PasswordEdit", 96, 61, 145);
    PasswordEdit->setEchoMode(QLineEdit::Password);  // masked; copying out is refused as well
}

void TconfigForm::BuildEtcSheet() {
    EtcSheet = new QWidget;
    EtcSheet->setObjectName(QStringLiteral("EtcSheet"));
    PageControl->addTab(EtcSheet, tr("外部アプリケーション"));

    EditorNameLabel = MakeLabel(EtcSheet, tr("使用するエディタ"), 8, 16);
    EditorName = MakeEdit(EtcSheet, "EditorName", 8, 32, 321);
    browseButton = new QPushButton(QStringLiteral("browse..."), EtcSheet);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseButton->setIconSize(QSize(12, 12));  // leaves the caption its room in the designed width
    browseButton->setGeometry(344, 32, 75, 25);
    CommandLineLabel = MakeLabel(EtcSheet, tr("コマンドラインオプション"), 8, 64);
    CommandLineOption = MakeEdit(EtcSheet, "CommandLineOption", 8, 80, 321);
    // Just a starting text: the load at the end of the constructor replaces it with the stored
    // option.
    CommandLineOption->setText(QStringLiteral("%F"));

    PlaceholderPanel = new QFrame(EtcSheet);
    PlaceholderPanel->setObjectName(QStringLiteral("PlaceholderPanel"));
    PlaceholderPanel->setFrameShape(QFrame::Panel);
    PlaceholderPanel->setFrameShadow(QFrame::Sunken);  // lowered outside, a raised line within
    PlaceholderPanel->setLineWidth(1);
    PlaceholderPanel->setMidLineWidth(1);
    PlaceholderPanel->setGeometry(8, 112, 417, 161);
    MakeLabel(PlaceholderPanel, tr("コマンドラインオプションは、以下のように展開されます"), 16, 16);
    MakeLabel(PlaceholderPanel, tr("%N  →  行番号"), 32, 32);
    MakeLabel(PlaceholderPanel, tr("%F  →  ファイル名"), 32, 48);
    MakeLabel(PlaceholderPanel, tr("例えば秀丸の場合、コマンドラインオプションを"), 16, 72);
    MakeLabel(PlaceholderPanel, "/j%N %F", 16, 88);
    MakeLabel(PlaceholderPanel, tr("としてください。"), 16, 104);
}

void TconfigForm::BuildOtherSheet() {
    OtherSheet = new QWidget;
    OtherSheet->setObjectName(QStringLiteral("OtherSheet"));
    PageControl->addTab(OtherSheet, tr("その他"));

    UseDDECheckBox = MakeCheckBox(OtherSheet, "UseDDECheckBox", tr("URLを開くときDDEを使う"), 16, 16, 177);
    AtOnceLabel = MakeLabel(OtherSheet, tr("同時に、"), 16, 48);
    // At least one check has to run at a time, so the range starts at 1; the per-host limit on the
    // next page starts at 0, which there means no limit.
    URLsAtOnce = MakeSpinEdit(OtherSheet, "URLsAtOnce", 1, 99, 10, 64, 40);
    AtOnceUnitLabel = MakeLabel(OtherSheet, tr("個のURLのチェックを行う（最大99）"), 120, 48);
}

void TconfigForm::BuildCheckSheet() {
    CheckSheet = new QWidget;
    CheckSheet->setObjectName(QStringLiteral("CheckSheet"));
    PageControl->addTab(CheckSheet, tr("チェック方法"));

    auto tip = [](QWidget* w, const QString& text) { w->setToolTip(text); };
    HttpsLinksCheckBox = MakeCheckBox(CheckSheet, "HttpsLinksCheckBox", tr("https:// のリンクもチェックする"), 16, 16, 401);
    tip(HttpsLinksCheckBox, tr("https:// で始まるリンクも一覧に加え、サーバーの証明書を確かめて TLS でチェックします"));
    KeepQueryCheckBox = MakeCheckBox(CheckSheet, "KeepQueryCheckBox", tr("URL の ? 以降も含めて送る"), 16, 40, 401);
    tip(KeepQueryCheckBox, tr("オフのときは ? 以降を除いた URL を問い合わせます。オンにすると # 以降だけを除きます"));
    GetWhenHeadRefusedCheckBox = MakeCheckBox(CheckSheet, "GetWhenHeadRefusedCheckBox",
                                              tr("HEAD が拒否されたら GET で確かめる"), 16, 64, 401);
    tip(GetWhenHeadRefusedCheckBox,
        tr("HEAD に 405 か 501 が返ったとき、GET でもう一度問い合わせます（本文は読みません）"));
    RetryAfterCheckBox =
        MakeCheckBox(CheckSheet, "RetryAfterCheckBox", tr("429/503 の Retry-After を待って再試行する"), 16, 88, 401);
    tip(RetryAfterCheckBox,
        tr("429 か 503 に 60 秒以内の Retry-After が付いていたら、その間待ってから一度だけ問い合わせ直します"));
    PerHostLimitSpinEdit = MakeSpinEdit(CheckSheet, "PerHostLimitSpinEdit", 0, 99, 0, 16, 114);
    PerHostLimitLabel = MakeLabel(CheckSheet, tr("同じホストへの同時接続数 (0 = 制限なし)"), 72, 118);
    PerHostLimitLabel->setObjectName(QStringLiteral("PerHostLimitLabel"));
    PerHostLimitLabel->setBuddy(PerHostLimitSpinEdit);
    for (QWidget* w : {static_cast<QWidget*>(PerHostLimitSpinEdit), static_cast<QWidget*>(PerHostLimitLabel)})
        tip(w, tr("同じホスト（とポート）へ同時に送る問い合わせの上限です。空きを待つ間も、ほかのホストのチェックは進みます"));
    FastDispatchCheckBox = MakeCheckBox(CheckSheet, "FastDispatchCheckBox", tr("空いた枠をすぐに埋める"), 16, 148, 401);
    tip(FastDispatchCheckBox, tr("問い合わせが終わったら、次の 200 ミリ秒を待たずにすぐ次の URL のチェックを始めます"));
    KeepAliveCheckBox =
        MakeCheckBox(CheckSheet, "KeepAliveCheckBox", tr("同じホストへの接続を続けて使う (keep-alive)"), 16, 172, 401);
    tip(KeepAliveCheckBox,
        tr("http:// の問い合わせを HTTP/1.1 で送り、同じホストとポートへの次の問い合わせに接続を使い回します"
        "（プロキシ経由と https:// を除く）。サーバーが閉じた接続は新しい接続で問い合わせ直します"));
    BrowserHTMLCheckBox =
        MakeCheckBox(CheckSheet, "BrowserHTMLCheckBox", tr("ブラウザと同じようにHTMLを読む"), 16, 196, 401);
    tip(BrowserHTMLCheckBox,
        tr("ページやブックマークファイルを HTML5 のパーサーで読み、ブラウザが表示するリンクをすべて抜き出します"
        "（引用符の種類や改行、文字参照、<base> と相対リンクも扱います）。Hrefscout の結果ファイルは従来どおり読みます"));
    ContentChangeCheckBox =
        MakeCheckBox(CheckSheet, "ContentChangeCheckBox", tr("ページの内容の変化も調べる"), 16, 220, 401);
    tip(ContentChangeCheckBox,
        tr("GET で本文を読み、タグ・スクリプト・コメントを除いた文章が前回と違えば更新ありとします"
        "（ETag が変わったときも）。前回の ETag や日付があれば条件付きで問い合わせます。"
        "本文は 8 MiB まで調べます"));

    // The box's text in the window's language decides where the field and its unit go.
    AutoCheckCheckBox = MakeCheckBox(CheckSheet, "AutoCheckCheckBox", tr("自動チェック:"), 16, 246, 401);
    // The box is created 401 wide and shrunk to its text, so that the field can follow it. With a
    // hint of 100, the box ends at 116, the field starts at 120 and, being 57 wide, ends at 177,
    // and the unit label starts at 183.
    AutoCheckCheckBox->resize(AutoCheckCheckBox->sizeHint().width(), AutoCheckCheckBox->height());
    AutoCheckSpinEdit = MakeSpinEdit(CheckSheet, "AutoCheckSpinEdit", MinAutoCheckMinutes, MaxAutoCheckMinutes,
                                     DefaultAutoCheckMinutes, AutoCheckCheckBox->x() + AutoCheckCheckBox->width() + 4, 244);
    // Raises the two-character limit of MakeSpinEdit, since minutes can need up to four; the field
    // is widened to match.
    AutoCheckSpinEdit->SetMaxLength(4);
    AutoCheckSpinEdit->resize(57, AutoCheckSpinEdit->height());
    AutoCheckUnitLabel = MakeLabel(CheckSheet, tr("分ごと"), AutoCheckSpinEdit->x() + AutoCheckSpinEdit->width() + 6, 248);
    AutoCheckUnitLabel->setObjectName(QStringLiteral("AutoCheckUnitLabel"));
    AutoCheckUnitLabel->setBuddy(AutoCheckSpinEdit);
    for (QWidget* w : {static_cast<QWidget*>(AutoCheckCheckBox), static_cast<QWidget*>(AutoCheckSpinEdit),
                       static_cast<QWidget*>(AutoCheckUnitLabel)})
        tip(w, tr("ウィンドウを開いている間、読み込んだリストを指定の間隔（5 分以上）でチェックし直します。"
                  "チェックが終わるたびに、Save で選んだ結果ファイルに保存し、ページの更新やリンク切れがあればデスクトップに通知します"));

    ListExtrasCheckBox = MakeCheckBox(CheckSheet, "ListExtrasCheckBox", tr("一覧の絞り込みと再チェック"), 16, 272, 401);
    tip(ListExtrasCheckBox,
        tr("一覧の上に絞り込み（OK以外・更新のみ、タイトルとURLの検索）を出し、複数の行を選べるようにします。"
           "ポップアップメニューに「選択した行を再チェック」「OK以外を再チェック」が加わり、"
           "メニューキーと Shift+F10 でも開きます。URL の列はウィンドウの余った幅に広がります"));
}

// Only the field's access changes. Its number stays, and ReadCheckPage reads it even while it is
// disabled, so switching the automatic check off does not lose the interval.
void TconfigForm::AutoCheckEnableDisable() { AutoCheckSpinEdit->setEnabled(AutoCheckCheckBox->isChecked()); }

// The file name is settled once here, and later loads and saves use the same one. It has to be set
// before LoadSettings, which opens that file.
void TconfigForm::FormCreate() {
    FIniFileName = SettingsFileName();
    LoadSettings();
}

void TconfigForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Going on here would also run FormShow, whose load would overwrite edits not yet saved
    // whenever the window is restored.
    if (event->spontaneous()) return;  // a window manager's re-show, not the form being shown
    // Centres the form on the primary screen, including that screen's offset. On a 1920 by 1080
    // screen at the origin, a frame of 455 by 361 goes to x = 732 and y = 359, the halves being
    // rounded down.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - frameGeometry().width()) / 2, s.top() + (s.height() - frameGeometry().height()) / 2);
    }
    Guarded([this] { FormShow(); });
}

void TconfigForm::keyPressEvent(QKeyEvent* event) {
    // Esc is the Cancel button; the title bar's close runs neither handler (QDialog::reject).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through the button so that CancelBtnClick runs and reloads the file. The dialog's
        // own handling of Esc would just reject, leaving the edits in the widgets and so in force.
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Loads again at each showing, so edits left in the widgets by a plain close, or changes made to
// the file meanwhile, do not carry over into the dialog. The argument passed on is ignored by
// ProxyEnableDisable.
void TconfigForm::FormShow() {
    LoadSettings();
    ProxyEnableDisable(this);
}

void TconfigForm::OKBtnClick() {
    // The dialog closes with OK whatever became of the save.
    try {
        SaveSettings();
    } catch (const EIniFileError&) {
        // already reported by SaveSettings
    } catch (...) {
        // The rethrow leaves the function before the last accept, so the dialog is closed here
        // first; the exception then goes on to the Guarded call in the button's connection.
        accept();
        throw;
    }
    accept();
}

void TconfigForm::CancelBtnClick() {
    // The widgets are the settings in force, so hiding the dialog would not undo anything. They
    // get the stored values back first, and whoever runs after reject already sees those.
    LoadSettings();
    reject();
}

// Works from the check boxes alone and ignores its argument, so it can be called at any time and
// gives the same result when repeated.
void TconfigForm::ProxyEnableDisable(QObject*) {
    const bool proxy = UseProxyCheckBox->isChecked();
    EnableEdit(ServerNameEdit, proxy);
    EnableEdit(PortEdit, proxy);
    NoCacheCheckBox->setEnabled(proxy);
    AuthorizationCheckBox->setEnabled(proxy);
    // The login fields need both ticks. With the proxy off and authorization still ticked, auth is
    // false and both fields are greyed, but the tick stays and works again once the proxy is
    // switched on.
    const bool auth = proxy && AuthorizationCheckBox->isChecked();
    EnableEdit(UsernameEdit, auth);
    EnableEdit(PasswordEdit, auth);
}

void TconfigForm::browseButtonClick() {
    // A cancelled dialog leaves the editor's name as it was. The path is made absolute so that it
    // does not depend on the folder the program runs in.
    if (OpenDialog1.Execute(this)) EditorName->setText(QFileInfo(OpenDialog1.FileName).absoluteFilePath());
}

// Reads the file afresh and overwrites every setting's widget, so unsaved edits are lost. A
// setting added to ShownSettings or ReadCheckPage needs its line here too; otherwise the next OK
// would save the widget's initial value over the stored one.
void TconfigForm::LoadSettings() {
    const TStoredSettings stored = ReadStoredSettings(TIniFile(FIniFileName));
    UseProxyCheckBox->setChecked(stored.UseProxy);
    ServerNameEdit->setText(FromLocal(stored.ServerName));
    PortEdit->setText(FromLocal(stored.Port));
    NoCacheCheckBox->setChecked(stored.NoCache);
    AuthorizationCheckBox->setChecked(stored.NeedAuth);
    UsernameEdit->setText(FromLocal(stored.UserName));
    // A protected password that cannot be opened here (another user's file) reads as empty and
    // is remembered, so that OK does not replace it with nothing; a plain one is taken as it
    // stands and written protected at the next save.
    const std::optional<std::string> opened = OpenedPassword(stored.Password);
    // Holds the stored text only while it could not be opened and is empty otherwise, which is how
    // PasswordToStore tells the two cases apart.
    FUnopenedPassword = opened ? std::string() : stored.Password;
    // setText also clears the edit's modified flag. PasswordToStore relies on this: from here on,
    // isModified means that the user has touched the field.
    PasswordEdit->setText(FromLocal(opened.value_or(std::string())));
    UseDDECheckBox->setChecked(stored.UseDDE);
    EditorName->setText(FromLocal(stored.EditorName));
    CommandLineOption->setText(FromLocal(stored.CommandLine));
    URLsAtOnce->SetValue(stored.CheckAtOnce);

    const TCheckSettings& check = stored.Check;
    HttpsLinksCheckBox->setChecked(check.HttpsLinks);
    KeepQueryCheckBox->setChecked(check.KeepQuery);
    GetWhenHeadRefusedCheckBox->setChecked(check.GetWhenHeadRefused);
    RetryAfterCheckBox->setChecked(check.RetryAfter);
    PerHostLimitSpinEdit->SetValue(check.PerHostLimit);
    FastDispatchCheckBox->setChecked(check.FastDispatch);
    KeepAliveCheckBox->setChecked(check.KeepAlive);
    BrowserHTMLCheckBox->setChecked(check.BrowserHTML);
    ContentChangeCheckBox->setChecked(check.ContentChange);
    AutoCheckCheckBox->setChecked(check.AutoCheck);
    AutoCheckSpinEdit->SetValue(check.AutoCheckMinutes);
    AutoCheckEnableDisable();
    ListExtrasCheckBox->setChecked(check.ListExtras);
}

// Collects what the widgets show, disabled ones included, so switching the proxy off does not lose
// its server name or port. Password is left unset on purpose of the split: both callers pass it
// separately, SaveSettings in stored form and CheckSettingsInForce as typed.
TStoredSettings TconfigForm::ShownSettings() const {
    TStoredSettings s;
    s.UseProxy = UseProxyCheckBox->isChecked();
    s.ServerName = ToLocal(ServerNameEdit->text());
    s.Port = ToLocal(PortEdit->text());
    s.NoCache = NoCacheCheckBox->isChecked();
    s.NeedAuth = AuthorizationCheckBox->isChecked();
    s.UserName = ToLocal(UsernameEdit->text());
    s.UseDDE = UseDDECheckBox->isChecked();
    s.CheckAtOnce = URLsAtOnce->Value();
    s.EditorName = ToLocal(EditorName->text());
    s.CommandLine = ToLocal(CommandLineOption->text());
    ReadCheckPage(s.Check);
    return s;
}

// An empty field has two meanings, told apart by the modified flag. Left untouched after a load
// that could not open the password, it returns the remembered text unchanged; typed in and emptied
// again, it counts as modified and returns an empty string, so the stored password is removed.
std::string TconfigForm::PasswordToStore() const {
    const std::string typed = ToLocal(PasswordEdit->text());
    // Someone else's password stays until the user types a new one.
    if (typed.empty() && !PasswordEdit->isModified() && !FUnopenedPassword.empty()) return FUnopenedPassword;
    // There is nothing to protect in an empty password, so it needs no key.
    if (typed.empty()) return std::string();
    return ProtectText(typed);  // throws when the user's key cannot be made or read
}

void TconfigForm::SaveSettings() {
    TIniFile ini(FIniFileName);
    // The key is the one part of a save that lives outside the settings file: when it fails,
    // the password keeps its stored value and everything else is still saved.
    std::string password;
    std::optional<std::string> passwordFailure;
    try {
        password = PasswordToStore();
    } catch (const Exception& e) {
        // Only noted for now, so that the other settings are written before the failure is
        // reported.
        passwordFailure = e.what();
    }
    try {
        // No value tells the writer to leave the stored password alone, while an empty string is a
        // value and stores an empty password. The two must not be merged, or a failed key would
        // wipe the password.
        WriteStoredSettings(ini, ShownSettings(), passwordFailure ? std::nullopt : std::optional<std::string>(password));
        // Thrown inside the try, after the write, so the handler below shows its box for this
        // failure too. If the write itself throws, this line is not reached, and the user sees one
        // box either way. OKBtnClick relies on that box when it swallows the exception.
        if (passwordFailure) throw EIniFileError(FIniFileName, *passwordFailure);
    } catch (const EIniFileError& e) {
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
        throw;
    }
}

TCheckSettings CheckSettingsInForce() {
    if (!configForm) return TCheckSettings();
    // Takes the password as typed, not in its protected form, so it works without the key and
    // before any save. A stored password that could not be opened therefore counts as empty here.
    return CheckSettingsOf(configForm->ShownSettings(), ToLocal(configForm->PasswordEdit->text()));
}

// Mirrors the check settings in LoadSettings. A field missing here would keep the default from
// TCheckSettings, and that default would then be saved and used in place of the user's choice.
void TconfigForm::ReadCheckPage(TCheckSettings& s) const {
    s.HttpsLinks = HttpsLinksCheckBox->isChecked();
    s.KeepQuery = KeepQueryCheckBox->isChecked();
    s.GetWhenHeadRefused = GetWhenHeadRefusedCheckBox->isChecked();
    s.RetryAfter = RetryAfterCheckBox->isChecked();
    s.PerHostLimit = PerHostLimitSpinEdit->Value();
    s.FastDispatch = FastDispatchCheckBox->isChecked();
    s.KeepAlive = KeepAliveCheckBox->isChecked();
    s.BrowserHTML = BrowserHTMLCheckBox->isChecked();
    s.ContentChange = ContentChangeCheckBox->isChecked();
    s.AutoCheck = AutoCheckCheckBox->isChecked();
    s.AutoCheckMinutes = AutoCheckSpinEdit->Value();
    s.ListExtras = ListExtrasCheckBox->isChecked();
}

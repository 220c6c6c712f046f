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

TconfigForm* configForm = nullptr;

namespace {

std::string& SettingsFileOverride() {
    static std::string fileName;
    return fileName;
}

// Texts of the settings file and of edit boxes are in the locale's encoding, UTF-8.
QString FromLocal(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToLocal(const QString& s) { return s.toUtf8().toStdString(); }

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
    State validate(QString& input, int& pos) const override {
        const qsizetype brk = FirstBreak(input);
        if (brk < 0) return Acceptable;
        // What was inserted ends at the cursor; the text after it was there before.
        QString tail = pos > brk ? input.mid(pos) : QString();
        const qsizetype tailBrk = FirstBreak(tail);
        if (tailBrk >= 0) tail.truncate(tailBrk);
        input = input.left(brk) + tail;
        pos = static_cast<int>(brk);
        return Acceptable;
    }

private:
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
    spin->SetMaxLength(2);
    spin->SetValue(value);
    spin->setGeometry(left, top, 49, 21);
    return spin;
}

// An edit box's background: the system colour for a window (enabled) or a button face.
void SetEditColor(QWidget* edit, QPalette::ColorRole systemColor) {
    const QColor color = QApplication::palette().color(QPalette::Active, systemColor);
    QPalette p = edit->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, color);
    edit->setPalette(p);
}

void EnableEdit(QWidget* edit, bool enabled) {
    edit->setEnabled(enabled);
    SetEditColor(edit, enabled ? QPalette::Base : QPalette::Button);
}

}  // namespace

std::string IniFileNameFor(const std::string& programFile) {
    const size_t slash = programFile.rfind('/');
    const size_t dot = programFile.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return programFile.substr(0, dot) + ".ini";
    return programFile + ".ini";
}

std::function<bool(const std::string& folder)> SettingsFolderWritable = [](const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
};

std::string SettingsFileNameFor(const std::string& programFile, const std::string& configHome) {
    const std::string beside = IniFileNameFor(programFile);
    const size_t slash = programFile.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : programFile.substr(0, slash + 1);
    struct stat st {};
    if (::stat(beside.c_str(), &st) == 0 || SettingsFolderWritable(folder)) return beside;
    if (configHome.empty()) return beside;  // nowhere better: the write failure will say so

    const std::string own = configHome + "/hrefscout";
    QDir().mkpath(FromLocal(configHome));
    ::mkdir(own.c_str(), 0700);  // an existing folder is kept as it is
    return own + "/hrefscout.ini";
}

std::string SettingsFileName() {
    if (!SettingsFileOverride().empty()) return SettingsFileOverride();
    std::string configHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') configHome = xdg;  // a relative value is to be ignored
    else if (home && *home) configHome = std::string(home) + "/.config";
    return SettingsFileNameFor(ToLocal(QCoreApplication::applicationFilePath()), configHome);
}

void SetSettingsFileOverride(const std::string& fileName) { SettingsFileOverride() = fileName; }

QString SettingsWriteErrorText(const std::string& fileName) {
    return QCoreApplication::translate("TconfigForm", "%1 に書き込めません").arg(FromLocal(fileName));
}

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
    BuildTabSheet1();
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
                        OKBtn,
                        CancelBtn};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(UseProxyCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(UseProxyCheckBox); }); });
    connect(AuthorizationCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(AuthorizationCheckBox); }); });
    connect(browseButton, &QPushButton::clicked, this, [this] { Guarded([this] { browseButtonClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Guarded([this] { CancelBtnClick(); }); });

    ProxyEnableDisable(nullptr);
    FormCreate();
}

TconfigForm::~TconfigForm() {
    if (configForm == this) configForm = nullptr;
}

void TconfigForm::BuildProxySheet() {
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

    IdentiryGroupBox = new QGroupBox(tr("ユーザー認証"), ProxySheet);
    IdentiryGroupBox->setObjectName(QStringLiteral("IdentiryGroupBox"));
    IdentiryGroupBox->setGeometry(8, 152, 417, 113);
    AuthorizationCheckBox =
        MakeCheckBox(IdentiryGroupBox, "AuthorizationCheckBox", tr("Proxyサーバーにユーザー認証が必要"), 16, 16, 281);
    UserNameLabel = MakeLabel(IdentiryGroupBox, tr("ユーザー名 :"), 16, 40);
    UsernameEdit = MakeEdit(IdentiryGroupBox, "UsernameEdit", 96, 37, 145);
    PasswordLabel = MakeLabel(IdentiryGroupBox, tr("パスワード :"), 16, 64);
    PasswordEdit = MakeEdit(IdentiryGroupBox, "PasswordEdit", 96, 61, 145);
    PasswordEdit->setEchoMode(QLineEdit::Password);  // masked; copying out is refused as well
}

void TconfigForm::BuildEtcSheet() {
    EtcSheet = new QWidget;
    EtcSheet->setObjectName(QStringLiteral("EtcSheet"));
    PageControl->addTab(EtcSheet, tr("外部アプリケーション"));

    Label4 = MakeLabel(EtcSheet, tr("使用するエディタ"), 8, 16);
    EditorName = MakeEdit(EtcSheet, "EditorName", 8, 32, 321);
    browseButton = new QPushButton(QStringLiteral("browse..."), EtcSheet);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseButton->setIconSize(QSize(12, 12));  // leaves the caption its room in the designed width
    browseButton->setGeometry(344, 32, 75, 25);
    Label5 = MakeLabel(EtcSheet, tr("コマンドラインオプション"), 8, 64);
    CommandLineOption = MakeEdit(EtcSheet, "CommandLineOption", 8, 80, 321);
    CommandLineOption->setText(QStringLiteral("%F"));

    Panel1 = new QFrame(EtcSheet);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);  // lowered outside, a raised line within
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);
    Panel1->setGeometry(8, 112, 417, 161);
    MakeLabel(Panel1, tr("コマンドラインオプションは、以下のように展開されます"), 16, 16);
    MakeLabel(Panel1, tr("%N  →  行番号"), 32, 32);
    MakeLabel(Panel1, tr("%F  →  ファイル名"), 32, 48);
    MakeLabel(Panel1, tr("例えば秀丸の場合、コマンドラインオプションを"), 16, 72);
    MakeLabel(Panel1, "/j%N %F", 16, 88);
    MakeLabel(Panel1, tr("としてください。"), 16, 104);
}

void TconfigForm::BuildTabSheet1() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl->addTab(TabSheet1, tr("その他"));

    UseDDECheckBox = MakeCheckBox(TabSheet1, "UseDDECheckBox", tr("URLを開くときDDEを使う"), 16, 16, 177);
    Label2 = MakeLabel(TabSheet1, tr("同時に、"), 16, 48);
    URLsAtOnce = MakeSpinEdit(TabSheet1, "URLsAtOnce", 1, 99, 10, 64, 40);
    Label3 = MakeLabel(TabSheet1, tr("個のURLのチェックを行う（最大99）"), 120, 48);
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
}

void TconfigForm::FormCreate() {
    FIniFileName = SettingsFileName();
    LoadSettings();
}

void TconfigForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // a window manager's re-show, not the form being shown
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - frameGeometry().width()) / 2, s.top() + (s.height() - frameGeometry().height()) / 2);
    }
    Guarded([this] { FormShow(); });
}

void TconfigForm::keyPressEvent(QKeyEvent* event) {
    // Esc is the Cancel button; the title bar's close runs neither handler (QDialog::reject).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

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
        accept();
        throw;
    }
    accept();
}

void TconfigForm::CancelBtnClick() {
    LoadSettings();
    reject();
}

void TconfigForm::ProxyEnableDisable(QObject*) {
    const bool proxy = UseProxyCheckBox->isChecked();
    EnableEdit(ServerNameEdit, proxy);
    EnableEdit(PortEdit, proxy);
    NoCacheCheckBox->setEnabled(proxy);
    AuthorizationCheckBox->setEnabled(proxy);
    const bool auth = proxy && AuthorizationCheckBox->isChecked();
    EnableEdit(UsernameEdit, auth);
    EnableEdit(PasswordEdit, auth);
}

void TconfigForm::browseButtonClick() {
    if (OpenDialog1.Execute(this)) EditorName->setText(QFileInfo(OpenDialog1.FileName).absoluteFilePath());
}

void TconfigForm::LoadSettings() {
    const TIniFile ini(FIniFileName);
    UseProxyCheckBox->setChecked(ini.ReadBool("Proxy", "UseProxy", false));
    ServerNameEdit->setText(FromLocal(ini.ReadString("Proxy", "ServerName", "")));
    PortEdit->setText(FromLocal(ini.ReadString("Proxy", "Port", "")));
    NoCacheCheckBox->setChecked(ini.ReadBool("Proxy", "NoCache", true));
    AuthorizationCheckBox->setChecked(ini.ReadBool("Proxy", "NeedAuth", false));
    UsernameEdit->setText(FromLocal(ini.ReadString("Proxy", "UserName", "")));
    // A protected password that cannot be opened here (another user's file) reads as empty and
    // is remembered, so that OK does not replace it with nothing; a plain one is taken as it
    // stands and written protected at the next save.
    const std::string stored = ini.ReadString("Proxy", "Password", "");
    std::optional<std::string> opened = IsProtectedText(stored) ? UnprotectText(stored) : stored;
    FUnopenedPassword = opened ? std::string() : stored;
    PasswordEdit->setText(FromLocal(opened.value_or(std::string())));
    UseDDECheckBox->setChecked(ini.ReadBool("Etc", "UseDDE", true));
    EditorName->setText(FromLocal(ini.ReadString("External", "EditorName", "")));
    CommandLineOption->setText(FromLocal(ini.ReadString("External", "CommandLine", "%F")));
    URLsAtOnce->SetValue(ini.ReadInteger("Etc", "CheckAtOnce", 10));

    TCheckSettings check;
    ReadCheckSection(ini, check);
    HttpsLinksCheckBox->setChecked(check.HttpsLinks);
    KeepQueryCheckBox->setChecked(check.KeepQuery);
    GetWhenHeadRefusedCheckBox->setChecked(check.GetWhenHeadRefused);
    RetryAfterCheckBox->setChecked(check.RetryAfter);
    PerHostLimitSpinEdit->SetValue(check.PerHostLimit);
    FastDispatchCheckBox->setChecked(check.FastDispatch);
    KeepAliveCheckBox->setChecked(check.KeepAlive);
    BrowserHTMLCheckBox->setChecked(check.BrowserHTML);
}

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
        passwordFailure = e.what();
    }
    try {
        ini.WriteBool("Proxy", "UseProxy", UseProxyCheckBox->isChecked());
        ini.WriteString("Proxy", "ServerName", ToLocal(ServerNameEdit->text()));
        ini.WriteString("Proxy", "Port", ToLocal(PortEdit->text()));
        ini.WriteBool("Proxy", "NoCache", NoCacheCheckBox->isChecked());
        ini.WriteBool("Proxy", "NeedAuth", AuthorizationCheckBox->isChecked());
        ini.WriteString("Proxy", "UserName", ToLocal(UsernameEdit->text()));
        if (!passwordFailure) ini.WriteString("Proxy", "Password", password);
        ini.WriteBool("Etc", "UseDDE", UseDDECheckBox->isChecked());
        ini.WriteInteger("Etc", "CheckAtOnce", URLsAtOnce->Value());
        ini.WriteString("External", "EditorName", ToLocal(EditorName->text()));
        ini.WriteString("External", "CommandLine", ToLocal(CommandLineOption->text()));

        TCheckSettings check;
        ReadCheckPage(check);
        WriteCheckSection(ini, check);
        if (passwordFailure) throw EIniFileError(FIniFileName, *passwordFailure);
    } catch (const EIniFileError& e) {
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
        throw;
    }
}

TCheckSettings CheckSettingsInForce() {
    TCheckSettings s;
    if (!configForm) return s;
    s.URLsAtOnce = configForm->URLsAtOnce->Value();
    if (configForm->UseProxyCheckBox->isChecked()) {
        s.Proxy = configForm->ServerNameEdit->text().toUtf8().toStdString();
        s.ProxyPort = configForm->PortEdit->text().toUtf8().toStdString();
        s.NoCache = configForm->NoCacheCheckBox->isChecked();
        if (configForm->AuthorizationCheckBox->isChecked()) {
            s.ProxyUsername = configForm->UsernameEdit->text().toUtf8().toStdString();
            s.ProxyPassword = configForm->PasswordEdit->text().toUtf8().toStdString();
        }
    }
    configForm->ReadCheckPage(s);
    return s;
}

void TconfigForm::ReadCheckPage(TCheckSettings& s) const {
    s.HttpsLinks = HttpsLinksCheckBox->isChecked();
    s.KeepQuery = KeepQueryCheckBox->isChecked();
    s.GetWhenHeadRefused = GetWhenHeadRefusedCheckBox->isChecked();
    s.RetryAfter = RetryAfterCheckBox->isChecked();
    s.PerHostLimit = PerHostLimitSpinEdit->Value();
    s.FastDispatch = FastDispatchCheckBox->isChecked();
    s.KeepAlive = KeepAliveCheckBox->isChecked();
    s.BrowserHTML = BrowserHTMLCheckBox->isChecked();
}

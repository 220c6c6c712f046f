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

#include <algorithm>
#include <iterator>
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
    // user name, password, authorization; the check page line by line; then the buttons.
    std::vector<QWidget*> order = {PageControl,     UseProxyCheckBox, ServerNameEdit, PortEdit,
                                   NoCacheCheckBox, UsernameEdit,     PasswordEdit,   AuthorizationCheckBox,
                                   EditorName,      browseButton,     CommandLineOption, UseDDECheckBox,
                                   URLsAtOnce};
    for (const TSwitchControls& c : CheckControls) {
        if (c.Box) order.push_back(c.Box);
        if (c.Number) order.push_back(c.Number);
    }
    order.push_back(OKBtn);
    order.push_back(CancelBtn);
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    connect(UseProxyCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(UseProxyCheckBox); }); });
    connect(AuthorizationCheckBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { ProxyEnableDisable(AuthorizationCheckBox); }); });
    for (const TSwitchControls& c : CheckControls)
        if (c.Box && c.Number) connect(c.Box, &QCheckBox::toggled, this, [this] { NumberEnableDisable(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { Guarded([this] { browseButtonClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Guarded([this] { CancelBtnClick(); }); });

    ProxyEnableDisable(nullptr);
    NumberEnableDisable();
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

    // One line per row, 24 pixels apart as on the other pages while the rows fit above the
    // lower edge that the other pages' last lines keep (273), closer when there are more. A spin
    // field stands 2 pixels above the line and its label 2 below, so that their texts sit on
    // one base line with the boxes'.
    constexpr int firstTop = 16, lastBottom = 273, boxHeight = 17;
    const int lines = static_cast<int>(std::size(CheckSwitches));
    const int step = std::min(24, (lastBottom - boxHeight - firstTop) / std::max(1, lines - 1));
    int top = firstTop;
    for (const TCheckSwitch& row : CheckSwitches) {
        TSwitchControls c{&row, nullptr, nullptr, nullptr};
        const QString tooltip = QCoreApplication::translate("CheckSwitches", row.Tooltip);
        int left = 16;
        if (row.Field) {
            c.Box = MakeCheckBox(CheckSheet, (std::string(row.Key) + "CheckBox").c_str(),
                                 QCoreApplication::translate("CheckSwitches", row.Caption), left, top, 401);
            c.Box->setToolTip(tooltip);
            // The box's text in the window's language decides where its number goes.
            if (row.Number) {
                c.Box->resize(c.Box->sizeHint().width(), c.Box->height());
                left = c.Box->x() + c.Box->width() + 4;
            }
        }
        if (const TCheckNumber* n = row.Number) {
            c.Number = MakeSpinEdit(CheckSheet, (std::string(n->Key) + "SpinEdit").c_str(), n->Min, n->Max,
                                    TCheckSettings().*n->Field, left, top - 2);
            c.Number->SetMaxLength(n->Digits);
            c.Number->resize(n->Width, c.Number->height());
            c.Number->setToolTip(tooltip);
            if (n->Label) {
                c.Label = MakeLabel(CheckSheet, QCoreApplication::translate("CheckSwitches", n->Label),
                                    c.Number->x() + c.Number->width() + 7, top + 2);
                c.Label->setObjectName(QString::fromLatin1(n->Key) + QStringLiteral("Label"));
                c.Label->setBuddy(c.Number);
                c.Label->setToolTip(tooltip);
            }
        }
        CheckControls.push_back(c);
        top += step;
    }
}

void TconfigForm::NumberEnableDisable() {
    for (const TSwitchControls& c : CheckControls)
        if (c.Box && c.Number) c.Number->setEnabled(c.Box->isChecked());
}

QCheckBox* TconfigForm::SwitchBox(bool TCheckSettings::*field) const {
    for (const TSwitchControls& c : CheckControls)
        if (c.Row->Field == field) return c.Box;
    return nullptr;
}

TSpinEdit* TconfigForm::NumberField(int TCheckSettings::*field) const {
    for (const TSwitchControls& c : CheckControls)
        if (c.Row->Number && c.Row->Number->Field == field) return c.Number;
    return nullptr;
}

QLabel* TconfigForm::NumberLabel(int TCheckSettings::*field) const {
    for (const TSwitchControls& c : CheckControls)
        if (c.Row->Number && c.Row->Number->Field == field) return c.Label;
    return nullptr;
}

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
    FUnopenedPassword = opened ? std::string() : stored.Password;
    PasswordEdit->setText(FromLocal(opened.value_or(std::string())));
    UseDDECheckBox->setChecked(stored.UseDDE);
    EditorName->setText(FromLocal(stored.EditorName));
    CommandLineOption->setText(FromLocal(stored.CommandLine));
    URLsAtOnce->SetValue(stored.CheckAtOnce);

    const TCheckSettings& check = stored.Check;
    for (const TSwitchControls& c : CheckControls) {
        if (c.Box) c.Box->setChecked(check.*c.Row->Field);
        if (c.Number) c.Number->SetValue(check.*c.Row->Number->Field);
    }
    NumberEnableDisable();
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

void TconfigForm::ReadCheckPage(TCheckSettings& s) const {
    for (const TSwitchControls& c : CheckControls) {
        if (c.Box) s.*c.Row->Field = c.Box->isChecked();
        if (c.Number) s.*c.Row->Number->Field = c.Number->Value();
    }
}

#pragma once
// The configuration dialog: proxy, external editor, DDE use, the number of URLs checked at once
// and the switches of how links are checked ([Check], all off by default). Its controls are the
// settings in force; it loads them from the settings file when it is created, shown and
// cancelled, and saves them on OK.
// Other units read the controls directly, so their classes come with this header.
#include "CheckSettings.h"
#include "Dialogs.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The settings file of a program file: its path with the extension (from the last "." after the
// last "/") replaced by ".ini", or ".ini" appended when it has none.
std::string IniFileNameFor(const std::string& programFile);
// Where the settings file of a program file lives: beside it (IniFileNameFor) when that folder is
// writable or already holds the file, for portable use; otherwise the per-user file
// <configHome>/hrefscout/hrefscout.ini, whose folder is made (0700) when this picks it, so that
// the writes to come can land there.
std::string SettingsFileNameFor(const std::string& programFile, const std::string& configHome);
// test seam: whether this process may make files in a folder. The default asks the system, which
// says yes to root for every folder on a writable file system.
extern std::function<bool(const std::string& folder)> SettingsFolderWritable;
// The settings file of the running program (locale encoding); the config home is
// $XDG_CONFIG_HOME, or ~/.config when that is unset.
std::string SettingsFileName();
// Points SettingsFileName elsewhere (tests run from a test binary); empty restores the default.
void SetSettingsFileOverride(const std::string& fileName);
// The message shown when the settings file cannot be written.
QString SettingsWriteErrorText(const std::string& fileName);

class TconfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TconfigForm(QWidget* parent = nullptr);
    ~TconfigForm() override;

    QTabWidget* PageControl;
    QWidget* ProxySheet;
    QGroupBox* ProxyGroupBox;
    QCheckBox* UseProxyCheckBox;
    QLabel* ServerNameLabel;
    QLineEdit* ServerNameEdit;
    QLabel* PortLabel;
    QLineEdit* PortEdit;
    QCheckBox* NoCacheCheckBox;
    QGroupBox* IdentiryGroupBox;
    QCheckBox* AuthorizationCheckBox;
    QLabel* UserNameLabel;
    QLineEdit* UsernameEdit;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;

    QWidget* EtcSheet;
    QLabel* Label4;
    QLineEdit* EditorName;
    QPushButton* browseButton;
    QLabel* Label5;
    QLineEdit* CommandLineOption;
    QFrame* Panel1;

    QWidget* TabSheet1;
    QCheckBox* UseDDECheckBox;
    QLabel* Label2;
    TSpinEdit* URLsAtOnce;
    QLabel* Label3;

    QWidget* CheckSheet;
    QCheckBox* HttpsLinksCheckBox;
    QCheckBox* KeepQueryCheckBox;
    QCheckBox* GetWhenHeadRefusedCheckBox;
    QCheckBox* RetryAfterCheckBox;
    TSpinEdit* PerHostLimitSpinEdit;
    QLabel* PerHostLimitLabel;
    QCheckBox* FastDispatchCheckBox;
    QCheckBox* KeepAliveCheckBox;
    QCheckBox* BrowserHTMLCheckBox;
    QCheckBox* ContentChangeCheckBox;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TOpenDialog OpenDialog1;

    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void ProxyEnableDisable(QObject* Sender);
    void browseButtonClick();

    void LoadSettings();
    // A write failure is reported here, then thrown on (EIniFileError). A password that cannot
    // be protected is reported the same way, after every other key has been saved.
    void SaveSettings();

    // The [Check] switches as the controls of the "チェック方法" page hold them.
    void ReadCheckPage(TCheckSettings& s) const;

    const std::string& IniFileName() const { return FIniFileName; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildProxySheet();
    void BuildEtcSheet();
    void BuildTabSheet1();
    void BuildCheckSheet();
    std::string PasswordToStore() const;
    std::string FIniFileName;
    // The stored password when it is protected for someone else (another user, another home):
    // it is kept as it stands unless the user types a new one.
    std::string FUnopenedPassword;
};

extern TconfigForm* configForm;

// Whether URLs are opened through DDE: the check box of configForm, on while it does not exist.
bool UseDDESetting();

// The settings a check run works with now: the controls of configForm, read at this call (the
// proxy's values only while the proxy is on, the user name and password only with
// authentication) and its check-method page; the defaults while the dialog does not exist.
TCheckSettings CheckSettingsInForce();

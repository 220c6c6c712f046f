#pragma once
// The configuration dialog: proxy, external editor, DDE use, the number of URLs checked at once
// and the switches of how links are checked ([Check], all off by default). Its controls are the
// settings in force; it loads them from the settings file when it is created, shown and
// cancelled, and saves them on OK.
// Other units read the controls directly, so their classes come with this header.
#include "CheckSettings.h"
#include "CheckSwitches.h"
#include "Dialogs.h"
#include "SpinEdit.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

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
    QGroupBox* AuthGroupBox;
    QCheckBox* AuthorizationCheckBox;
    QLabel* UserNameLabel;
    QLineEdit* UsernameEdit;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;

    QWidget* EtcSheet;
    QLabel* EditorNameLabel;
    QLineEdit* EditorName;
    QPushButton* browseButton;
    QLabel* CommandLineLabel;
    QLineEdit* CommandLineOption;
    QFrame* PlaceholderPanel;

    QWidget* OtherSheet;
    QCheckBox* UseDDECheckBox;
    QLabel* AtOnceLabel;
    TSpinEdit* URLsAtOnce;
    QLabel* AtOnceUnitLabel;

    // The page "チェック方法": one line of controls per row of CheckSwitches, in its order.
    QWidget* CheckSheet;
    struct TSwitchControls {
        const TCheckSwitch* Row;
        QCheckBox* Box;      // nullptr in a number's own line
        TSpinEdit* Number;   // nullptr for a switch without a number
        QLabel* Label;       // the text after the number, nullptr without one
    };
    std::vector<TSwitchControls> CheckControls;
    // The controls of a field of the page (nullptr for a field it does not show).
    QCheckBox* SwitchBox(bool TCheckSettings::*field) const;
    TSpinEdit* NumberField(int TCheckSettings::*field) const;
    QLabel* NumberLabel(int TCheckSettings::*field) const;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TOpenDialog OpenDialog1;

    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void ProxyEnableDisable(QObject* Sender);
    // A switch's number counts only while its box is checked: the field is enabled then.
    void NumberEnableDisable();
    void browseButtonClick();

    void LoadSettings();
    // A write failure is reported here, then thrown on (EIniFileError). A password that cannot
    // be protected is reported the same way, after every other key has been saved.
    void SaveSettings();

    // The [Check] switches as the controls of the "チェック方法" page hold them.
    void ReadCheckPage(TCheckSettings& s) const;
    // The settings as the dialog shows them (the password is not among them: see PasswordToStore).
    TStoredSettings ShownSettings() const;

    const std::string& IniFileName() const { return FIniFileName; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildProxySheet();
    void BuildEtcSheet();
    void BuildOtherSheet();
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

#pragma once
// The About box: the program's name, version and date, the author's web page and e-mail
// address, and the help file. One instance, made at start and kept for the whole run.
#include <QDialog>
#include <QLabel>

#include <functional>
#include <string>

class QFrame;
class QPushButton;

// A label that answers a click of the left button (press and release over it).
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FPressed = false;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QPushButton* OKButton;
    QPushButton* HelpButton;
    QFrame* AppInfoPanel;
    QLabel* AppIconImage;
    QLabel* Title;
    QLabel* version;
    QLabel* Date;
    QFrame* EtcInfoPanel;
    QLabel* mypage;
    TClickLabel* homepageAddr;
    QLabel* email;
    QLabel* mailAddr;

    void homepageAddrClick(QObject* Sender);
    void HelpButtonClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
};

extern TAboutBox* AboutBox;

// The help file: "readme.html" in the folder of the program file; when it is not there but
// <folder>/../share/hrefscout/readme.html is (an installed program in <prefix>/bin), that one.
std::string HelpFileName();

// The program's 32 x 32 icon.
QPixmap ProgramIcon();

/*
 * Builds the About box from fixed pixel positions and finds the help page on disk. The homepage
 * label and the help button both end in OpenURL, the label with its own text and the button with
 * the path from HelpFileName, which the main window's F1 key uses too. The child widgets belong to
 * the box or its panels through their Qt parents, so the destructor only has to reset the global
 * pointer.
 */
#include "about.h"

#include "ProgramIconPainting.h"

#include "Application.h"
#include "HrefscoutVersion.h"
#include "Translations.h"
#include "UopenURL.h"
#include "openbrowser3.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <unistd.h>

// Null while there is no box: TForm1::AboutButtonClick tests it before showing, and the destructor
// sets it back.
TAboutBox* AboutBox = nullptr;

namespace {

const char HomepageAddress[] = "http://www.example.org/hrefscout/";
const char MailAddress[] = "hrefscout@example.org";

// A panel with a lowered outer and a raised inner bevel: an etched frame.
QFrame* MakePanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setGeometry(place);
    return panel;
}

QLabel* MakeLabel(QLabel* label, const char* name, const char* text, QPoint place) {
    label->setObjectName(QString::fromLatin1(name));
    label->setText(QString::fromUtf8(text));
    label->move(place);
    // Measures the text in the label's present font, so a font has to be set before MakeLabel is
    // called, as the constructor does.
    label->adjustSize();
    return label;
}

void SetFont(QWidget* w, int pixels, bool bold, const QColor* color = nullptr) {
    QFont f = w->font();
    // Pixels, not points: the labels sit at fixed pixel positions, and a point size would grow
    // with the screen's resolution setting.
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
    if (color) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, *color);
        w->setPalette(p);
    }
}

}  // namespace

QPixmap ProgramIcon() {
    QPixmap pm(32, 32);
    // A new pixmap holds undefined pixels; filling it keeps whatever the icon does not paint
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PaintProgramIcon(p);
    return pm;
}

namespace {

// Returns a path even when the page exists in neither place, so a caller that cares must test it.
// Example: "/usr/bin/" is trimmed to "/usr/bin"; without "/usr/bin/readme.html" the next try is
// "/usr/share/hrefscout/readme.html".
std::string HelpPage(const std::string& page) {
    std::string folder = ProgramFolder();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string beside = folder + "/" + page;
    // Installed, the program is in <prefix>/bin and its data in <prefix>/share/hrefscout; a
    // build folder or a portable copy keeps the page beside the program.
    const size_t slash = folder.rfind('/');
    // A program folder of "/" is trimmed to nothing and has no slash left; the page is then looked
    // for at "/" alone.
    if (slash != std::string::npos && ::access(beside.c_str(), F_OK) != 0) {
        const std::string installed = folder.substr(0, slash) + "/share/hrefscout/" + page;
        if (::access(installed.c_str(), F_OK) == 0) return installed;
    }
    return beside;
}

}  // namespace

std::string HelpFileName() {
    // The English window opens the English page where there is one.
    if (CurrentWindowLanguage() == TWindowLanguage::English) {
        const std::string english = HelpPage("readme-en.html");
        // Tested again because HelpPage may name a page that does not exist; the window then falls
        // back to "readme.html".
        if (::access(english.c_str(), F_OK) == 0) return english;
    }
    return HelpPage("readme.html");
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the flag, so that left release no
    // longer counts as a click.
    FPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The label keeps the mouse while a button is down and gets the release even outside itself;
    // dragging off before letting go cancels the click.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    // Comes last, when the flag is reset and the base class is finished, so the callback finds the
    // label at rest.
    if (click && OnClick) OnClick();
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Hrefscout"));
    // A fixed dialog border: no resizing, no help button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(374, 250);
    QFont font(QStringLiteral("MS Sans Serif"));
    // Children inherit this font, and SetFont starts from it, changing only size and weight.
    font.setPixelSize(11);
    setFont(font);

    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(287, 12, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setGeometry(288, 48, 75, 25);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; with this
    // off, Enter stays with OK.
    HelpButton->setAutoDefault(false);
    connect(HelpButton, &QPushButton::clicked, this, [this] { Guarded([this] { HelpButtonClick(HelpButton); }); });

    const QColor navy(0, 0, 128);
    const QColor blue(0, 0, 255);

    AppInfoPanel = MakePanel(this, "AppInfoPanel", QRect(8, 8, 265, 137));
    AppIconImage = new QLabel(AppInfoPanel);
    AppIconImage->setObjectName(QStringLiteral("AppIconImage"));
    AppIconImage->setPixmap(ProgramIcon());
    AppIconImage->setGeometry(16, 16, 32, 32);
    Title = new QLabel(AppInfoPanel);
    SetFont(Title, 19, true);
    MakeLabel(Title, "Title", "Hrefscout", QPoint(64, 24));
    version = new QLabel(AppInfoPanel);
    SetFont(version, 13, true, &navy);
    MakeLabel(version, "version", "Version " HREFSCOUT_VERSION, QPoint(16, 64));
    Date = new QLabel(AppInfoPanel);
    SetFont(Date, 13, true, &navy);
    MakeLabel(Date, "Date", "March 15, 1999", QPoint(128, 64));

    EtcInfoPanel = MakePanel(this, "EtcInfoPanel", QRect(8, 160, 353, 81));
    {
        QPalette p = EtcInfoPanel->palette();
        p.setColor(QPalette::WindowText, navy);
        // Labels made inside the panel inherit navy from it; homepageAddr sets its own blue over
        // that.
        EtcInfoPanel->setPalette(p);
    }
    mypage = MakeLabel(new QLabel(EtcInfoPanel), "mypage", "Mypage", QPoint(16, 40));
    homepageAddr = new TClickLabel(EtcInfoPanel);
    {
        QFont f = homepageAddr->font();
        f.setUnderline(true);
        homepageAddr->setFont(f);
        QPalette p = homepageAddr->palette();
        p.setColor(QPalette::WindowText, blue);
        homepageAddr->setPalette(p);
    }
    homepageAddr->setCursor(Qt::PointingHandCursor);
    MakeLabel(homepageAddr, "homepageAddr", HomepageAddress, QPoint(72, 40));
    homepageAddr->OnClick = [this] { Guarded([this] { homepageAddrClick(homepageAddr); }); };
    email = MakeLabel(new QLabel(EtcInfoPanel), "email", "E-mail", QPoint(16, 56));
    mailAddr = MakeLabel(new QLabel(EtcInfoPanel), "mailAddr", MailAddress, QPoint(72, 56));
}

TAboutBox::~TAboutBox() {
    // Destroying some other box leaves the pointer alone.
    if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen, whatever the parent.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the window's frame, not its contents, so the frame's rectangle is what
        // gets centred. This happens at each showing: a box dragged aside opens in the middle
        // again.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TAboutBox::homepageAddrClick(QObject*) {
    // Opens what the label displays, so changing the shown text also changes where the click
    // leads.
    OpenURL(homepageAddr->text().toStdString());
}

void TAboutBox::HelpButtonClick(QObject*) {
    OpenURL(HelpFileName());
}

#include "BookmarkSource.h"

#include "Application.h"
#include "Dialogs.h"
#include "Translations.h"
#include "main.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

TBookmarkSaveForm::TBookmarkSaveForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BookmarkSaveForm"));
    setWindowTitle(tr("ブックマーク（フォルダを保持）"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("ブラウザーに読み込めるブックマークファイルを、元のフォルダのまま書き出します。"), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    DropBrokenCheckBox = new QCheckBox(tr("リンク切れを書き出さない（オフ：「リンク切れ」フォルダに移す）"), this);
    DropBrokenCheckBox->setObjectName(QStringLiteral("DropBrokenCheckBox"));
    FollowRedirectsCheckBox = new QCheckBox(tr("移転先に更新"), this);
    FollowRedirectsCheckBox->setObjectName(QStringLiteral("FollowRedirectsCheckBox"));
    FollowRedirectsCheckBox->setToolTip(tr("恒久的に移転したリンク（301、308）を移転先のURLで書き出す"));
    layout->addWidget(DropBrokenCheckBox);
    layout->addWidget(FollowRedirectsCheckBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TBookmarkSource::TBookmarkSource(TForm1& form) : QObject(&form), FForm(form) {
    OpenMenu = new QMenu(FForm.OpenButton);
    OpenMenu->setObjectName(QStringLiteral("OpenMenu"));
    openFileItem = new QAction(tr("ファイルを開く..."), OpenMenu);
    connect(openFileItem, &QAction::triggered, this, [this] { Guarded([this] { FForm.OpenButtonClick(); }); });
    // The button itself still opens the file dialog; its arrow opens the menu.
    FForm.OpenButton->setMenu(OpenMenu);
    FForm.OpenButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(OpenMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { UpdateOpenMenu(); }); });
    UpdateOpenMenu();
    FOpenButton = FForm.OpenButton;
    FOpenButton->installEventFilter(this);
}

bool TBookmarkSource::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: while the window is being taken down its button still sends
    // events, and the form is no longer one to ask.
    if (watched != FOpenButton || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_Down || (mods != Qt::NoModifier && mods != Qt::AltModifier)) return false;
    // Shown from the event loop: the menu runs a loop of its own until it closes.
    QTimer::singleShot(0, FOpenButton, &QToolButton::showMenu);
    return true;
}

TBookmarkRootNames TBookmarkSource::RootNames() {
    return CurrentWindowLanguage() == TWindowLanguage::English ? EnglishBookmarkRootNames() : TBookmarkRootNames{};
}

std::vector<TBrowserProfile> TBookmarkSource::UserProfiles() {
    const std::string home = QFile::encodeName(QDir::homePath()).toStdString();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the desktop's rules ask.
    const std::string configHome = config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
    return FindBrowserProfiles(home, configHome);
}

void TBookmarkSource::UpdateOpenMenu() {
    for (QAction* item : OpenMenu->actions()) {
        OpenMenu->removeAction(item);
        if (item != openFileItem) item->deleteLater();
    }
    OpenMenu->addAction(openFileItem);
    const std::vector<TBrowserProfile> profiles = UserProfiles();
    if (!profiles.empty()) OpenMenu->addSeparator();
    for (const TBrowserProfile& profile : profiles) {
        auto* item = new QAction(QString::fromUtf8(profile.Label), OpenMenu);
        item->setToolTip(QFile::decodeName(QByteArray::fromStdString(profile.File)));
        const std::string file = profile.File;
        connect(item, &QAction::triggered, this, [this, file] { Guarded([this, file] { FForm.OpenFiles({file}); }); });
        OpenMenu->addAction(item);
    }
}

bool TBookmarkSource::AskSaveOptions() {
    TBookmarkSaveForm form(&FForm);
    form.DropBrokenCheckBox->setChecked(Cleaning.Broken == TBrokenBookmarks::Drop);
    form.FollowRedirectsCheckBox->setChecked(Cleaning.FollowPermanentRedirects);
    if (ShowModal(&form) != mrOk) return false;
    Cleaning.Broken = form.DropBrokenCheckBox->isChecked() ? TBrokenBookmarks::Drop : TBrokenBookmarks::Move;
    Cleaning.FollowPermanentRedirects = form.FollowRedirectsCheckBox->isChecked();
    return true;
}

TBookmarkCopy TBookmarkSource::Copy() const {
    TBookmarkCopy copy;
    copy.Tree = Tree.get();
    copy.Cleaning = Cleaning;
    copy.Cleaning.BrokenFolderTitle = tr("リンク切れ").toStdString();
    copy.Names = RootNames();
    return copy;
}

// Bookmarks in the window: the current user's browser profiles in the Open button's menu (a real
// Firefox profile in a home of the test's own), a profile dropped on the window, an export's
// folders under both readers, the cleaned copy as a Save type, the folder and redirected-to
// columns, the list's names for assistive tools, and its pictures against light and dark lists.
#include "BookmarkRows.h"
#include "BookmarkSource.h"
#include "ButtonPictures.h"
#include "DialogRecorder.h"
#include "LastColumnFill.h"
#include "ListExtras.h"
#include "MainFormTest.h"
#include "RunningFirefox.h"
#include "Translations.h"
#include "UConfigForm.h"
#include "URLListFilter.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const QString& path, const std::string& bytes) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "folder path | title | URL" for every link of a tree, in order.
std::vector<std::string> Links(const TBookmarkNode& tree) {
    std::vector<std::string> out;
    ForEachBookmark(tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        out.push_back(FolderPathText(folders) + " | " + link.Title + " | " + link.URL);
    });
    return out;
}

// "folder | title | URL" for every row, in order.
std::vector<std::string> RowLines(const TURLRows& rows) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat* r = rows.Item(i);
        out.push_back(r->Folder + " | " + r->Title + " | " + r->URL);
    }
    return out;
}

// A home folder of the test's own with a Firefox profile that the real browser made (importing
// the fixture's bookmarks) and a Chromium profile, the program's HOME and XDG_CONFIG_HOME while
// it lives. The browser keeps running, holding its profile, as a user's would.
class TBrowserHome {
public:
    TBrowserHome() {
        FOldHome = std::getenv("HOME");
        FOldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        const QString firefox = FHome.filePath(QStringLiteral(".mozilla/firefox"));
        QDir().mkpath(firefox);
        WriteFile(firefox + QStringLiteral("/profiles.ini"),
                  "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\n");
        FFirefox = std::make_unique<TRunningFirefox>(BookmarkFixture("firefox-import.html"),
                                                     firefox + QStringLiteral("/abc.default-release"));
        const QString chromium = FHome.filePath(QStringLiteral(".config/chromium/Default"));
        QDir().mkpath(chromium);
        // date_added counts microseconds since 1601: 13344473600000000 is 1700000000 Unix seconds.
        WriteFile(chromium + QStringLiteral("/Bookmarks"), R"({"checksum": "0", "version": 1, "roots": {
            "bookmark_bar": {"children": [
                {"date_added": "13344473600000000", "id": "5", "name": "Bar link", "type": "url", "url": "https://bar.example/"},
                {"children": [{"date_added": "13344473601000000", "id": "7", "name": "深い", "type": "url", "url": "http://deep.example/"}],
                 "id": "6", "name": "Folder", "type": "folder"}],
             "id": "1", "name": "Bookmarks bar", "type": "folder"},
            "other": {"children": [{"id": "8", "name": "Settings", "type": "url", "url": "chrome://settings/"}],
                      "id": "2", "name": "Other bookmarks", "type": "folder"},
            "synced": {"children": [], "id": "3", "name": "Mobile bookmarks", "type": "folder"}}})");
        ::setenv("HOME", Local(FHome.path()).c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", Local(FHome.filePath(QStringLiteral(".config"))).c_str(), 1);
    }
    ~TBrowserHome() {
        FFirefox.reset();
        ::setenv("HOME", FOldHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", FOldConfig.c_str(), 1);
    }
    bool Ready() { return FFirefox->Installed() && FFirefox->WaitForImport(); }
    QString ProfileFolder() const { return QFileInfo(FFirefox->Places()).path(); }
    bool BrowserRunning() const { return FFirefox->Running(); }

private:
    QTemporaryDir FHome;
    std::string FOldHome, FOldConfig;
    std::unique_ptr<TRunningFirefox> FFirefox;
};

class BookmarkWindow : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        configForm = new TconfigForm(form.get());
    }
    void TearDown() override {
        delete configForm;
        configForm = nullptr;
        MainFormTest::TearDown();
    }
    void ListExtrasOn() {
        configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(true);
        form->ListExtras->ApplyListExtras();
        ASSERT_TRUE(form->ListExtras->ListExtrasOn());
    }
    QString Fixture(const char* name, const std::string& bytes) {
        const QString path = FDir.filePath(QString::fromLatin1(name));
        WriteFile(path, bytes);
        return path;
    }
    std::string FixtureExport() {
        return Local(Fixture("bookmarks.html", ReadAll(BookmarkFixture("firefox-import.html"))));
    }

    DialogRecorder dialogs;
    QTemporaryDir FDir;
};

TEST_F(BookmarkWindow, TheOpenMenuOffersTheUsersProfilesAndReadsOneWhileTheBrowserRuns) {
    TBrowserHome home;
    if (!QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).size()) GTEST_SKIP() << "needs Debian's firefox-esr";
    ASSERT_TRUE(home.Ready()) << "Firefox did not import the fixture's bookmarks";
    EXPECT_EQ(form->OpenButton->menu(), form->BookmarkSource->OpenMenu);
    EXPECT_EQ(form->OpenButton->popupMode(), QToolButton::MenuButtonPopup) << "the button itself still opens a file";
    emit form->BookmarkSource->OpenMenu->aboutToShow();
    QStringList entries;
    QAction* firefox = nullptr;
    for (QAction* item : form->BookmarkSource->OpenMenu->actions()) {
        entries << (item->isSeparator() ? QStringLiteral("-") : item->text());
        if (item->text() == QString::fromUtf8("Firefox — default-release")) firefox = item;
    }
    EXPECT_EQ(entries, QStringList({QString::fromUtf8("ファイルを開く..."), QStringLiteral("-"),
                                    QString::fromUtf8("Firefox — default-release"), QString::fromUtf8("Chromium — Default")}));
    ASSERT_NE(firefox, nullptr);
    // A Chromium profile the same way: its links in their folders, the browser's own page and
    // the https link (the switch is off) counted as skipped.
    for (QAction* item : form->BookmarkSource->OpenMenu->actions())
        if (item->text() == QString::fromUtf8("Chromium — Default")) item->trigger();
    EXPECT_EQ(RowLines(form->Rows), (std::vector<std::string>{"ブックマークツールバー/Folder | 深い | http://deep.example/"}));
    EXPECT_EQ(form->Rows.Item(0)->Added, 1700000001);
    EXPECT_TRUE(form->RunSummaryLabel->text().contains(QStringLiteral("chrome"))) << form->RunSummaryLabel->text().toStdString();
    ASSERT_NE(form->BookmarkSource->Tree, nullptr);
    EXPECT_EQ(Links(*form->BookmarkSource->Tree).size(), 3u);

    emit form->BookmarkSource->OpenMenu->aboutToShow();  // the menu is made anew as it opens
    for (QAction* item : form->BookmarkSource->OpenMenu->actions())
        if (item->text() == QString::fromUtf8("Firefox — default-release")) firefox = item;
    firefox->trigger();
    // http:// links only (the https switch is off): the https one, the smart folder and the
    // separator make no rows; the two links are counted as skipped.
    EXPECT_EQ(RowLines(form->Rows), (std::vector<std::string>{
                                        "ブックマークメニュー/旅行 | 京都 | http://127.0.0.1:9/kyoto",
                                        "ブックマークツールバー | On the bar | http://127.0.0.1:9/bar",
                                    }));
    EXPECT_EQ(form->Rows.Item(0)->Added, 1700000001);
    EXPECT_EQ(form->Rows.Item(0)->TitleKind, TTitleKind::Text);
    EXPECT_FALSE(form->RunSummaryLabel->text().isEmpty()) << "the skipped links are said";
    EXPECT_TRUE(form->RunSummaryLabel->text().contains(QStringLiteral("place"))) << form->RunSummaryLabel->text().toStdString();
    ASSERT_NE(form->BookmarkSource->Tree, nullptr) << "the profile's tree is kept for a cleaned copy";
    EXPECT_EQ(Links(*form->BookmarkSource->Tree).size(), 4u);
    EXPECT_TRUE(home.BrowserRunning());
    // Nothing is proposed inside the browser's profile: the cleaned copy, in the home folder.
    EXPECT_EQ(form->SaveDialog1.FilterIndex, BookmarkTreeFilterIndex);
    EXPECT_FALSE(QString::fromStdString(form->FResultFileName).startsWith(home.ProfileFolder()));

    // Saved as the cleaned copy: the profile's own tree (the toolbar marked as such), read back
    // the same; and the browser itself imports it as that tree.
    const QString copy = FDir.filePath(QStringLiteral("cleaned.html"));
    dialogs.PushFile(copy, BookmarkTreeFilterIndex);
    dialogs.PushResult(mrOk);
    form->SaveButtonClick();
    const auto back = ReadNetscapeBookmarks(ReadAll(Local(copy)), {});
    const auto links = Links(*form->BookmarkSource->Tree);
    EXPECT_EQ(Links(*back), links);
    ASSERT_EQ(back->Children.size(), 2u);
    EXPECT_EQ(back->Children[1]->Root, TBookmarkNode::TRoot::Toolbar);
    {
        TRunningFirefox importer(Local(copy));
        ASSERT_TRUE(importer.WaitForImport("On the bar"));
        EXPECT_EQ(Links(*ReadFirefoxBookmarks(Local(importer.Places()), {})), links);
    }

    // The same profile dropped on the window (its folder), or given as the file to open, in
    // English with the browser's own folders named in English.
    InstallTranslations(QLocale(QStringLiteral("en_US")));
    form->WMDropFiles({Local(home.ProfileFolder())});
    EXPECT_EQ(RowLines(form->Rows), (std::vector<std::string>{
                                        "Bookmarks Menu/旅行 | 京都 | http://127.0.0.1:9/kyoto",
                                        "Bookmarks Toolbar | On the bar | http://127.0.0.1:9/bar",
                                    }));
    form->OpenFiles({Local(home.ProfileFolder() + QStringLiteral("/places.sqlite"))});
    EXPECT_EQ(form->Rows.Count(), 2);
    RemoveTranslations();
    EXPECT_TRUE(dialogs.Messages().empty());
}

// The menu is reached from the keyboard too: Down (or Alt+Down) on the focused Open button.
TEST_F(BookmarkWindow, TheOpenMenuOpensFromTheKeyboard) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        bool shown = false;
        QTimer::singleShot(100, form.get(), [&] {
            shown = form->BookmarkSource->OpenMenu->isVisible();
            form->BookmarkSource->OpenMenu->close();
        });
        QTest::keyClick(form->OpenButton, Qt::Key_Down, mods);
        QTRY_VERIFY_WITH_TIMEOUT(shown || !form->BookmarkSource->OpenMenu->isVisible(), 2000);
        QTest::qWait(200);
        EXPECT_TRUE(shown) << static_cast<int>(mods);
    }
}

TEST_F(BookmarkWindow, AnExportKeepsItsFoldersUnderBothReaders) {
    const std::string file = FixtureExport();
    for (const bool browserHTML : {false, true}) {
        SCOPED_TRACE(browserHTML ? "browser reading" : "scanner");
        configForm->SwitchBox(&TCheckSettings::BrowserHTML)->setChecked(browserHTML);
        configForm->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
        form->OpenFiles({file});
        std::vector<std::string> folders;
        for (int i = 0; i < form->Rows.Count(); ++i) folders.push_back(form->Rows.Item(i)->URL + " in " + form->Rows.Item(i)->Folder);
        EXPECT_EQ(folders, (std::vector<std::string>{
                               "http://127.0.0.1:9/kyoto in Bookmarks Menu/旅行",
                               "https://127.0.0.1:9/paris in Bookmarks Menu/旅行/海外",
                               "http://127.0.0.1:9/bar in Bookmarks Toolbar",
                           }));
        EXPECT_EQ(form->Rows.Item(1)->Added, 1700000003);
        ASSERT_NE(form->BookmarkSource->Tree, nullptr);
    }
    // A page that is no export has no tree and no folders.
    form->OpenFiles({Local(Fixture("page.html", "<a href=\"http://127.0.0.1:9/a\">a</a>"))});
    EXPECT_EQ(form->BookmarkSource->Tree, nullptr);
    EXPECT_EQ(form->Rows.Item(0)->Folder, "");
}

// A profile that cannot be read says so, and the list is left empty, not half read.
TEST_F(BookmarkWindow, AProfileThatCannotBeReadSaysSo) {
    QDir().mkpath(FDir.filePath(QStringLiteral("broken")));
    const QString places = FDir.filePath(QStringLiteral("broken/places.sqlite"));
    WriteFile(places, std::string("SQLite format 3") + '\0' + std::string(200, 'x'));
    Guarded([&] { form->WMDropFiles({Local(places)}); });
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].text.contains(QStringLiteral("places.sqlite"))) << dialogs.Messages()[0].text.toStdString();
    EXPECT_EQ(form->Rows.Count(), 0);
    EXPECT_EQ(form->BookmarkSource->Tree, nullptr);
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(form->OpenButton->isEnabled());
}

TEST(BookmarkRows, RowsTakeTheFoldersOfTheirOwnLinksOnly) {
    const auto tree = ReadNetscapeBookmarks(
        "<!DOCTYPE NETSCAPE-Bookmark-file-1><H1>M</H1><DL><p>"
        "<DT><H3>a</H3><DL><p><DT><A HREF=\"http://x.example/?p=1&amp;q=2\">1</A>"
        "<DT><A HREF=\"ftp://x.example/\">f</A></DL><p>"
        "<DT><H3>b</H3><DL><p><DT><A HREF=\"http://y.example/\">2</A><DT><A HREF=\"http://x.example/?p=1&amp;q=2\">3</A></DL><p>"
        "</DL><p>",
        {});
    TURLRows rows;
    // As a reader made them: the attribute's bytes; a row of its own before them; one the
    // tree does not have between them.
    for (const char* url : {"http://z.example/", "http://x.example/?p=1&amp;q=2", "http://odd.example/", "http://y.example/",
                            "http://x.example/?p=1&q=2"})
        rows.Add()->URL = url;
    SetBookmarkFolders(*tree, rows, 1);
    std::vector<std::string> folders;
    for (int i = 0; i < rows.Count(); ++i) folders.push_back(rows.Item(i)->Folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"", "M/a", "", "M/b", "M/b"}));
}

// Checks what a cleaned copy holds: a broken link moved (or left out), a permanent redirect
// followed when asked, a temporary one never.
TEST_F(BookmarkWindow, TheFolderKeepingSaveTypeWritesTheSourcesTreeWithTheVerdicts) {
    configForm->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
    form->OpenFiles({FixtureExport()});
    ASSERT_EQ(form->Rows.Count(), 3);
    TURLstat* kyoto = form->Rows.Item(0);
    kyoto->StatusCode = 404;
    kyoto->SetResult(TCheckResult::Broken);
    TURLstat* paris = form->Rows.Item(1);
    paris->StatusCode = 200;
    paris->FinalURL = "https://127.0.0.1:9/paris-new";
    paris->PermanentRedirect = true;
    paris->SetResult(TCheckResult::OK);
    TURLstat* bar = form->Rows.Item(2);
    bar->StatusCode = 200;
    bar->FinalURL = "http://127.0.0.1:9/bar-for-now";
    bar->PermanentRedirect = false;
    bar->SetResult(TCheckResult::OK);

    EXPECT_TRUE(form->SaveDialog1.Filter.endsWith(QString::fromUtf8("|ブックマーク（フォルダを保持）|*.html;*.htm")));
    const std::string saved = Local(FDir.filePath(QStringLiteral("cleaned.html")));
    const struct {
        bool drop, follow;
        std::vector<std::string> links;
    } cases[] = {
        {false, false, {"Bookmarks Menu/リンク切れ/Bookmarks Menu/旅行 | 京都 | http://127.0.0.1:9/kyoto",
                        "Bookmarks Menu/旅行/海外 | Paris & more | https://127.0.0.1:9/paris",
                        "Bookmarks Menu/旅行 | Most visited | place:sort=8&maxResults=10",
                        "Bookmarks Toolbar | On the bar | http://127.0.0.1:9/bar"}},
        {true, true, {"Bookmarks Menu/旅行/海外 | Paris & more | https://127.0.0.1:9/paris-new",
                      "Bookmarks Menu/旅行 | Most visited | place:sort=8&maxResults=10",
                      "Bookmarks Toolbar | On the bar | http://127.0.0.1:9/bar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop ? "left out, redirects followed" : "moved");
        dialogs.PushFile(QString::fromStdString(saved), BookmarkTreeFilterIndex);
        dialogs.Push([&](TDialogRequest& request) {
            auto* options = qobject_cast<TBookmarkSaveForm*>(request.form);
            if (!options) return static_cast<int>(mrCancel);
            EXPECT_FALSE(options->DropBrokenCheckBox->isChecked() && !c.drop) << "moved is the default";
            options->DropBrokenCheckBox->setChecked(c.drop);
            options->FollowRedirectsCheckBox->setChecked(c.follow);
            return static_cast<int>(mrOk);
        });
        form->SaveButtonClick();
        const auto back = ReadNetscapeBookmarks(ReadAll(saved), EnglishBookmarkRootNames());
        EXPECT_EQ(Links(*back), c.links);
        EXPECT_EQ(form->FModified, 0);
    }
    // The source's other details come back as they were.
    const auto back = ReadNetscapeBookmarks(ReadAll(saved), EnglishBookmarkRootNames());
    EXPECT_EQ(back->Children.at(1)->Root, TBookmarkNode::TRoot::Toolbar);
    // Cancelled options save nothing.
    std::remove(saved.c_str());
    dialogs.PushFile(QString::fromStdString(saved), BookmarkTreeFilterIndex);
    dialogs.PushResult(mrCancel);
    form->SaveButtonClick();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved)));
}

TEST_F(BookmarkWindow, ASourceWithoutFoldersGivesOneFlatFolder) {
    form->OpenFiles({Local(Fixture("page.html", "<a href=\"http://127.0.0.1:9/a?x=1&amp;y=2\">A &amp; B</a>"
                                                "<a href=\"http://127.0.0.1:9/b\">b</a>"))});
    form->Rows.Item(1)->StatusCode = 404;
    form->Rows.Item(1)->SetResult(TCheckResult::Broken);
    const std::string saved = Local(FDir.filePath(QStringLiteral("flat.html")));
    dialogs.PushFile(QString::fromStdString(saved), BookmarkTreeFilterIndex);
    dialogs.PushResult(mrOk);
    form->SaveButtonClick();
    const auto back = ReadNetscapeBookmarks(ReadAll(saved), {});
    EXPECT_EQ(Links(*back), (std::vector<std::string>{"ブックマークメニュー/リンク切れ/ブックマークメニュー | b | http://127.0.0.1:9/b",
                                                      "ブックマークメニュー | A & B | http://127.0.0.1:9/a?x=1&y=2"}));
}

TEST_F(BookmarkWindow, TheFolderAndRedirectedToColumnsSortAndFilter) {
    configForm->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
    form->OpenFiles({FixtureExport()});
    QHeaderView* header = form->URLListView->header();
    EXPECT_EQ(header->count(), TURLListModel::ColumnCount) << "the plain list keeps its five columns";
    ListExtrasOn();
    ASSERT_EQ(header->count(), TURLListModel::AllColumnCount);
    EXPECT_EQ(form->URLListView->model()->headerData(TURLListModel::FolderColumn, Qt::Horizontal).toString(), QString::fromUtf8("フォルダ"));
    EXPECT_EQ(form->URLListView->model()->headerData(TURLListModel::RedirectColumn, Qt::Horizontal).toString(), QString::fromUtf8("移転先"));
    // Shown before the URL, which stays last.
    EXPECT_EQ(header->visualIndex(TURLListModel::FolderColumn), 4);
    EXPECT_EQ(header->visualIndex(TURLListModel::RedirectColumn), 5);
    EXPECT_EQ(header->visualIndex(TURLListModel::URLColumn), 6);

    TURLstat* paris = form->Rows.Item(1);
    paris->StatusCode = 200;
    paris->FinalURL = "https://127.0.0.1:9/paris-new";
    paris->SetResult(TCheckResult::OK);
    const QModelIndex cell = form->URLListView->model()->index(1, TURLListModel::RedirectColumn);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("https://127.0.0.1:9/paris-new"));
    EXPECT_TRUE(cell.siblingAtColumn(TURLListModel::URLColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("paris-new")));
    EXPECT_TRUE(cell.siblingAtColumn(TURLListModel::TitleColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("paris-new")));

    auto urls = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < form->URLListView->model()->rowCount(); ++i)
            out.push_back(form->URLListView->model()->index(i, TURLListModel::URLColumn).data().toString().toStdString());
        return out;
    };
    // Each click turns the direction: ascending first.
    form->URLListViewColumnClick(form->URLListView, TURLListModel::FolderColumn);
    EXPECT_EQ(header->sortIndicatorSection(), TURLListModel::FolderColumn);
    EXPECT_EQ(urls(), (std::vector<std::string>{"http://127.0.0.1:9/kyoto", "https://127.0.0.1:9/paris", "http://127.0.0.1:9/bar"}))
        << "Bookmarks Menu/旅行, Bookmarks Menu/旅行/海外, Bookmarks Toolbar";
    form->URLListViewColumnClick(form->URLListView, TURLListModel::FolderColumn);
    EXPECT_EQ(urls(), (std::vector<std::string>{"http://127.0.0.1:9/bar", "https://127.0.0.1:9/paris", "http://127.0.0.1:9/kyoto"}));
    form->URLListViewColumnClick(form->URLListView, TURLListModel::RedirectColumn);
    EXPECT_EQ(urls().back(), "https://127.0.0.1:9/paris");

    // The search matches the folder too.
    form->ListExtras->SearchEdit->setText(QString::fromUtf8("海外"));
    EXPECT_EQ(urls(), (std::vector<std::string>{"https://127.0.0.1:9/paris"}));
    form->ListExtras->SearchEdit->setText(QStringLiteral("toolbar"));
    EXPECT_EQ(urls(), (std::vector<std::string>{"http://127.0.0.1:9/bar"}));
    form->ListExtras->SearchEdit->clear();

    // Off again: the plain five columns; on again: the extra ones come back with their widths.
    form->URLListView->setColumnWidth(TURLListModel::FolderColumn, 222);
    configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(false);
    form->ListExtras->ApplyListExtras();
    EXPECT_EQ(header->count(), TURLListModel::ColumnCount);
    EXPECT_EQ(form->URLListView->model()->index(0, TURLListModel::FolderColumn).data(), QVariant());
    ListExtrasOn();
    EXPECT_EQ(form->URLListView->columnWidth(TURLListModel::FolderColumn), 222);
    EXPECT_EQ(header->visualIndex(TURLListModel::URLColumn), 6);
}

TEST_F(BookmarkWindow, AWideWindowWidensTheTitleAsWellAsTheURL) {
    ListExtrasOn();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTreeView* view = form->URLListView;
    for (int column = 0; column < TURLListModel::AllColumnCount; ++column) view->setColumnWidth(column, 100);
    form->resize(1550, 600);
    QCoreApplication::processEvents();
    const int spare = view->viewport()->width() - 7 * 100;
    ASSERT_GT(spare, 0);
    const int title = view->columnWidth(TURLListModel::TitleColumn) - 100;
    const int url = view->columnWidth(TURLListModel::URLColumn) - 100;
    EXPECT_EQ(title + url, spare) << "the list is filled to its edge";
    EXPECT_GE(title, url) << "the title takes its share first";
    EXPECT_LE(title - url, 1);
    // The own widths are what is kept, not the filled ones.
    EXPECT_EQ(form->ListExtras->KeptColumnWidth(TURLListModel::TitleColumn), 100);
    EXPECT_EQ(form->ListExtras->KeptColumnWidth(TURLListModel::URLColumn), 100);
    // Narrower again: both give the room back.
    form->resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->columnWidth(TURLListModel::TitleColumn), 100);
    EXPECT_EQ(view->columnWidth(TURLListModel::URLColumn), 100);
    // A drag of the title's edge stands where it is dragged.
    form->resize(1550, 600);
    QCoreApplication::processEvents();
    view->header()->resizeSection(TURLListModel::TitleColumn, 300);
    EXPECT_EQ(view->columnWidth(TURLListModel::TitleColumn), 300);
    EXPECT_EQ(view->header()->length(), view->viewport()->width());
}

// The parts of the window an assistive tool reads, in both languages.
TEST_F(BookmarkWindow, TheListTheProgressBarAndTheStatusPartsHaveNamesAndDescriptions) {
    for (const char* locale : {"ja_JP", "en_US"}) {
        SCOPED_TRACE(locale);
        InstallTranslations(QLocale(QString::fromLatin1(locale)));
        TForm1 window;
        const bool english = CurrentWindowLanguage() == TWindowLanguage::English;
        const struct {
            QWidget* widget;
            const char* japanese;
            const char* englishName;
        } parts[] = {
            {window.URLListView, "リンクの一覧", "Links"},
            {window.ProgressBar, "進行状況", "Progress"},
            {window.StatusBar1->SimplePanel(), "状態", "Status"},
            {window.RunSummaryLabel, "チェックの集計", "Check summary"},
        };
        for (const auto& part : parts) {
            QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(part.widget);
            ASSERT_NE(a11y, nullptr);
            EXPECT_EQ(a11y->text(QAccessible::Name), QString::fromUtf8(english ? part.englishName : part.japanese));
            EXPECT_FALSE(a11y->text(QAccessible::Description).isEmpty()) << part.japanese;
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window.ProgressBar)->role(), QAccessible::ProgressBar);
        RemoveTranslations();
    }
}

// Every picture's ink (its outline, the "up" and in-flight marks) stands out 4.5:1 from the
// list's background, light or dark: measured on the pixels drawn on that background.
TEST_F(BookmarkWindow, TheRowPicturesStandOutFromALightOrDarkList) {
    QPalette dark = form->palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    QPalette light = form->palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    for (const QPalette* palette : {&light, &dark}) {
        const QColor base = palette->color(QPalette::Base);
        SCOPED_TRACE(base.name().toStdString());
        form->setPalette(*palette);
        ASSERT_EQ(form->URLListView->palette().color(QPalette::Base), base);
        ASSERT_EQ(form->ImageList1.size(), 7u);
        for (const int picture : {0, 1, 2, 3, 5, 6}) {
            QImage drawn(form->ImageList1[static_cast<size_t>(picture)].size(), QImage::Format_RGB32);
            drawn.fill(base);
            {
                QPainter p(&drawn);
                p.drawPixmap(0, 0, form->ImageList1[static_cast<size_t>(picture)]);
            }
            double best = 1;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) best = std::max(best, ContrastRatio(drawn.pixelColor(x, y), base));
            EXPECT_GE(best, 4.5) << "picture " << picture;
        }
    }
}

}  // namespace

// Bookmarks read from browser profiles: a profile that a real Firefox made and holds open, read
// while it runs, against what SQLite itself reads from the same database; a Chromium bookmark
// file; and finding the profiles of a home folder.
#include "BookmarkTree.h"
#include "BrowserBookmarks.h"
#include "RunningFirefox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) { return BookmarkFixture(name); }

// "folder/sub/title -> url" for every link, in order.
void Flatten(const TBookmarkNode& folder, const std::string& path, std::vector<std::string>& out) {
    for (const auto& child : folder.Children) {
        if (child->Kind == TBookmarkNode::TKind::Folder)
            Flatten(*child, path.empty() ? child->Title : path + "/" + child->Title, out);
        else if (child->Kind == TBookmarkNode::TKind::Link)
            out.push_back(path + "/" + child->Title + " -> " + child->URL);
    }
}

std::vector<std::string> Flattened(const TBookmarkNode& tree) {
    std::vector<std::string> out;
    Flatten(tree, {}, out);
    return out;
}

void WriteFile(const QString& path, const std::string& bytes) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
}

TEST(BrowserBookmarks, AFirefoxProfileIsReadWhileTheBrowserRuns) {
    TRunningFirefox firefox;
    if (!firefox.Installed()) GTEST_SKIP() << "needs Debian's firefox-esr";
    ASSERT_TRUE(firefox.WaitForImport()) << "Firefox did not import the fixture's bookmarks";
    ASSERT_TRUE(firefox.Running());
    const std::string places = QFile::encodeName(firefox.Places()).toStdString();
    const QByteArray before = [&] {
        QFile f(firefox.Places());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(QFileInfo(QFileInfo(firefox.Places()).path() + QStringLiteral("/lock")).exists() ||
                QFileInfo(QFileInfo(firefox.Places()).path() + QStringLiteral("/.parentlock")).exists())
        << "the browser holds its profile";

    const auto tree = ReadProfileBookmarks(QFile::encodeName(QFileInfo(firefox.Places()).path()).toStdString(), {});
    EXPECT_EQ(Flattened(*tree), (std::vector<std::string>{
                                    "ブックマークメニュー/旅行/京都 -> http://127.0.0.1:9/kyoto",
                                    "ブックマークメニュー/旅行/海外/Paris & more -> https://127.0.0.1:9/paris",
                                    "ブックマークメニュー/旅行/Most visited -> place:sort=8&maxResults=10",
                                    "ブックマークツールバー/On the bar -> http://127.0.0.1:9/bar",
                                }));
    const TBookmarkNode& travel = *tree->Children.at(0)->Children.at(0);
    EXPECT_EQ(travel.Added, 1700000000);
    const TBookmarkNode& kyoto = *travel.Children.at(0);
    EXPECT_EQ(kyoto.Added, 1700000001);
    EXPECT_EQ(kyoto.Tags, "japan,trip");
    EXPECT_EQ(kyoto.ShortcutURL, "kyo");
    EXPECT_EQ(travel.Children.at(2)->Kind, TBookmarkNode::TKind::Separator) << "the browser's order, separators kept";
    EXPECT_EQ(tree->Children.at(1)->Root, TBookmarkNode::TRoot::Toolbar);

    // The same links in the same order as SQLite reads them from the browser's database.
    QTemporaryDir copy;
    QFile::copy(firefox.Places(), copy.filePath(QStringLiteral("p.sqlite")));
    QFile::copy(firefox.Places() + QStringLiteral("-wal"), copy.filePath(QStringLiteral("p.sqlite-wal")));
    std::vector<std::string> direct;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        db.setDatabaseName(copy.filePath(QStringLiteral("p.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "WITH RECURSIVE t(id, path, k) AS (SELECT id, '', printf('%06d', position) FROM moz_bookmarks "
            "WHERE guid IN ('menu________', 'toolbar_____') UNION ALL SELECT b.id, t.path || '/' || b.title, "
            "t.k || printf('%06d', b.position) FROM moz_bookmarks b JOIN t ON b.parent = t.id) "
            "SELECT p.url FROM t JOIN moz_bookmarks b ON b.id = t.id JOIN moz_places p ON p.id = b.fk "
            "WHERE b.type = 1 ORDER BY t.k")));
        while (q.next()) direct.push_back(q.value(0).toString().toStdString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    std::vector<std::string> read;
    for (const auto& line : Flattened(*tree)) read.push_back(line.substr(line.find(" -> ") + 4));
    EXPECT_EQ(read, direct);

    QFile after(firefox.Places());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll().size(), before.size()) << "the browser's database is never written by the reading";
    EXPECT_TRUE(firefox.Running());
}

TEST(BrowserBookmarks, AChromiumBookmarkFile) {
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("Default"));
    QDir().mkpath(profile);
    // date_added counts microseconds since 1601: 13344473600000000 is 1700000000 Unix seconds.
    WriteFile(profile + QStringLiteral("/Bookmarks"), R"({
   "checksum": "0", "version": 1,
   "roots": {
      "bookmark_bar": { "children": [
            { "date_added": "13344473600000000", "id": "5", "name": "Bar link", "type": "url", "url": "https://bar.example/" },
            { "children": [ { "date_added": "13344473601000000", "id": "7", "name": "深い", "type": "url", "url": "http://deep.example/" } ],
              "date_added": "13344473600000000", "date_modified": "13344473700000000", "id": "6", "name": "Folder", "type": "folder" } ],
         "date_added": "13344473500000000", "id": "1", "name": "Bookmarks bar", "type": "folder" },
      "other": { "children": [ { "id": "8", "name": "Settings", "type": "url", "url": "chrome://settings/" } ], "id": "2", "name": "Other bookmarks", "type": "folder" },
      "synced": { "children": [], "id": "3", "name": "Mobile bookmarks", "type": "folder" }
   }
})");
    const std::string path = QFile::encodeName(profile).toStdString();
    EXPECT_EQ(ProfileKindOf(path), TProfileKind::Chromium);
    const auto tree = ReadProfileBookmarks(path, EnglishBookmarkRootNames());
    EXPECT_EQ(Flattened(*tree), (std::vector<std::string>{"Bookmarks Toolbar/Bar link -> https://bar.example/",
                                                          "Bookmarks Toolbar/Folder/深い -> http://deep.example/",
                                                          "Other Bookmarks/Settings -> chrome://settings/"}));
    EXPECT_EQ(tree->Children.at(0)->Children.at(0)->Added, 1700000000);
    EXPECT_EQ(tree->Children.at(0)->Children.at(1)->LastModified, 1700000100);
}

// A Bookmarks file that Debian's Chromium wrote after importing its own initial bookmarks: the
// same links, in the same order, as the export they came from reads with the program's reader.
TEST(BrowserBookmarks, AFileThatChromiumWroteFromItsOwnImport) {
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("Default"));
    QDir().mkpath(profile);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("chromium-Bookmarks")), profile + QStringLiteral("/Bookmarks")));
    const std::string path = QFile::encodeName(profile).toStdString();
    ASSERT_EQ(ProfileKindOf(path), TProfileKind::Chromium);
    const auto tree = ReadProfileBookmarks(path, EnglishBookmarkRootNames());
    EXPECT_EQ(Flattened(*tree), (std::vector<std::string>{"Bookmarks Toolbar/Debian.org -> https://www.debian.org/",
                                                          "Bookmarks Toolbar/Latest News -> https://www.debian.org/News/",
                                                          "Bookmarks Toolbar/Help -> https://www.debian.org/support"}));
    EXPECT_GT(tree->Children.at(0)->Children.at(0)->Added, 1700000000) << "Chromium's microseconds since 1601";

    std::ifstream in(Fixture("chromium-initial_bookmarks.html"), std::ios::binary);
    const std::string exported((std::istreambuf_iterator<char>(in)), {});
    const auto source = ReadNetscapeBookmarks(exported, EnglishBookmarkRootNames());
    std::vector<std::string> imported, read;
    ForEachBookmark(*tree, [&](const TBookmarkNode& link, const std::vector<std::string>&) { imported.push_back(link.Title + " " + link.URL); });
    ForEachBookmark(*source, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        read.push_back(link.Title + " " + link.URL);
        EXPECT_EQ(folders, (std::vector<std::string>{"Bookmarks Bar"}));
    });
    EXPECT_EQ(read, imported);
    EXPECT_EQ(source->Children.at(0)->Root, TBookmarkNode::TRoot::Toolbar);
}

TEST(BrowserBookmarks, WhatIsNotAProfileSaysSo) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::string bytes;
        TProfileKind looksLike;
    } cases[] = {
        {"places.sqlite", "not a database at all", TProfileKind::None},
        {"Bookmarks", "{\"no roots\": 1}", TProfileKind::None},
        {"Bookmarks", "{\"roots\": {\"bookmark_bar\": ", TProfileKind::Chromium},
        {"places.sqlite", std::string("SQLite format 3\0", 16) + std::string(2000, 'x'), TProfileKind::Firefox},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        WriteFile(file, c.bytes);
        const std::string path = QFile::encodeName(file).toStdString();
        EXPECT_EQ(ProfileKindOf(path), c.looksLike) << c.bytes;
        EXPECT_THROW(ReadProfileBookmarks(path, {}), EBookmarkSource) << c.bytes;
    }
    EXPECT_THROW(ReadChromiumBookmarks(QFile::encodeName(dir.filePath(QStringLiteral("Bookmarks"))).toStdString(), {}),
                 EBookmarkSource);
    EXPECT_THROW(ReadFirefoxBookmarks(QFile::encodeName(dir.filePath(QStringLiteral("places.sqlite"))).toStdString(), {}),
                 EBookmarkSource);
}

TEST(BrowserBookmarks, TheProfilesOfAHomeFolder) {
    QTemporaryDir home;
    const QString firefox = home.filePath(QStringLiteral(".mozilla/firefox"));
    QDir().mkpath(firefox + QStringLiteral("/abc.default-release"));
    QDir().mkpath(firefox + QStringLiteral("/empty.unused"));
    WriteFile(firefox + QStringLiteral("/profiles.ini"),
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\n\n"
              "[Profile1]\nName=unused\nIsRelative=1\nPath=empty.unused\n");
    WriteFile(firefox + QStringLiteral("/abc.default-release/places.sqlite"), "SQLite format 3");
    const QString config = home.filePath(QStringLiteral(".config"));
    for (const char* folder : {"chromium/Default", "chromium/Profile 1", "BraveSoftware/Brave-Browser/Default"}) {
        QDir().mkpath(config + QStringLiteral("/") + QString::fromLatin1(folder));
        WriteFile(config + QStringLiteral("/") + QString::fromLatin1(folder) + QStringLiteral("/Bookmarks"), "{\"roots\":{}}");
    }
    std::vector<std::string> labels;
    for (const auto& profile : FindBrowserProfiles(QFile::encodeName(home.path()).toStdString(), QFile::encodeName(config).toStdString()))
        labels.push_back(profile.Label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Firefox — default-release", "Chromium — Default", "Chromium — Profile 1",
                                                "Brave — Default"}));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every link with its path, dates, tags and keyword; separators as "--".
void Describe(const TBookmarkNode& folder, const std::string& path, std::vector<std::string>& out) {
    for (const auto& child : folder.Children) {
        if (child->Kind == TBookmarkNode::TKind::Folder) {
            out.push_back(path + "/" + child->Title + "/ added " + std::to_string(child->Added));
            Describe(*child, path + "/" + child->Title, out);
        } else if (child->Kind == TBookmarkNode::TKind::Separator) {
            out.push_back(path + " --");
        } else {
            out.push_back(path + "/" + child->Title + " -> " + child->URL + " added " + std::to_string(child->Added) + " tags " +
                          child->Tags + " keyword " + child->ShortcutURL);
        }
    }
}

std::vector<std::string> Described(const TBookmarkNode& tree) {
    std::vector<std::string> out;
    Describe(tree, {}, out);
    return out;
}

TEST(BookmarkTree, AnExportReadsAsTheBrowserImportsIt) {
    const auto tree = ReadNetscapeBookmarks(ReadAll(Fixture("firefox-import.html")), {});
    EXPECT_EQ(Described(*tree), (std::vector<std::string>{
                                    "/Bookmarks Menu/ added 0",
                                    "/Bookmarks Menu/旅行/ added 1700000000",
                                    "/Bookmarks Menu/旅行/京都 -> http://127.0.0.1:9/kyoto added 1700000001 tags japan,trip keyword kyo",
                                    "/Bookmarks Menu/旅行/海外/ added 1700000002",
                                    "/Bookmarks Menu/旅行/海外/Paris & more -> https://127.0.0.1:9/paris added 1700000003 tags  keyword ",
                                    "/Bookmarks Menu/旅行 --",
                                    "/Bookmarks Menu/旅行/Most visited -> place:sort=8&maxResults=10 added 0 tags  keyword ",
                                    "/Bookmarks Toolbar/ added 1700000004",
                                    "/Bookmarks Toolbar/On the bar -> http://127.0.0.1:9/bar added 1700000006 tags  keyword ",
                                }));
    EXPECT_EQ(tree->Children.at(1)->Root, TBookmarkNode::TRoot::Toolbar);
    std::vector<std::string> paths;
    ForEachBookmark(*tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        paths.push_back(FolderPathText(folders) + " " + link.Title);
    });
    EXPECT_EQ(paths, (std::vector<std::string>{"Bookmarks Menu/旅行 京都", "Bookmarks Menu/旅行/海外 Paris & more",
                                               "Bookmarks Menu/旅行 Most visited", "Bookmarks Toolbar On the bar"}));
}

TEST(BookmarkTree, MarkupThatIsNotAnExportOrIsHostile) {
    EXPECT_TRUE(IsNetscapeBookmarkFile("\xEF\xBB\xBF\n <!doctype netscape-bookmark-file-1>\n<DL>"));
    EXPECT_FALSE(IsNetscapeBookmarkFile("<html><DL>"));
    // Deep folders cost no more than the file: past the bound their links go to the last folder kept.
    std::string deep = "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><p>";
    for (int i = 0; i < 5000; ++i) deep += "<DT><H3>f</H3><DL><p>";
    deep += "<DT><A HREF=\"http://deep.example/\">deep</A>";
    const auto tree = ReadNetscapeBookmarks(deep, {});
    int links = 0;
    ForEachBookmark(*tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        ++links;
        EXPECT_EQ(link.URL, "http://deep.example/");
        EXPECT_LE(folders.size(), 260u);
    });
    EXPECT_EQ(links, 1);
}

// Each link's verdict by its URL.
std::function<TBookmarkVerdict(const TBookmarkNode&)> Verdicts(std::vector<std::pair<std::string, TBookmarkVerdict>> byURL) {
    return [byURL](const TBookmarkNode& link) {
        for (const auto& [url, verdict] : byURL)
            if (url == link.URL) return verdict;
        return TBookmarkVerdict{};
    };
}

TEST(BookmarkTree, TheCleanedCopyReadsBackAsTheSameTree) {
    const auto tree = ReadNetscapeBookmarks(ReadAll(Fixture("firefox-import.html")), {});
    const std::string kept = WriteNetscapeBookmarks(*tree, {TBrokenBookmarks::Keep, false, "Broken links"}, {});
    EXPECT_EQ(Described(*ReadNetscapeBookmarks(kept, {})), Described(*tree));
    EXPECT_NE(kept.find("<DT><H3 ADD_DATE=\"1700000004\" LAST_MODIFIED=\"1700000005\" PERSONAL_TOOLBAR_FOLDER=\"true\">"), std::string::npos);

    const auto verdicts = Verdicts({{"http://127.0.0.1:9/kyoto", {true, {}}},
                                    {"https://127.0.0.1:9/paris", {false, "https://127.0.0.1:9/paris-new"}}});
    const std::string moved = WriteNetscapeBookmarks(*tree, {TBrokenBookmarks::Move, true, "Broken links"}, verdicts);
    const auto movedTree = ReadNetscapeBookmarks(moved, {});
    std::vector<std::string> paths;
    ForEachBookmark(*movedTree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        paths.push_back(FolderPathText(folders) + " " + link.URL);
    });
    EXPECT_EQ(paths, (std::vector<std::string>{"Bookmarks Menu/Broken links/Bookmarks Menu/旅行 http://127.0.0.1:9/kyoto",
                                               "Bookmarks Menu/旅行/海外 https://127.0.0.1:9/paris-new",
                                               "Bookmarks Menu/旅行 place:sort=8&maxResults=10",
                                               "Bookmarks Toolbar http://127.0.0.1:9/bar"}));
    const std::string dropped = WriteNetscapeBookmarks(*tree, {TBrokenBookmarks::Drop, false, "Broken links"}, verdicts);
    EXPECT_EQ(dropped.find("kyoto"), std::string::npos);
    EXPECT_NE(dropped.find("https://127.0.0.1:9/paris\""), std::string::npos) << "a redirect is followed only when asked";
}

TEST(BookmarkTree, TextsAreWrittenAsText) {
    auto tree = TBookmarkNode::NewFolder({});
    auto menu = TBookmarkNode::NewFolder("<b>Menu</b>", TBookmarkNode::TRoot::Menu);
    auto link = std::make_unique<TBookmarkNode>();
    link->Title = "t<meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/\">";
    link->URL = "http://h.example/\"><form action=http://evil.example/><input name=pw>";
    menu->Children.push_back(std::move(link));
    tree->Children.push_back(std::move(menu));
    const std::string written = WriteNetscapeBookmarks(*tree, {}, {});
    EXPECT_EQ(written.find("<meta http-equiv=\"refresh\""), std::string::npos);
    EXPECT_EQ(written.find("<form"), std::string::npos);
    EXPECT_EQ(written.find("<b>"), std::string::npos);
    const auto back = ReadNetscapeBookmarks(written, {});
    EXPECT_EQ(back->Children.at(0)->Title, "<b>Menu</b>");
    EXPECT_EQ(back->Children.at(0)->Children.at(0)->Title, "t<meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/\">");
    EXPECT_EQ(back->Children.at(0)->Children.at(0)->URL, "http://h.example/%22%3E%3Cform action=http://evil.example/%3E%3Cinput name=pw%3E");
}

TEST(BookmarkTree, FirefoxImportsTheCleanedCopyAsTheSameTree) {
    const auto tree = ReadNetscapeBookmarks(ReadAll(Fixture("firefox-import.html")), EnglishBookmarkRootNames());
    QTemporaryDir dir;
    const std::string cleaned = QFile::encodeName(dir.filePath(QStringLiteral("cleaned.html"))).toStdString();
    const auto verdicts = Verdicts({{"https://127.0.0.1:9/paris", {true, {}}}});
    const std::string written = WriteNetscapeBookmarks(*tree, {TBrokenBookmarks::Move, false, "Broken links"}, verdicts);
    std::ofstream(cleaned, std::ios::binary) << written;
    TRunningFirefox firefox(cleaned);
    if (!firefox.Installed()) GTEST_SKIP() << "needs Debian's firefox-esr";
    ASSERT_TRUE(firefox.WaitForImport("On the bar"));
    const auto imported = ReadFirefoxBookmarks(QFile::encodeName(firefox.Places()).toStdString(), EnglishBookmarkRootNames());
    auto expected = Described(*ReadNetscapeBookmarks(written, EnglishBookmarkRootNames()));
    auto got = Described(*imported);
    // The menu's own dates are the profile's, not the file's.
    for (auto* list : {&expected, &got})
        for (auto& line : *list)
            if (line.rfind("/Bookmarks Menu/ added", 0) == 0 || line.rfind("/Bookmarks Toolbar/ added", 0) == 0)
                line = line.substr(0, line.find(" added"));
    // Firefox dates what came without a date when it imports it.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (const size_t at = expected[i].find(" added 0"); at != std::string::npos && got[i].rfind(" added ") == at)
            got[i] = got[i].substr(0, at) + " added 0" + got[i].substr(std::min(got[i].size(), got[i].find(' ', at + 7)));
    EXPECT_EQ(got, expected);
    EXPECT_NE(std::find(got.begin(), got.end(),
                        "/Bookmarks Menu/Broken links/Bookmarks Menu/旅行/海外/Paris & more -> https://127.0.0.1:9/paris added 1700000003 tags  keyword "),
              got.end());
}

}  // namespace

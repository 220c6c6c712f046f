// hrefscout-check on bookmarks: a browser's profile as a source (a profile a real Firefox made
// and holds open), the profiles of a home folder, the folder paths of an export, and the cleaned
// copy of --format bookmarks-tree read back by the program's readers and by that Firefox's own
// import.
#include "BookmarkTree.h"
#include "BrowserBookmarks.h"
#include "RunningFirefox.h"
#include "CheckerRun.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "URLRows.h"
#include "UFindURLs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "folder/sub: title -> url" for every link of a tree, in order.
std::vector<std::string> Links(const TBookmarkNode& tree) {
    std::vector<std::string> out;
    ForEachBookmark(tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        out.push_back(FolderPathText(folders) + ": " + link.Title + " -> " + link.URL);
    });
    return out;
}

// Every node of a tree: folders with their mark of the browser's own, links with their dates,
// tags and keyword, separators.
void Describe(const TBookmarkNode& folder, const std::string& path, std::vector<std::string>& out) {
    for (const auto& child : folder.Children) {
        switch (child->Kind) {
        case TBookmarkNode::TKind::Folder:
            out.push_back(path + "/" + child->Title + "/ root " + std::to_string(static_cast<int>(child->Root)));
            Describe(*child, path + "/" + child->Title, out);
            break;
        case TBookmarkNode::TKind::Separator: out.push_back(path + " --"); break;
        case TBookmarkNode::TKind::Link:
            out.push_back(path + "/" + child->Title + " -> " + child->URL + " added " + std::to_string(child->Added) +
                          " tags " + child->Tags + " keyword " + child->ShortcutURL);
            break;
        }
    }
}

std::vector<std::string> Described(const TBookmarkNode& tree) {
    std::vector<std::string> out;
    Describe(tree, {}, out);
    return out;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

class CheckBookmarks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.Route("/ok", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
        server.Route("/moved", "HTTP/1.0 301 Moved Permanently\r\nLocation: /moved-on\r\n\r\n");
        server.Route("/moved-on", "HTTP/1.0 308 Permanent Redirect\r\nLocation: /new\r\n\r\n");
        server.Route("/new", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/away", "HTTP/1.0 302 Found\r\nLocation: /new\r\n\r\n");
        server.Route("/loop", "HTTP/1.0 301 Moved Permanently\r\nLocation: /loop\r\n\r\n");
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // A browser's export of links to the server: folders, a separator, a smart folder, the
    // toolbar, and the attributes an import keeps.
    std::string Export(const std::string& name = "export.html") {
        const std::string bytes =
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
            "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n"
            "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\">旅行</H3>\n    <DL><p>\n"
            "        <DT><A HREF=\"" + server.Url("/ok") + "\" ADD_DATE=\"1700000001\" SHORTCUTURL=\"kyo\" TAGS=\"japan,trip\">京都</A>\n"
            "        <DT><H3 ADD_DATE=\"1700000002\">海外</H3>\n        <DL><p>\n"
            "            <DT><A HREF=\"" + server.Url("/gone") + "\" ADD_DATE=\"1700000003\">Paris &amp; more</A>\n"
            "            <DT><A HREF=\"" + server.Url("/moved") + "\" ADD_DATE=\"1700000004\">Moved</A>\n"
            "        </DL><p>\n        <HR>\n"
            "        <DT><A HREF=\"place:sort=8&maxResults=10\">Most visited</A>\n"
            "        <DT><A HREF=\"" + server.Url("/away") + "?a=1&amp;b=2\" ADD_DATE=\"1700000005\">Away</A>\n"
            "    </DL><p>\n"
            "    <DT><A HREF=\"" + server.Url("/loop") + "\" ADD_DATE=\"1700000006\">Loop</A>\n"
            "    <DT><H3 ADD_DATE=\"1700000007\" LAST_MODIFIED=\"1700000008\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n"
            "    <DL><p>\n"
            "        <DT><A HREF=\"" + server.Url("/ok") + "?bar\" ADD_DATE=\"1700000009\">On the bar</A>\n"
            "    </DL><p>\n</DL><p>\n";
        WriteBytes(Path(name), bytes);
        return Path(name);
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "HOME", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        env.insert("TZ", "Asia/Tokyo");
        env.insert("LANG", "C.UTF-8");
        return env;
    }

    RunResult Run(const QStringList& args) { return Run(args, Environment()); }
    RunResult Run(const QStringList& args, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), QStringList{"--no-config"} << args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // The server answers in this thread's event loop.
        return FinishRun(p);
    }

    // The run's JSON Lines as objects.
    std::vector<QJsonObject> Rows(const RunResult& r) { return JsonRows(r.out); }

    QTemporaryDir dir;
    ScriptedHttpServer server;
};

// A profile that Firefox made and holds open, named by its folder or its database: every
// bookmark a row with its title, folder path and date added, in the browser's order; the smart
// folder and the browser's own page skipped and counted; the database left as it was.
TEST_F(CheckBookmarks, AFirefoxProfileIsASourceWhileTheBrowserRuns) {
    std::string bytes = ReadAll(Export());
    bytes.insert(bytes.rfind("</DL><p>"), "    <DT><A HREF=\"about:config\" ADD_DATE=\"1700000010\">Settings</A>\n");
    WriteBytes(Path("export.html"), bytes);
    TRunningFirefox firefox(Path("export.html"));
    if (!firefox.Installed()) GTEST_SKIP() << "needs Debian's firefox-esr";
    // The import fills the menu and the toolbar one after the other.
    ASSERT_TRUE(firefox.WaitForImport("Settings") && firefox.WaitForImport("On the bar")) << "Firefox did not import the bookmarks";
    const std::string profile = QFile::encodeName(QFileInfo(firefox.Places()).path()).toStdString();
    const QByteArray before = [&] {
        QFile f(firefox.Places());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const struct {
        std::string expected;
    } paths[] = {{"Bookmarks Menu/旅行"}, {"Bookmarks Menu/旅行/海外"}, {"Bookmarks Menu/旅行/海外"},
                 {"Bookmarks Menu/旅行"}, {"Bookmarks Menu"},          {"Bookmarks Toolbar"}};
    for (const std::string& source : {profile, profile + "/places.sqlite"}) {
        SCOPED_TRACE(source);
        const RunResult r = Run({"--format", "jsonl", Q(source)});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::vector<QJsonObject> rows = Rows(r);
        ASSERT_EQ(rows.size(), std::size(paths)) << r.out;
        const char* titles[] = {"京都", "Paris & more", "Moved", "Away", "Loop", "On the bar"};
        const char* urls[] = {"/ok", "/gone", "/moved", "/away?a=1&b=2", "/loop", "/ok?bar"};
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["title"].toString().toStdString(), titles[i]) << i;
            EXPECT_EQ(rows[i]["url"].toString().toStdString(), server.Url(urls[i])) << i;
            EXPECT_EQ(rows[i]["folder"].toString().toStdString(), paths[i].expected) << i;
            EXPECT_EQ(rows[i]["source"].toString().toStdString(), source) << i;
        }
        EXPECT_EQ(rows[0]["added"].toString().toStdString(), "2023-11-14T22:13:21Z");
        EXPECT_EQ(rows[5]["added"].toString().toStdString(), "2023-11-14T22:13:29Z");
        EXPECT_NE(r.err.find("; 2 links of other schemes skipped (about 1, place 1)"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(firefox.Running());
    QFile after(firefox.Places());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The browser itself may rewrite pages of its database (its own upkeep after the import);
    // a write of the reading would show in the size, as a journal or a checkpoint does.
    EXPECT_EQ(after.readAll().size(), before.size()) << "the browser's database is never written";
}

TEST_F(CheckBookmarks, AChromiumBookmarkFileIsASource) {
    // date_added counts microseconds since 1601: 13344473600000000 is 1700000000 Unix seconds.
    WriteBytes(Path("Default/Bookmarks"), R"({"checksum": "0", "version": 1, "roots": {
      "bookmark_bar": {"children": [
          {"date_added": "13344473600000000", "id": "5", "name": "Bar link", "type": "url", "url": ")" + server.Url("/ok") + R"("},
          {"children": [{"date_added": "13344473601000000", "id": "7", "name": "深い", "type": "url", "url": ")" +
                                                  server.Url("/gone") + R"("}],
           "id": "6", "name": "Folder", "type": "folder"}],
        "id": "1", "name": "Bookmarks bar", "type": "folder"},
      "other": {"children": [{"id": "8", "name": "Settings", "type": "url", "url": "chrome://settings/"}],
                "id": "2", "name": "Other bookmarks", "type": "folder"},
      "synced": {"children": [], "id": "3", "name": "Mobile bookmarks", "type": "folder"}}})");
    for (const std::string& source : {Path("Default"), Path("Default/Bookmarks")}) {
        SCOPED_TRACE(source);
        const RunResult r = Run({"--format", "jsonl", Q(source)});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::vector<QJsonObject> rows = Rows(r);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(rows[0]["folder"].toString().toStdString(), "Bookmarks Toolbar");
        EXPECT_EQ(rows[0]["added"].toString().toStdString(), "2023-11-14T22:13:20Z");
        EXPECT_EQ(rows[1]["folder"].toString().toStdString(), "Bookmarks Toolbar/Folder");
        EXPECT_EQ(rows[1]["title"].toString().toStdString(), "深い");
        EXPECT_EQ(rows[1]["result"].toString().toStdString(), "broken");
        EXPECT_NE(r.err.find("; 1 link of other schemes skipped (chrome 1)"), std::string::npos) << r.err;
    }
    // A Japanese desktop names the browser's own folders in Japanese.
    QProcessEnvironment env = Environment();
    env.insert("LANG", "ja_JP.UTF-8");
    env.insert("LC_ALL", "ja_JP.UTF-8");
    const std::vector<QJsonObject> rows = Rows(Run({"--format", "jsonl", Q(Path("Default"))}, env));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["folder"].toString().toStdString(), "ブックマークツールバー/Folder");
}

TEST_F(CheckBookmarks, AnExportsRowsKeepTheirFoldersUnderBothReaders) {
    const std::string source = Export();
    for (const QStringList& mode : {QStringList{}, QStringList{"--classic", "--https"}}) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const std::vector<QJsonObject> rows = Rows(Run(QStringList{"--format", "jsonl"} << mode << Q(source)));
        ASSERT_EQ(rows.size(), 6u);
        const char* folders[] = {"Bookmarks Menu/旅行", "Bookmarks Menu/旅行/海外", "Bookmarks Menu/旅行/海外",
                                 "Bookmarks Menu/旅行", "Bookmarks Menu", "Bookmarks Toolbar"};
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["folder"].toString().toStdString(), folders[i]) << i;
        EXPECT_EQ(rows[3]["added"].toString().toStdString(), "2023-11-14T22:13:25Z");
    }
    // A page that is no export has no folders.
    WriteBytes(Path("page.html"), "<A HREF=\"" + server.Url("/ok") + "\">A</A>");
    const std::vector<QJsonObject> rows = Rows(Run({"--format", "jsonl", Q(Path("page.html"))}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["folder"].isNull());
    EXPECT_TRUE(rows[0]["added"].isNull());
}

// A redirect that never ends is a broken link under today's rules, a warning in the window's.
TEST_F(CheckBookmarks, ARedirectLoopIsBrokenUnlessClassic) {
    WriteBytes(Path("page.html"), "<A HREF=\"" + server.Url("/loop") + "\">Loop</A>");
    const struct {
        QStringList mode;
        const char* result;
    } cases[] = {{{}, "broken"}, {{"--classic"}, "warning"}};
    for (const auto& c : cases) {
        const std::vector<QJsonObject> rows = Rows(Run(QStringList{"--format", "jsonl"} << c.mode << Q(Path("page.html"))));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["result"].toString().toStdString(), c.result);
        EXPECT_EQ(rows[0]["error"].toString().toStdString(), "too_many_redirects");
        EXPECT_EQ(rows[0]["status_code"].toInt(), 301);
    }
}

TEST_F(CheckBookmarks, TheProfilesOfTheCurrentUserAreListed) {
    const std::string home = Path("home");
    WriteBytes(home + "/.mozilla/firefox/profiles.ini",
               "[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\n");
    WriteBytes(home + "/.mozilla/firefox/abc.default-release/places.sqlite", "SQLite format 3");
    WriteBytes(Path("config/chromium/Default/Bookmarks"), "{\"roots\":{}}");
    QProcessEnvironment env = Environment();
    env.insert("HOME", Q(home));
    env.insert("XDG_CONFIG_HOME", Q(Path("config")));
    const RunResult r = Run({"--list-profiles"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Firefox — default-release\t" + home + "/.mozilla/firefox/abc.default-release/places.sqlite\n"
                     "Chromium — Default\t" + Path("config/chromium/Default/Bookmarks") + "\n");
    EXPECT_EQ(r.err, "");
    // Without XDG_CONFIG_HOME the configuration is under the home folder.
    env.remove("XDG_CONFIG_HOME");
    EXPECT_EQ(Lines(Run({"--list-profiles"}, env).out).size(), 1u);
    env.insert("HOME", Q(Path("empty")));
    const RunResult none = Run({"--list-profiles"}, env);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "hrefscout-check: no browser profile with bookmarks found\n");
}

// The cleaned copy: the export's own tree with broken links moved, dropped or kept, and moved
// links following their permanent redirects only when asked; read back by the program's readers
// as the same tree.
TEST_F(CheckBookmarks, TheCleanedCopyIsTheSourcesTreeWithTheCheckApplied) {
    const std::string source = Export();
    const std::string gone = server.Url("/gone"), moved = server.Url("/moved"), loop = server.Url("/loop");
    const std::string okURL = server.Url("/ok"), away = server.Url("/away?a=1&b=2"), bar = server.Url("/ok?bar");
    const struct {
        const char* name;
        QStringList args;
        std::vector<std::string> links;
    } cases[] = {
        {"move, the default",
         {},
         {"Bookmarks Menu/Broken links/Bookmarks Menu/旅行/海外: Paris & more -> " + gone,
          "Bookmarks Menu/Broken links/Bookmarks Menu: Loop -> " + loop, "Bookmarks Menu/旅行: 京都 -> " + okURL,
          "Bookmarks Menu/旅行/海外: Moved -> " + moved, "Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10",
          "Bookmarks Menu/旅行: Away -> " + away, "Bookmarks Toolbar: On the bar -> " + bar}},
        {"drop, redirects followed",
         {"--broken", "drop", "--follow-permanent-redirects"},
         {"Bookmarks Menu/旅行: 京都 -> " + okURL, "Bookmarks Menu/旅行/海外: Moved -> " + server.Url("/new"),
          "Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10", "Bookmarks Menu/旅行: Away -> " + away,
          "Bookmarks Toolbar: On the bar -> " + bar}},
        {"keep",
         {"--broken=keep"},
         {"Bookmarks Menu/旅行: 京都 -> " + okURL, "Bookmarks Menu/旅行/海外: Paris & more -> " + gone,
          "Bookmarks Menu/旅行/海外: Moved -> " + moved, "Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10",
          "Bookmarks Menu/旅行: Away -> " + away, "Bookmarks Menu: Loop -> " + loop,
          "Bookmarks Toolbar: On the bar -> " + bar}},
        // The window's rules: a redirect loop is a warning, no broken link.
        {"classic",
         {"--classic", "--https"},
         {"Bookmarks Menu/Broken links/Bookmarks Menu/旅行/海外: Paris & more -> " + gone,
          "Bookmarks Menu/旅行: 京都 -> " + okURL, "Bookmarks Menu/旅行/海外: Moved -> " + moved,
          "Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10", "Bookmarks Menu/旅行: Away -> " + away,
          "Bookmarks Menu: Loop -> " + loop, "Bookmarks Toolbar: On the bar -> " + bar}},
    };
    const std::vector<std::string> sourceTree = Described(*ReadNetscapeBookmarks(ReadAll(source), EnglishBookmarkRootNames()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cleaned = Path("cleaned.html");
        const RunResult r = Run(QStringList{"-q", "--format", "bookmarks-tree", "-o", Q(cleaned)} << c.args << Q(source));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string bytes = ReadAll(cleaned);
        ASSERT_TRUE(IsNetscapeBookmarkFile(bytes)) << bytes;
        const auto tree = ReadNetscapeBookmarks(bytes, EnglishBookmarkRootNames());
        EXPECT_EQ(Links(*tree), c.links) << bytes;
        EXPECT_NE(bytes.find("PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("SHORTCUTURL=\"kyo\""), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("TAGS=\"japan,trip\""), std::string::npos) << bytes;
        if (std::string(c.name) == "keep") {
            EXPECT_EQ(Described(*tree), sourceTree) << "nothing but the tree";
        }
        // The program's own readers, both of them, read the same links with the same folders.
        for (const bool browserHTML : {false, true}) {
            TURLRows rows;
            TReadOptions read;
            read.HttpsLinks = true;
            read.BrowserHTML = browserHTML;
            read.RootNames = EnglishBookmarkRootNames();
            FindURLs(cleaned, rows, read);
            std::vector<std::string> expected;
            ForEachBookmark(*tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
                if (IsCheckedLink(link.URL, true)) expected.push_back(FolderPathText(folders) + " " + link.URL);
            });
            std::vector<std::string> got;
            for (int i = 0; i < rows.Count(); ++i) {
                std::string url = rows.Item(i)->URL;
                for (size_t at; (at = url.find("&amp;")) != std::string::npos;) url.replace(at, 5, "&");
                got.push_back(rows.Item(i)->Folder + " " + url);
            }
            EXPECT_EQ(got, expected) << "browser reading " << browserHTML;
        }
    }
}

// Sources without folders give one flat folder; several sources one folder each, named as the
// source, the browser's own folders of an export plain folders inside it.
TEST_F(CheckBookmarks, SourcesWithoutFoldersAndSeveralSources) {
    WriteBytes(Path("page.html"), "<A HREF=\"" + server.Url("/ok") + "\">A &amp; B</A> <A HREF=\"" + server.Url("/gone") +
                                      "\">Gone</A>");
    const std::string cleaned = Path("cleaned.html");
    Run({"-q", "--format", "bookmarks-tree", "-o", Q(cleaned), Q(Path("page.html"))});
    const auto flat = ReadNetscapeBookmarks(ReadAll(cleaned), EnglishBookmarkRootNames());
    EXPECT_EQ(Links(*flat), (std::vector<std::string>{"Bookmarks Menu/Broken links/Bookmarks Menu: Gone -> " + server.Url("/gone"),
                                                      "Bookmarks Menu: A & B -> " + server.Url("/ok")}));

    Run({"-q", "--format", "bookmarks-tree", "-o", Q(cleaned), "--broken", "keep", Q(Path("page.html")), Q(Export())});
    const auto both = ReadNetscapeBookmarks(ReadAll(cleaned), EnglishBookmarkRootNames());
    const std::string page = Path("page.html"), exported = Path("export.html");
    EXPECT_EQ(Links(*both),
              (std::vector<std::string>{
                  "Bookmarks Menu/" + page + ": A & B -> " + server.Url("/ok"),
                  "Bookmarks Menu/" + page + ": Gone -> " + server.Url("/gone"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu/旅行: 京都 -> " + server.Url("/ok"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu/旅行/海外: Paris & more -> " + server.Url("/gone"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu/旅行/海外: Moved -> " + server.Url("/moved"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10",
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu/旅行: Away -> " + server.Url("/away?a=1&b=2"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Menu: Loop -> " + server.Url("/loop"),
                  "Bookmarks Menu/" + exported + "/Bookmarks Toolbar: On the bar -> " + server.Url("/ok?bar"),
              }));
    EXPECT_EQ(ReadAll(cleaned).find("PERSONAL_TOOLBAR_FOLDER"), std::string::npos);
    // On a Japanese desktop the folders the program makes have Japanese names.
    QProcessEnvironment japanese = Environment();
    japanese.insert("LC_ALL", "ja_JP.UTF-8");
    Run({"-q", "--format", "bookmarks-tree", "-o", Q(cleaned), Q(Path("page.html"))}, japanese);
    EXPECT_EQ(Links(*ReadNetscapeBookmarks(ReadAll(cleaned), {})),
              (std::vector<std::string>{"ブックマークメニュー/リンク切れ/ブックマークメニュー: Gone -> " + server.Url("/gone"),
                                        "ブックマークメニュー: A & B -> " + server.Url("/ok")}));
    // The format writes a file.
    const RunResult noFile = Run({"--format", "bookmarks-tree", Q(Path("page.html"))});
    EXPECT_EQ(noFile.exitCode, 2);
    EXPECT_NE(noFile.err.find("give -o FILE"), std::string::npos) << noFile.err;
    const RunResult badMode = Run({"--format", "bookmarks-tree", "-o", Q(cleaned), "--broken", "hide", Q(Path("page.html"))});
    EXPECT_EQ(badMode.exitCode, 2);
    EXPECT_NE(badMode.err.find("--broken takes move, drop or keep, not 'hide'"), std::string::npos) << badMode.err;
}

// The cleaned copy of a profile Firefox holds open, imported by a new Firefox with its own
// import: the same tree as the program's reader reads from the file.
TEST_F(CheckBookmarks, FirefoxImportsTheCleanedCopyOfAProfile) {
    TRunningFirefox original(Export());
    if (!original.Installed()) GTEST_SKIP() << "needs Debian's firefox-esr";
    ASSERT_TRUE(original.WaitForImport("Loop") && original.WaitForImport("On the bar"));
    const std::string cleaned = Path("cleaned.html");
    const RunResult r = Run({"-q", "--format", "bookmarks-tree", "-o", Q(cleaned), "--follow-permanent-redirects",
                        Q(QFile::encodeName(original.Places()).toStdString())});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string bytes = ReadAll(cleaned);
    const auto written = ReadNetscapeBookmarks(bytes, EnglishBookmarkRootNames());
    EXPECT_EQ(Links(*written),
              (std::vector<std::string>{
                  "Bookmarks Menu/Broken links/Bookmarks Menu/旅行/海外: Paris & more -> " + server.Url("/gone"),
                  "Bookmarks Menu/Broken links/Bookmarks Menu: Loop -> " + server.Url("/loop"),
                  "Bookmarks Menu/旅行: 京都 -> " + server.Url("/ok"),
                  "Bookmarks Menu/旅行/海外: Moved -> " + server.Url("/new"),
                  "Bookmarks Menu/旅行: Most visited -> place:sort=8&maxResults=10",
                  "Bookmarks Menu/旅行: Away -> " + server.Url("/away?a=1&b=2"),
                  "Bookmarks Toolbar: On the bar -> " + server.Url("/ok?bar"),
              }))
        << bytes;
    TRunningFirefox imported(cleaned);
    ASSERT_TRUE(imported.WaitForImport("Loop") && imported.WaitForImport("Away") && imported.WaitForImport("On the bar"));
    const auto back = ReadFirefoxBookmarks(QFile::encodeName(imported.Places()).toStdString(), EnglishBookmarkRootNames());
    std::vector<std::string> got = Described(*back), expected = Described(*written);
    // Firefox dates what came without a date when it imports it.
    ASSERT_EQ(got.size(), expected.size()) << bytes;
    for (size_t i = 0; i < got.size(); ++i)
        if (const size_t at = expected[i].find(" added 0 "); at != std::string::npos && got[i].rfind(" added ") == at)
            got[i] = got[i].substr(0, at) + " added 0" + got[i].substr(got[i].find(' ', at + 7));
    EXPECT_EQ(got, expected);
}

}  // namespace

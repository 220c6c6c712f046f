// Links of local files read as the site will be served, and local files checked on disk.
#include "LocalSite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TKind = TSiteLink::TKind;

TEST(LocalSite, EachLinkReadAgainstItsOwnFileTheRootOrTheSite) {
    const TLocalSite none;
    const TLocalSite root{"/srv/site", ""};
    const TLocalSite mapped{"/srv/site/", "https://www.example.org/docs/"};
    const TLocalSite baseOnly{"", "https://www.example.org/base/"};
    const struct {
        const char* href;
        const char* source;
        const TLocalSite* site;
        TKind kind;
        const char* url;
        const char* file;
    } cases[] = {
        {"b.html", "/srv/site/a/index.html", &none, TKind::LocalFile, "file:///srv/site/a/b.html", "/srv/site/a/b.html"},
        {"../up.html#top", "/srv/site/a/index.html", &none, TKind::LocalFile, "file:///srv/site/up.html#top", "/srv/site/up.html"},
        {"sub/", "/srv/site/a/index.html", &none, TKind::LocalFile, "file:///srv/site/a/sub/", "/srv/site/a/sub/"},
        {"my%20file.html?x=1", "/srv/site/a/i.html", &none, TKind::LocalFile, "file:///srv/site/a/my%20file.html?x=1",
         "/srv/site/a/my file.html"},
        {"#part", "/srv/site/a/i.html", &none, TKind::LocalFile, "file:///srv/site/a/i.html#part", "/srv/site/a/i.html"},
        {"/css/site.css", "/srv/site/a/i.html", &none, TKind::RootRelative, "/css/site.css", ""},
        {"/css/site.css", "/srv/site/a/i.html", &root, TKind::LocalFile, "file:///srv/site/css/site.css", "/srv/site/css/site.css"},
        {"https://other.example/x", "/srv/site/a/i.html", &none, TKind::Remote, "https://other.example/x", ""},
        {"mailto:a@b.example", "/srv/site/a/i.html", &none, TKind::Other, "mailto:a@b.example", ""},
        {"file:///etc/hostname", "/srv/site/a/i.html", &none, TKind::LocalFile, "file:///etc/hostname", "/etc/hostname"},
        // A folder that stands for a URL: links into it are its files, others requests.
        {"b.html", "/srv/site/a/i.html", &mapped, TKind::LocalFile, "https://www.example.org/docs/a/b.html", "/srv/site/a/b.html"},
        {"/docs/c.html", "/srv/site/a/i.html", &mapped, TKind::LocalFile, "https://www.example.org/docs/c.html", "/srv/site/c.html"},
        {"/elsewhere/", "/srv/site/a/i.html", &mapped, TKind::Remote, "https://www.example.org/elsewhere/", ""},
        {"HTTPS://WWW.EXAMPLE.ORG/docs/d.html", "/srv/site/i.html", &mapped, TKind::LocalFile, "https://www.example.org/docs/d.html",
         "/srv/site/d.html"},
        {"https://www.example.org/docsx/e.html", "/srv/site/i.html", &mapped, TKind::Remote, "https://www.example.org/docsx/e.html", ""},
        // A base URL alone keeps its meaning: every relative link is read against it.
        {"b.html", "/srv/site/a/i.html", &baseOnly, TKind::Remote, "https://www.example.org/base/b.html", ""},
        {"/root.html", "", &baseOnly, TKind::Remote, "https://www.example.org/root.html", ""},
        {"b.html", "", &none, TKind::Relative, "b.html", ""},
    };
    for (const auto& c : cases) {
        const TSiteLink link = ResolveSiteLink(c.href, c.source, *c.site);
        EXPECT_EQ(link.Kind, c.kind) << c.href << " in " << c.source;
        EXPECT_EQ(link.URL, c.url) << c.href << " in " << c.source;
        EXPECT_EQ(link.File, c.file) << c.href << " in " << c.source;
    }
    const TSiteLink fragment = ResolveSiteLink("page.html#Caf%C3%A9", "/s/i.html", none);
    EXPECT_TRUE(fragment.HasFragment);
    EXPECT_EQ(fragment.Fragment, "Caf%C3%A9");
    EXPECT_FALSE(ResolveSiteLink("page.html", "/s/i.html", none).HasFragment);
}

TEST(LocalSite, FilesOnDiskAsAServerGivesThem) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    std::ofstream(d + "/page.html") << "x";
    mkdir((d + "/folder").c_str(), 0755);
    std::ofstream(d + "/folder/index.html") << "x";
    mkdir((d + "/bare").c_str(), 0755);
    std::ofstream(d + "/secret.html") << "x";
    chmod((d + "/secret.html").c_str(), 0);
    EXPECT_EQ(CheckLocalFile(d + "/page.html"), TLocalFileState::Readable);
    EXPECT_EQ(CheckLocalFile(d + "/folder"), TLocalFileState::Readable);
    EXPECT_EQ(CheckLocalFile(d + "/folder/"), TLocalFileState::Readable);
    EXPECT_EQ(CheckLocalFile(d + "/bare"), TLocalFileState::Missing) << "a folder without its index.html";
    EXPECT_EQ(CheckLocalFile(d + "/missing.html"), TLocalFileState::Missing);
    if (geteuid() != 0) {
        EXPECT_EQ(CheckLocalFile(d + "/secret.html"), TLocalFileState::Unreadable);
    }
    EXPECT_EQ(CheckLocalFile("/proc/self/mem"), TLocalFileState::Unreadable) << "a file that opens but cannot be read";
    // What no server gives is never opened: a FIFO without a writer (opening it for reading
    // would wait), a device.
    ASSERT_EQ(mkfifo((d + "/fifo.html").c_str(), 0600), 0);
    EXPECT_EQ(CheckLocalFile(d + "/fifo.html"), TLocalFileState::Unreadable);
    EXPECT_EQ(CheckLocalFile("/dev/null"), TLocalFileState::Unreadable);
    EXPECT_EQ(CheckLocalFile("/dev/zero"), TLocalFileState::Unreadable);
    EXPECT_EQ(CheckLocalFile(d + "/page.html/x"), TLocalFileState::Missing);
    EXPECT_EQ(PathOfFileURL(FileURL(d + "/a b#c?.html")), d + "/a b#c?.html");
}

}  // namespace

// The check history: what a run leaves in the database, what survives a kill, the bound per
// link, and what a damaged or locked file gives.
#include "CheckHistory.h"
#include "DamagedHistory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only joins the name to the folder's path; nothing is created, so the file first appears when a
// test writes it or opens a history on it.
std::string PathIn(const QTemporaryDir& dir, const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

// Sets just the fields the tests vary. LastModified, ETag and ChangedBy keep what a fresh
// THistoryCheck holds unless the test fills them in afterwards.
THistoryCheck Check(int64_t time, int status, const char* result, int64_t size = 0, const char* digest = "") {
    THistoryCheck c;
    c.Time = time;
    c.StatusCode = status;
    c.Result = result;
    c.Size = size;
    c.Digest = digest;
    return c;
}

}  // namespace

TEST(CheckHistory, ARunIsReadBackNewestFirstWithEveryField) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "sub/history.sqlite");  // the folder is made
    {
        // This block ends the first object before the reads below, so they go through a newly
        // opened history and not through anything the writer still held in memory.
        TCheckHistory h(path);
        h.BeginRun();
        THistoryCheck full = Check(1700000000, 200, "ok", 1234, "d1");
        full.LastModified = 4102444800;  // 2100-01-01: beyond 32-bit seconds
        // The length is given because the tag holds a zero byte: built from the bare literal, the
        // string would stop after two bytes. The eight are quote, e, zero, t, a, g, 0xff, quote.
        full.ETag = std::string("\"e\0tag\xff\"", 8);
        full.ChangedBy = "size,etag";
        h.Add("http://a.example/", full);
        // 0x82 0xa0 is not valid UTF-8, so a trip through decoded text would change these bytes
        // and the lookup below would miss.
        h.Add("http://b.example/\x82\xa0", Check(1700000000, 0, "broken"));
        h.CommitRun();
        h.BeginRun();
        h.Add("http://a.example/", Check(1700000600, 404, "broken"));
        h.CommitRun();
    }
    TCheckHistory h(path);
    const auto a = h.Checks("http://a.example/");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].Time, 1700000600);
    EXPECT_EQ(a[0].StatusCode, 404);
    EXPECT_EQ(a[1].Size, 1234);
    EXPECT_EQ(a[1].LastModified, 4102444800);
    EXPECT_EQ(a[1].ETag, std::string("\"e\0tag\xff\"", 8));
    EXPECT_EQ(a[1].Digest, "d1");
    EXPECT_EQ(a[1].ChangedBy, "size,etag");
    EXPECT_EQ(h.Checks("http://b.example/\x82\xa0").size(), 1u);  // URLs are kept as bytes
    EXPECT_TRUE(h.Checks("http://c.example/").empty());
}

// The newest check of each link of a list, the same whether the history is read whole (a list
// about as long as it) or link by link (a list much shorter), during a run and outside one.
TEST(CheckHistory, LastChecksAreTheNewestOfEachLinkInTheListsOrder) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "history.sqlite");
    TCheckHistory h(path);
    h.BeginRun();
    for (int i = 0; i < 20; ++i) h.Add("http://a.example/" + std::to_string(i), Check(1000 + i, 200, "ok", i));
    h.CommitRun();
    h.BeginRun();
    h.Add("http://a.example/3", Check(5000, 404, "broken"));
    THistoryCheck withTag = Check(5001, 200, "ok", 77, "sha256:x");
    withTag.ETag = std::string("\"t\0\"", 4);
    withTag.LastModified = 4102444800;
    h.Add("http://a.example/\xe6\x97\xa5", withTag);
    h.CommitRun();

    const std::vector<std::string> whole{"http://a.example/3", "http://none.example/", "http://a.example/\xe6\x97\xa5",
                                         "http://a.example/0", "http://a.example/3", "http://a.example/19"};
    const std::vector<std::string>& longList = whole;  // 21 links known, a list of 6: read whole
    const std::vector<std::string> shortList{"http://a.example/3", "http://none.example/"};
    auto expectWhole = [](const std::vector<std::optional<THistoryCheck>>& got, const char* how) {
        ASSERT_EQ(got.size(), 6u) << how;
        ASSERT_TRUE(got[0]) << how;
        EXPECT_EQ(got[0]->Time, 5000) << how;
        EXPECT_EQ(got[0]->Result, "broken") << how;
        EXPECT_FALSE(got[1]) << how;
        ASSERT_TRUE(got[2]) << how;
        EXPECT_EQ(got[2]->ETag, std::string("\"t\0\"", 4)) << how;
        EXPECT_EQ(got[2]->LastModified, 4102444800) << how;
        EXPECT_EQ(got[2]->Size, 77) << how;
        EXPECT_EQ(got[2]->Digest, "sha256:x") << how;
        ASSERT_TRUE(got[3]) << how;
        EXPECT_EQ(got[3]->Time, 1000) << how;
        ASSERT_TRUE(got[4]) << how;
        EXPECT_EQ(got[4]->Time, 5000) << how;
        ASSERT_TRUE(got[5]) << how;
        EXPECT_EQ(got[5]->Size, 19) << how;
    };
    expectWhole(h.LastChecks(longList), "read whole");
    // A list much shorter than the history is looked up link by link.
    const auto few = h.LastChecks(shortList);
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[0]->Time, 5000);
    EXPECT_FALSE(few[1]);
    std::vector<std::string> every;
    for (int k = 0; k < 20; ++k) every.push_back("http://a.example/" + std::to_string(k));
    const auto all = h.LastChecks(every);
    for (int k = 0; k < 20; ++k) {
        const auto one = h.LastCheck(every[static_cast<size_t>(k)]);
        ASSERT_TRUE(one) << k;
        EXPECT_EQ(one->Time, k == 3 ? 5000 : 1000 + k) << k;
        ASSERT_TRUE(all[static_cast<size_t>(k)]) << k;
        EXPECT_EQ(all[static_cast<size_t>(k)]->Time, one->Time) << k;
    }
    EXPECT_FALSE(h.LastCheck("http://none.example/"));
    // Inside a run, the run's own checks so far count.
    h.BeginRun();
    h.Add("http://a.example/0", Check(6000, 200, "ok"));
    EXPECT_EQ(h.LastChecks(longList)[3]->Time, 6000);
    EXPECT_EQ(h.LastCheck("http://a.example/0")->Time, 6000);
    h.CommitRun();
    EXPECT_TRUE(h.LastChecks({}).empty());
}

TEST(CheckHistory, BrokenSinceIsTheStartOfTheLastBrokenStreak) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    const std::string url = "http://a.example/";
    // A link with no checks at all has no start of a streak, just like one whose last check was
    // ok.
    EXPECT_FALSE(h.BrokenSince(url));
    h.Add(url, Check(100, 404, "broken"));
    h.Add(url, Check(200, 200, "ok"));
    EXPECT_FALSE(h.BrokenSince(url));
    // Status 0 and status 404 both carry the result "broken", so the two checks make one streak.
    h.Add(url, Check(300, 0, "broken"));
    h.Add(url, Check(400, 404, "broken"));
    // The ok at 200 cuts off the failure at 100, and the one at 400 only lengthens the streak,
    // which leaves 300 as its start.
    EXPECT_EQ(h.BrokenSince(url), 300);
}

TEST(CheckHistory, KeepsTheLastTwoDifferentTexts) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    const std::string url = "http://a.example/";
    const std::string one = "one", two = "two";
    h.Add(url, Check(1, 200, "ok"), &one);
    EXPECT_EQ(h.Texts(url).Last, "one");
    EXPECT_EQ(h.Texts(url).Previous, "");
    h.Add(url, Check(2, 200, "ok"), &two);
    h.Add(url, Check(3, 200, "ok"), &two);  // the same text again keeps the one before
    h.Add(url, Check(4, 200, "ok"));        // a check without content keeps both
    EXPECT_EQ(h.Texts(url).Previous, "one");
    EXPECT_EQ(h.Texts(url).Last, "two");
}

// A file made when a page's texts stood in its URL's row: they are read back and kept on, and
// opening it again moves nothing twice.
TEST(CheckHistory, TextsOfAnEarlierFileAreKeptOn) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    const std::string url = "http://a.example/";
    {
        // The connection has its own name, and db and q live only inside this block: Qt wants no
        // open query or database object left on a connection when removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The first URL has both texts in its row, the second has NULL in both columns. URLs are
        // cast to BLOB because SQLite never finds a TEXT value equal to a BLOB with the same
        // bytes.
        for (const char* sql :
             {"CREATE TABLE urls (id INTEGER PRIMARY KEY, url BLOB NOT NULL UNIQUE, checks INTEGER NOT NULL DEFAULT 1,"
              " text_previous BLOB, text_last BLOB)",
              "CREATE TABLE checks (id INTEGER PRIMARY KEY, url_id INTEGER NOT NULL REFERENCES urls(id), time INTEGER"
              " NOT NULL, status INTEGER NOT NULL, error TEXT, result TEXT NOT NULL, size INTEGER NOT NULL,"
              " last_modified INTEGER NOT NULL, etag BLOB, digest TEXT, changed_by TEXT)",
              "INSERT INTO urls(id, url, checks, text_previous, text_last)"
              " VALUES(1, CAST('http://a.example/' AS BLOB), 1, CAST('one' AS BLOB), CAST('two' AS BLOB))",
              "INSERT INTO urls(id, url, checks) VALUES(2, CAST('http://b.example/' AS BLOB), 1)",
              "INSERT INTO checks(url_id, time, status, result, size, last_modified) VALUES(1, 5, 200, 'ok', 0, 0)"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    {
        TCheckHistory h(path);
        EXPECT_EQ(h.Texts(url).Previous, "one");
        EXPECT_EQ(h.Texts(url).Last, "two");
        // NULL text columns read back as an empty string, the same as for a page that never had a
        // text.
        EXPECT_EQ(h.Texts("http://b.example/").Last, "");
        EXPECT_EQ(h.Checks(url).size(), 1u);
        const std::string three = "three";
        // The new text pushes "two" into the previous place and drops "one", so texts taken over
        // from the old layout take part in the shift like new ones.
        h.Add(url, Check(6, 200, "ok"), &three);
    }
    // Opens the file a third time, now with the texts already changed: "two" and "three" must
    // stand, and the old check at time 5 must still be beside the new one.
    TCheckHistory again(path);
    EXPECT_EQ(again.Texts(url).Previous, "two");
    EXPECT_EQ(again.Texts(url).Last, "three");
    EXPECT_EQ(again.Checks(url).size(), 2u);
}

// A check read by content comes with its page's digest: the same digest is the same text (the
// one before stays), another digest a new text, over any number of checks.
TEST(CheckHistory, TextsFollowThePagesDigest) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    const std::string url = "http://a.example/";
    // Each step gives the check to add and the pair expected after it. The last step returns to
    // the first digest: only the latest text counts for sameness, so "one" is new again after
    // "three" and "two" drops out.
    const struct {
        const char* digest;
        const char* text;
        const char* previous;
        const char* last;
    } steps[] = {
        {"sha256:1", "one", "", "one"},   {"sha256:1", "one", "", "one"},      {"sha256:2", "two", "one", "two"},
        {"sha256:2", "two", "one", "two"}, {"sha256:3", "three", "two", "three"}, {"sha256:1", "one", "three", "one"},
    };
    int64_t time = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.digest + std::string(" ") + step.text);
        const std::string text = step.text;
        h.Add(url, Check(++time, 200, "ok", 0, step.digest), &text);
        EXPECT_EQ(h.Texts(url).Previous, step.previous);
        EXPECT_EQ(h.Texts(url).Last, step.last);
    }
    // A repeated digest leaves the texts alone but still adds its check, so all six are there.
    EXPECT_EQ(h.Checks(url).size(), std::size(steps));
}

TEST(CheckHistory, KeepsTheNewestHundredChecksOfALink) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    h.BeginRun();
    // The two links take turns, so a bound on the whole table instead of on each link would leave
    // fewer than 100 for each.
    for (int i = 1; i <= 130; ++i) {
        h.Add("http://a.example/", Check(i, 200, "ok"));
        h.Add("http://b.example/", Check(i, 200, "ok"));
    }
    h.CommitRun();
    const auto a = h.Checks("http://a.example/");
    ASSERT_EQ(a.size(), 100u);
    EXPECT_EQ(a.front().Time, 130);
    // Of the times 1 to 130 the newest hundred are 31 to 130; the oldest thirty are gone.
    EXPECT_EQ(a.back().Time, 31);
    EXPECT_EQ(h.Checks("http://b.example/").size(), 100u);
}

TEST(CheckHistory, ARunNotCommittedLeavesNothing) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    {
        TCheckHistory h(path);
        // Added outside a run, so it is kept on its own and does not depend on a later CommitRun.
        h.Add("http://a.example/", Check(1, 200, "ok"));
        h.BeginRun();
        h.Add("http://a.example/", Check(2, 500, "broken"));
        h.Add("http://b.example/", Check(2, 200, "ok"));
    }
    TCheckHistory h(path);
    // The check at time 2 went with the open run when its object was destroyed. The other link was
    // first seen inside that run, so nothing of it is left.
    EXPECT_EQ(h.Checks("http://a.example/").size(), 1u);
    EXPECT_TRUE(h.Checks("http://b.example/").empty());
}

TEST(CheckHistory, ADamagedFileIsMovedAsideAndANewOneMade) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    // The temporary stream is closed at the end of this statement, so all 8192 bytes are on disk
    // before the history opens the file. They do not begin with the SQLite header.
    std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    TCheckHistory h(path);
    ASSERT_FALSE(h.DamagedFileMovedTo().empty());
    EXPECT_TRUE(std::filesystem::exists(h.DamagedFileMovedTo()));
    // The full size shows that the old content was moved whole, not cut or written over.
    EXPECT_EQ(std::filesystem::file_size(h.DamagedFileMovedTo()), 8192u);
    h.Add("http://a.example/", Check(1, 200, "ok"));
    EXPECT_EQ(h.Checks("http://a.example/").size(), 1u);
}

// A file that is not a database fails as it is opened; one damaged in its middle at the first
// write (before anything is written into it). Either is moved aside and a new one made.
TEST(CheckHistory, ADamagedFileIsMovedAsideBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        bool atOpen;
        void (*make)(const std::string& path);
    } cases[] = {
        {"not a database", true, [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(8192, 'x'); }},
        {"damaged in the middle", false, MakeDamagedInTheMiddle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string path = PathIn(dir, "h.sqlite");
        c.make(path);
        if (HasFatalFailure()) return;
        const auto size = std::filesystem::file_size(path);
        TCheckHistory h(path);
        EXPECT_EQ(h.DamagedFileMovedTo().empty(), !c.atOpen);
        h.Add("http://a.example/", Check(1, 200, "ok"));
        ASSERT_FALSE(h.DamagedFileMovedTo().empty());
        EXPECT_EQ(std::filesystem::file_size(h.DamagedFileMovedTo()), size);
        EXPECT_EQ(h.Checks("http://a.example/").size(), 1u);
        EXPECT_TRUE(h.Checks("http://h1.example/").empty());
    }
}

// A file the user named is theirs: not a database or damaged, it is left as it is and refused.
TEST(CheckHistory, ADamagedFileNotToBeMovedIsRefusedAndLeftAlone) {
    QTemporaryDir dir;
    const std::string notADatabase = PathIn(dir, "notes.txt");
    std::ofstream(notADatabase, std::ios::binary) << "my notes\n" << std::string(8192, 'x');
    try {
        TCheckHistory h(notADatabase, 2000, false);
        FAIL() << "a file that is not a database was opened";
    } catch (const EHistoryDamaged& e) {
        EXPECT_NE(std::string(e.what()).find(notADatabase), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::filesystem::file_size(notADatabase), 9u + 8192u);

    const std::string damaged = PathIn(dir, "h.sqlite");
    MakeDamagedInTheMiddle(damaged);
    const auto size = std::filesystem::file_size(damaged);
    TCheckHistory h(damaged, 2000, false);
    EXPECT_THROW(h.BeginRun(), EHistoryDamaged);
    EXPECT_EQ(std::filesystem::file_size(damaged), size);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) ++entries;
    EXPECT_EQ(entries, 2) << "nothing moved aside, no log left";
}

TEST(CheckHistory, ASecondWriterIsToldNotKeptWaiting) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    TCheckHistory first(path);
    first.BeginRun();
    first.Add("http://a.example/", Check(1, 200, "ok"));
    TCheckHistory second(path, 100);  // reading goes on beside a writer
    // The first writer's check is not committed yet, so the reader sees the state before that run:
    // nothing.
    EXPECT_TRUE(second.Checks("http://a.example/").empty());
    try {
        // The refusal comes from BeginRun itself, before any check is added, so a caller learns of
        // the other writer at the start of its run.
        second.BeginRun();
        FAIL() << "a second writer was let in";
    } catch (const EHistoryError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    first.CommitRun();
    // The same object can begin a run once the other writer has committed; the earlier refusal
    // leaves it usable.
    second.BeginRun();
    second.Add("http://a.example/", Check(2, 200, "ok"));
    second.CommitRun();
    EXPECT_EQ(first.Checks("http://a.example/").size(), 2u);
}

TEST(CheckHistory, AFolderThatCannotBeMadeIsAClearError) {
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so the folder cannot be made whatever
    // rights the test runs with.
    const std::string file = PathIn(dir, "plain");
    std::ofstream(file) << "x";
    EXPECT_THROW(TCheckHistory(file + "/h.sqlite"), EHistoryError);
}

TEST(CheckHistory, DefaultPathFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv. After this,
    // saved only tells whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(TCheckHistory::DefaultPath(), "/data/home/hrefscout/history.sqlite");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    // A relative value is ignored and the path falls back to the one under HOME, which must be set
    // for this line.
    EXPECT_EQ(TCheckHistory::DefaultPath(), std::string(std::getenv("HOME")) + "/.local/share/hrefscout/history.sqlite");
    // Unset and empty are put back as different states, so later tests in this process see the
    // environment they started with.
    if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

// The child of the kill test: commits three runs, then adds to a fourth until it is killed.
TEST(CheckHistoryChild, WritesRunsUntilKilled) {
    // The variable is both the switch and the file's path: without it, as in an ordinary run of
    // all tests, this endless test is skipped.
    const char* path = std::getenv("HREFSCOUT_HISTORY_CHILD");
    if (!path) GTEST_SKIP() << "run by CheckHistory.AKillLosesOnlyTheRunInProgress";
    TCheckHistory h(path);
    for (int run = 1; run <= 3; ++run) {
        h.BeginRun();
        for (int i = 0; i < 500; ++i) h.Add("http://h" + std::to_string(i) + ".example/", Check(run, 200, "ok"));
        h.CommitRun();
    }
    h.BeginRun();
    for (long i = 0;; ++i) {
        // Goes round the same 500 links, so every link with three committed checks also gets
        // uncommitted ones before the signal.
        h.Add("http://h" + std::to_string(i % 500) + ".example/", Check(4, 500, "broken"));
        // True once, after 1001 adds. The loop goes on after the message, so the kill arrives
        // while checks are still being added.
        if (i == 1000) {
            std::printf("in run 4\n");
            // Output to a pipe is buffered in blocks; without the flush the parent would wait for
            // a line still held in the child.
            std::fflush(stdout);
        }
    }
}

TEST(CheckHistory, AKillLosesOnlyTheRunInProgress) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HREFSCOUT_HISTORY_CHILD"), QString::fromStdString(path));
    child.setProcessEnvironment(env);
    // Starts this same test program again, with the filter leaving only the child test to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CheckHistoryChild.WritesRunsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // The message can arrive in pieces and among the test framework's own output, so everything
    // read is collected. The loop also ends when a wait of 60 seconds brings nothing or the child
    // exits, and the check after it tells these apart.
    QByteArray out;
    while (!out.contains("in run 4") && child.waitForReadyRead(60000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("in run 4")) << out.toStdString();
    child.kill();  // SIGKILL: no chance to roll back or close
    // The child must be gone before the file is opened, or its lock could still be held.
    ASSERT_TRUE(child.waitForFinished());

    TCheckHistory h(path);
    // What a killed writer leaves behind must not be taken for damage, which would move the
    // committed runs aside.
    EXPECT_TRUE(h.DamagedFileMovedTo().empty());
    // The first, a middle and the last link of each run: three checks with the newest at time 3
    // means all committed runs are whole and nothing of run 4 shows.
    for (int i : {0, 250, 499}) {
        const auto checks = h.Checks("http://h" + std::to_string(i) + ".example/");
        ASSERT_EQ(checks.size(), 3u) << i;
        EXPECT_EQ(checks.front().Time, 3);
    }
    h.Add("http://h0.example/", Check(5, 200, "ok"));  // and it takes new runs
    EXPECT_EQ(h.Checks("http://h0.example/").size(), 4u);
}

TEST(CheckHistory, OnlyAFolderItMakesIsMadePrivate) {
    QTemporaryDir dir;
    const std::string shared = PathIn(dir, "shared");
    std::filesystem::create_directory(shared);
    // Set explicitly because the mode of a new folder depends on the umask.
    std::filesystem::permissions(shared, std::filesystem::perms(0755));
    TCheckHistory inShared(shared + "/h.sqlite");
    EXPECT_EQ(std::filesystem::status(shared).permissions(), std::filesystem::perms(0755));
    TCheckHistory inNew(PathIn(dir, "new/h.sqlite"));
    // A folder the history makes is open to its owner only, while the one that already stood above
    // keeps its 0755.
    EXPECT_EQ(std::filesystem::status(PathIn(dir, "new")).permissions(), std::filesystem::perms(0700));
}

// Runs that start together on a history not made yet: each waits for the others' locks, also
// while the first of them makes the tables, and every run is kept.
TEST(CheckHistory, RunsStartingTogetherOnANewFileWaitForEachOther) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const std::string path = PathIn(dir, "h.sqlite");
        constexpr int Runs = 3;
        std::atomic<int> ready{0};
        std::string failures[Runs];
        std::vector<std::thread> runs;
        for (int r = 0; r < Runs; ++r) {
            runs.emplace_back([&, r] {
                ++ready;
                while (ready < Runs) std::this_thread::yield();
                try {
                    TCheckHistory h(path);
                    h.BeginRun();
                    h.Add("http://a.example/", Check(r + 1, 200, "ok"));
                    h.CommitRun();
                } catch (const std::exception& e) {
                    failures[r] = e.what();
                }
            });
        }
        for (std::thread& t : runs) t.join();
        for (const std::string& failure : failures) EXPECT_EQ(failure, "");
        EXPECT_EQ(TCheckHistory(path).Checks("http://a.example/").size(), size_t{Runs});
    }
}

namespace {

constexpr int64_t Day = 86400;
constexpr int64_t Now = 20000 * Day;

// Runs from..to (counted from 1), each checking url at time.
void Runs(TCheckHistory& h, int from, int to, int64_t time, const std::string& url, const std::string* text = nullptr) {
    for (int run = from; run <= to; ++run) {
        h.BeginRun();
        h.Add(url, Check(time, 200, "ok"), text);
        h.CommitRun();
    }
}

int64_t Pragma(const std::string& path, const char* pragma) {
    int64_t value = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pragma"));
        db.setDatabaseName(QString::fromStdString(path));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QString::fromLatin1(pragma)) && q.next()) value = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pragma"));
    return value;
}

}  // namespace

// A link stays while one of the last 50 runs saw it or its newest check is less than 90 days
// old; otherwise it goes with its checks and texts. Runs are counted by their order, checks by
// their time.
TEST(CheckHistory, TrimKeepsTheLinksOfTheLastRunsAndTheLastDays) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    const std::string text = "words";
    // Sparse runs, one each five days.
    const struct {
        int run;
        const char* url;
        bool kept;
    } sparse[] = {{1, "http://first.example/", false}, {10, "http://tenth.example/", false}, {11, "http://eleventh.example/", true}};
    int run = 0;
    for (int day = 300; day > 0; day -= 5) {
        ++run;
        h.BeginRun();
        h.Add("http://steady.example/", Check(Now - day * Day, 200, "ok"));
        for (const auto& s : sparse)
            if (s.run == run) h.Add(s.url, Check(Now - day * Day, 200, "ok"), &text);
        h.CommitRun();
    }
    ASSERT_EQ(run, 60);
    EXPECT_EQ(h.Trim(Now), 2);
    for (const auto& s : sparse) {
        SCOPED_TRACE(s.url);
        EXPECT_EQ(h.Checks(s.url).size(), s.kept ? 1u : 0u);
        EXPECT_EQ(h.Texts(s.url).Last, s.kept ? text : "");
    }
    EXPECT_EQ(h.Checks("http://steady.example/").size(), 60u);

    // Dense runs: 50 runs later, a link checked 89 days ago stays, one checked 91 days ago goes.
    h.Add("http://89-days.example/", Check(Now - 89 * Day, 200, "ok"));
    h.Add("http://91-days.example/", Check(Now - 91 * Day, 200, "ok"));
    Runs(h, 1, 50, Now, "http://steady.example/");
    EXPECT_EQ(h.Trim(Now), 2);  // the eleventh's run is not among the last 50 any more
    EXPECT_EQ(h.Checks("http://89-days.example/").size(), 1u);
    EXPECT_TRUE(h.Checks("http://91-days.example/").empty());
    EXPECT_TRUE(h.Checks("http://eleventh.example/").empty());
    EXPECT_EQ(h.Checks("http://steady.example/").size(), 100u);
    EXPECT_EQ(h.Trim(Now), 0);
}

TEST(CheckHistory, TrimKeepsEverythingBeforeFiftyRuns) {
    QTemporaryDir dir;
    TCheckHistory h(PathIn(dir, "h.sqlite"));
    h.Add("http://old.example/", Check(1, 200, "ok"));
    Runs(h, 2, 49, Now, "http://new.example/");
    EXPECT_EQ(h.Trim(Now), 0);
    EXPECT_EQ(h.Checks("http://old.example/").size(), 1u);
    Runs(h, 50, 50, Now, "http://new.example/");
    EXPECT_EQ(h.Trim(Now), 0) << "the old link's run is one of the last 50";
    Runs(h, 51, 51, Now, "http://new.example/");
    EXPECT_EQ(h.Trim(Now), 1);
    EXPECT_TRUE(h.Checks("http://old.example/").empty());
}

// A file made before runs were counted: its links are kept while their checks are recent, and
// go once 50 runs have not seen them and their checks are old; the space they held goes back.
TEST(CheckHistory, TrimWorksOnAFileMadeBeforeRunsWereCounted) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"PRAGMA journal_mode=WAL",
              "CREATE TABLE urls (id INTEGER PRIMARY KEY, url BLOB NOT NULL UNIQUE, checks INTEGER NOT NULL DEFAULT 1,"
              " text_previous BLOB, text_last BLOB, text_seq INTEGER NOT NULL DEFAULT 0, text_digest TEXT)",
              "CREATE TABLE checks (id INTEGER PRIMARY KEY, url_id INTEGER NOT NULL REFERENCES urls(id), time INTEGER"
              " NOT NULL, status INTEGER NOT NULL, error TEXT, result TEXT NOT NULL, size INTEGER NOT NULL,"
              " last_modified INTEGER NOT NULL, etag BLOB, digest TEXT, changed_by TEXT)",
              "CREATE INDEX checks_by_url ON checks(url_id, id)",
              "CREATE TABLE texts (url_id INTEGER NOT NULL REFERENCES urls(id), slot INTEGER NOT NULL, text BLOB NOT NULL,"
              " PRIMARY KEY(url_id, slot))",
              "PRAGMA user_version = 1"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    {
        TCheckHistory h(path);
        const std::string text(3000, 't');
        h.BeginRun();
        h.Add("http://recent.example/", Check(Now - Day, 200, "ok"));
        for (int i = 0; i < 2000; ++i) h.Add("http://old" + std::to_string(i) + ".example/", Check(Now - 100 * Day, 200, "ok"), &text);
        h.CommitRun();
    }
    // The links of the run above as if it were an earlier program's: no run counted them.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE urls SET last_run = 0")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM runs")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    const auto full = std::filesystem::file_size(path);
    ASSERT_GT(full, 6000000u);
    {
        TCheckHistory h(path);
        Runs(h, 1, 49, Now, "http://new.example/");
        EXPECT_EQ(h.Trim(Now), 0);
        Runs(h, 50, 50, Now, "http://new.example/");
        EXPECT_EQ(h.Trim(Now), 2000);
        EXPECT_EQ(h.Checks("http://recent.example/").size(), 1u);
        EXPECT_TRUE(h.Texts("http://old7.example/").Last.empty());
    }
    EXPECT_LT(std::filesystem::file_size(path), full / 10);
    EXPECT_EQ(Pragma(path, "PRAGMA user_version"), 2);
}

// The free space goes back once a quarter of the file is free, and not before.
TEST(CheckHistory, TrimGivesTheSpaceBack) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "h.sqlite");
    const std::string text(3000, 't');
    const auto links = [&](TCheckHistory& h, const char* name, int count) {
        h.BeginRun();
        for (int i = 0; i < count; ++i) h.Add("http://" + std::to_string(i) + "." + name + "/", Check(Now, 200, "ok"), &text);
        h.CommitRun();
    };
    {
        TCheckHistory h(path);
        links(h, "few.example", 100);
        Runs(h, 2, 51, Now, "http://new.example/", &text);
        links(h, "many.example", 2000);
    }
    const auto full = std::filesystem::file_size(path);
    {
        TCheckHistory h(path);
        EXPECT_EQ(h.Trim(Now + 91 * Day), 100);
    }
    EXPECT_EQ(std::filesystem::file_size(path), full);
    EXPECT_GT(Pragma(path, "PRAGMA freelist_count"), 0);
    {
        TCheckHistory h(path);
        Runs(h, 53, 102, Now + 91 * Day, "http://new.example/", &text);
        EXPECT_EQ(h.Trim(Now + 91 * Day), 2000);
    }
    EXPECT_LT(std::filesystem::file_size(path), full / 10);
    EXPECT_EQ(Pragma(path, "PRAGMA freelist_count"), 0);
}

namespace {

// Another program's database named as the history is not written at all, not even its journal
// mode; as the default file it is moved aside like a damaged one.
TEST(CheckHistory, AnotherProgramsDatabaseIsNeverWritten) {
    QTemporaryDir dir;
    const std::string places = PathIn(dir, "places.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(QString::fromStdString(places));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO moz_places (url) VALUES ('http://a.example/')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    const auto bytes = [&] {
        std::ifstream in(places, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    EXPECT_THROW(TCheckHistory(places, 2000, false), EHistoryDamaged);
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(std::filesystem::exists(places + "-wal"));

    TCheckHistory moved(places);
    EXPECT_FALSE(moved.DamagedFileMovedTo().empty());
    moved.BeginRun();
    moved.CommitRun();
}

}  // namespace

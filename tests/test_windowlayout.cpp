// The main window on today's screens: a first start opens wide enough for what each column
// typically holds, no larger than the screen; a kept size opens as it was; the URL column takes
// the width a wider window has to spare. Checked on screens of several sizes (child copies of
// this program on an offscreen screen of that size), with the list's real font and style.
#include "Application.h"
#include "DateTime.h"
#include "IniFile.h"
#include "TestSettings.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A window made with its own settings file, removed with it.
class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetSettingsFileOverride(ini);
        Application->SetTitle(QStringLiteral("Hrefscout"));
    }
    void TearDown() override {
        Application->SetMainForm(nullptr);
        form.reset();
        SetSettingsFileOverride(TestSettingsFile());
    }
    TForm1* MainWindow() {
        Application->SetMainForm(nullptr);
        form.reset();
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
        return form.get();
    }
    // Writes the settings file (a window still open would rewrite it when it closes: it closes
    // first).
    void Write(const std::string& text) {
        Application->SetMainForm(nullptr);
        form.reset();
        QFile f(QString::fromStdString(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    static void ShowAndSettle(TForm1* f) {
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        QCoreApplication::processEvents();
    }
    // The room the list's viewport gives the columns.
    static int ListRoom(TForm1* f) { return f->URLListView->viewport()->width(); }

    QTemporaryDir dir;
    std::string ini = QDir(dir.path()).filePath(QStringLiteral("hrefscout.ini")).toStdString();
    std::unique_ptr<TForm1> form;
};

// Rows of a typical list: Japanese titles of a usual length, a failed connection, a size, a date
// with its minutes, URLs.
void AddTypicalRows(TForm1* f) {
    const struct {
        const char* title;
        const char* url;
        const char* status;
    } rows[] = {
        {"株式会社サンプル｜お知らせ一覧", "http://www.example.co.jp/company/news/index.html", ""},
        {"移転したページのお知らせ", "http://127.0.0.1:38953/old/page.html", "Connection refused (Error #111)"},
        {"ブログ 2026年12月の記事一覧", "http://127.0.0.1:38953/blog/2026/12", "Not Found"},
    };
    for (const auto& r : rows) {
        TURLstat* row = f->Rows.Add();
        row->SetTitle(r.title);
        row->SetURL(r.url);
        row->SetSize(1234567);
        row->SetLastModified(EncodeDateTime(2026, 12, 15, 9, 5, 0));
        row->StatusCode = r.status[0] ? 404 : 200;
        row->StatusText = r.status;
        row->SetResult(r.status[0] ? TCheckResult::Broken : TCheckResult::OK);
    }
}

// The width a column's content needs, as the list measures it.
int ContentWidth(TForm1* f, int column) {
    return static_cast<const QAbstractItemView*>(f->URLListView)->sizeHintForColumn(column);
}

// The columns whose content is wider than the column (shown cut, with "…").
std::string CutColumns(TForm1* f) {
    std::string cut;
    for (int c = 0; c < f->URLListModel->columnCount(); ++c)
        if (ContentWidth(f, c) > f->URLListView->columnWidth(c))
            cut += std::to_string(c) + " needs " + std::to_string(ContentWidth(f, c)) + " has " +
                   std::to_string(f->URLListView->columnWidth(c)) + "; ";
    return cut;
}

// The window as it opens on the first start on this screen: every column shows its typical
// content whole; the window stands inside the screen's free area; on a screen of 1366 x 768 or
// larger every column is in view without scrolling.
void ExpectFirstStartFits(TForm1* f) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    AddTypicalRows(f);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QCoreApplication::processEvents();
    EXPECT_EQ(CutColumns(f), "");
    EXPECT_TRUE(area.contains(f->frameGeometry()))
        << f->frameGeometry().x() << "," << f->frameGeometry().y() << " " << f->frameGeometry().width() << "x"
        << f->frameGeometry().height() << " window " << f->width() << "x" << f->height() << " min "
        << f->minimumSizeHint().height();
    if (area.width() >= 1366 && area.height() >= 768) {
        const QHeaderView* header = f->URLListView->header();
        const int last = header->count() - 1;
        EXPECT_LE(header->sectionViewportPosition(last) + ContentWidth(f, last),
                  f->URLListView->viewport()->width());
        EXPECT_FALSE(f->URLListView->horizontalScrollBar()->isVisible());
    }
}

TEST_F(WindowLayout, AFirstStartShowsEveryColumnsContentWithinTheScreen) {
    ExpectFirstStartFits(MainWindow());
}

TEST(WindowLayoutChild, AFirstStartOnThisScreen) {
    if (!std::getenv("HREFSCOUT_SCREEN")) GTEST_SKIP() << "run by WindowLayout.AFirstStartOnScreensOfTodaysSizes";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetSettingsFileOverride(QDir(dir.path()).filePath(QStringLiteral("first.ini")).toStdString());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
              QString::fromLatin1(std::getenv("HREFSCOUT_SCREEN")));
    {
        TForm1 f;
        Application->SetMainForm(&f);
        ExpectFirstStartFits(&f);
        Application->SetMainForm(nullptr);
    }
    SetSettingsFileOverride(TestSettingsFile());
}

TEST_F(WindowLayout, AFirstStartOnScreensOfTodaysSizes) {
    for (const char* size : {"1366x768", "1920x1080", "1024x600", "800x480"}) {
        SCOPED_TRACE(size);
        const QStringList wh = QString::fromLatin1(size).split(QLatin1Char('x'));
        const QString config = dir.filePath(QStringLiteral("screen-%1.json").arg(QLatin1String(size)));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                               "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                    .arg(wh[0], wh[1])
                    .toUtf8());
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("HREFSCOUT_SCREEN"), QLatin1String(size));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowLayoutChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
}

// A size and column widths kept from an earlier run open as they were, also when they are
// smaller than a first start's.
TEST_F(WindowLayout, AKeptSizeAndKeptColumnWidthsOpenAsTheyWere) {
    Write("[WindowState]\nLeft=40\nTop=30\nWidth=510\nHeight=616\n[ColumnWidth]\n0=120\n1=150\n2=65\n3=110\n4=400\n");
    TForm1* f = MainWindow();
    EXPECT_EQ(f->size(), QSize(510, 616));
    const int widths[] = {120, 150, 65, 110, 400};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), widths[c]) << c;
    ShowAndSettle(f);
    EXPECT_EQ(f->size(), QSize(510, 616));
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), widths[c]) << c;

    // Only the size kept: the columns open at a first start's widths, which fit their content.
    Write("[WindowState]\nWidth=700\nHeight=500\n");
    f = MainWindow();
    EXPECT_EQ(f->size(), QSize(700, 500));
    AddTypicalRows(f);
    EXPECT_EQ(CutColumns(f), "");
}

TEST_F(WindowLayout, TheURLColumnTakesTheWidthAWiderWindowHasToSpare) {
    Write("[WindowState]\nLeft=0\nTop=0\nWidth=600\nHeight=400\n[ColumnWidth]\n0=100\n1=100\n2=60\n3=100\n4=150\n");
    TForm1* f = MainWindow();
    ShowAndSettle(f);
    auto urlRightEdge = [&] { return f->URLListView->header()->sectionViewportPosition(4) + f->URLListView->columnWidth(4); };
    // 600 pixels leave room beyond the columns: the URL column reaches the list's right edge.
    EXPECT_GT(f->URLListView->columnWidth(4), 150);
    EXPECT_EQ(urlRightEdge(), ListRoom(f));

    f->resize(780, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(urlRightEdge(), ListRoom(f));
    const int others[] = {100, 100, 60, 100};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), others[c]) << c;

    // Narrower than the columns: the URL column keeps its own width, and the list scrolls.
    f->resize(400, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->URLListView->columnWidth(4), 150);

    // A width the user gives the URL column is its own; the file keeps it, not the filled one.
    f->URLListView->setColumnWidth(4, 260);
    f->resize(780, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(urlRightEdge(), ListRoom(f));
    f->close();
    EXPECT_EQ(GetPrivateProfileString("ColumnWidth", "4", "", ini), "260");
    EXPECT_EQ(GetPrivateProfileString("ColumnWidth", "0", "", ini), "100");

    f = MainWindow();
    EXPECT_EQ(f->URLListView->columnWidth(4), 260);
    ShowAndSettle(f);
    EXPECT_EQ(urlRightEdge(), ListRoom(f));
}

}  // namespace

// The main window's size and columns: a kept size opens as it was; with the list's extras on, the
// URL column takes the width a wider window has to spare, and the file keeps the width set for it.
#include "Application.h"
#include "IniFile.h"
#include "TestSettings.h"
#include "UConfigForm.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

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
        configForm = nullptr;  // a child of the window
        form.reset();
        SetSettingsFileOverride(TestSettingsFile());
    }
    // The window with its settings dialog, which loads the settings file, as the program makes them.
    TForm1* MainWindow() {
        Application->SetMainForm(nullptr);
        configForm = nullptr;
        form.reset();
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
        configForm = new TconfigForm(form.get());
        return form.get();
    }
    // Writes the settings file (a window still open would rewrite it when it closes: it closes
    // first).
    void Write(const std::string& text) {
        Application->SetMainForm(nullptr);
        configForm = nullptr;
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

// A size and column widths kept from an earlier run open as they were.
TEST_F(WindowLayout, AKeptSizeAndKeptColumnWidthsOpenAsTheyWere) {
    Write("[WindowState]\nLeft=40\nTop=30\nWidth=510\nHeight=616\n[ColumnWidth]\n0=120\n1=150\n2=65\n3=110\n4=400\n");
    TForm1* f = MainWindow();
    EXPECT_EQ(f->size(), QSize(510, 616));
    const int widths[] = {120, 150, 65, 110, 400};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), widths[c]) << c;
    ShowAndSettle(f);
    EXPECT_EQ(f->size(), QSize(510, 616));
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), widths[c]) << c;

    // Only the size kept: the columns open at their built-in widths.
    Write("[WindowState]\nWidth=700\nHeight=500\n");
    f = MainWindow();
    EXPECT_EQ(f->size(), QSize(700, 500));
    for (int c = 0; c < 5; ++c) EXPECT_EQ(f->URLListView->columnWidth(c), widths[c]) << c;
}

// Without the list's extras (the default) the URL column keeps its width in a wide window.
TEST_F(WindowLayout, TheURLColumnKeepsItsWidthByDefault) {
    Write("[WindowState]\nLeft=0\nTop=0\nWidth=600\nHeight=400\n[ColumnWidth]\n0=100\n1=100\n2=60\n3=100\n4=150\n");
    TForm1* f = MainWindow();
    ShowAndSettle(f);
    f->resize(780, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->URLListView->columnWidth(4), 150);
}

TEST_F(WindowLayout, WithTheListExtrasTheURLColumnTakesTheWidthAWiderWindowHasToSpare) {
    // The list's extras add the folder and redirected-to columns (5, 6), narrow here.
    Write("[WindowState]\nLeft=0\nTop=0\nWidth=600\nHeight=400\n[ColumnWidth]\n0=100\n1=100\n2=60\n3=100\n4=150\n"
          "5=30\n6=30\n[Check]\nListExtras=1\n");
    TForm1* f = MainWindow();
    ShowAndSettle(f);
    auto urlRightEdge = [&] { return f->URLListView->header()->sectionViewportPosition(4) + f->URLListView->columnWidth(4); };
    // 600 pixels leave room beyond the columns: the URL column reaches the list's right edge.
    EXPECT_GT(f->URLListView->columnWidth(4), 150);
    EXPECT_EQ(urlRightEdge(), ListRoom(f));

    f->resize(780, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(urlRightEdge(), ListRoom(f));
    const int others[] = {100, 100, 60, 100, 30, 30};
    // The title takes its share of the room too; the others keep their widths.
    EXPECT_GT(f->URLListView->columnWidth(0), others[0]);
    for (int c = 1; c < 6; ++c) {
        if (c == 4) continue;  // the URL
        EXPECT_EQ(f->URLListView->columnWidth(c), others[c]) << c;
    }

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

// The window's place, size and column widths, kept in the settings file between runs.
#include "main.h"

#include "IniFile.h"
#include "LastColumnFill.h"
#include "ListExtras.h"
#include "UConfigForm.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <string>

void TForm1::LoadWindowState() {
    const TIniFile ini(SettingsFileName());
    const int left = ini.ReadInteger("WindowState", "Left", 50);
    const int top = ini.ReadInteger("WindowState", "Top", 50);
    resize(ini.ReadInteger("WindowState", "Width", 510), height());
    resize(width(), ini.ReadInteger("WindowState", "Height", 616));
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) {
        const int w = ini.ReadInteger("ColumnWidth", std::to_string(i), DefaultColumnWidths[i]);
        // -1 and -2 ask for a width that fits the column; anything below is no width at all and
        // gives the column its built-in one.
        if (w >= 0)
            URLListView->setColumnWidth(i, w);
        else if (w >= -2)
            URLListView->resizeColumnToContents(i);
        else
            URLListView->setColumnWidth(i, DefaultColumnWidths[i]);
    }
    // A stored place too near the right or bottom edge of the screen is not used, so that the
    // window never opens out of reach; there is no lower bound.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (left < screen.width() - 150) move(left, y());
    if (top < screen.height() - 150) move(x(), top);
}

QSize TForm1::SizeOnScreen() const {
    const QScreen* s = screen();
    if (!s) return size();
    const QRect area = s->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    return size().boundedTo(QSize(std::max(1, area.width() - frame.width()), std::max(1, area.height() - frame.height())));
}

// A stored size larger than the screen (from another screen, or one a long text once widened)
// opens the window no larger than the screen's free area.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ListExtras->ApplyListExtras();  // the settings are loaded by the time the window is first shown
    const QSize capped = SizeOnScreen();
    if (capped != size()) resize(capped);
}

void TForm1::SaveWindowState() {
    TIniFile ini(SettingsFileName());
    // A window on the screen never stores a size the screen cannot show.
    const QSize stored = isVisible() ? SizeOnScreen() : size();
    try {
        ini.WriteInteger("WindowState", "Left", x());
        ini.WriteInteger("WindowState", "Top", y());
        ini.WriteInteger("WindowState", "Width", stored.width());
        ini.WriteInteger("WindowState", "Height", stored.height());
        // The URL column keeps the width set for it, without the room it takes in a wide window.
        const int last = URLListView->header()->count() - 1;
        for (int i = 0; i <= last; ++i)
            ini.WriteInteger("ColumnWidth", std::to_string(i),
                             i == last ? ListExtras->URLColumnFill->OwnWidth() : URLListView->columnWidth(i));
    } catch (const EIniFileError& e) {
        // The last step of closing: reported here, and the program still ends.
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
    }
}

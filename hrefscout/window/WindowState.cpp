// The window's place, size and column widths, kept in the settings file between runs.
#include "main.h"

#include "IniFile.h"
#include "LastColumnFill.h"
#include "UConfigForm.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace {

// What a first start makes room for in each column, in the list's font: a Japanese title of a
// typical length, a failed connection's text, a size, a date with its minutes and a URL.
const char* const TypicalCellTexts[TURLListModel::ColumnCount] = {
    "株式会社サンプル｜お知らせ一覧ページ", "Connection refused (Error #111)", "99999999", "2026/12/31 23:59",
    "http://www.example.co.jp/company/information/index.html"};

// The first start's height, unless the screen is lower.
constexpr int FirstStartHeight = 616;

}  // namespace

std::array<int, TURLListModel::ColumnCount> TForm1::FirstStartColumnWidths() const {
    std::array<int, TURLListModel::ColumnCount> widths{};
    const QFontMetrics metrics(URLListView->font());
    const QStyle* style = URLListView->style();
    // A cell's text stands between margins of the focus frame's width, and a little air.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, URLListView) + 1) + 8;
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) {
        int need = metrics.horizontalAdvance(QString::fromUtf8(TypicalCellTexts[i])) + margins;
        if (i == 0) need += URLListView->iconSize().width() + margins;  // the result picture and mark
        widths[static_cast<size_t>(i)] =
            std::max({DefaultColumnWidths[i], need, URLListView->header()->sectionSizeHint(i)});
    }
    return widths;
}

QSize TForm1::FirstStartSize(const std::array<int, TURLListModel::ColumnCount>& columnWidths) const {
    int width = 2 * URLListView->frameWidth() +
                URLListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, URLListView) + 4;
    for (const int w : columnWidths) width += std::max(0, w);
    QSize size(width, FirstStartHeight);
    // No larger than the free area right of and below the window's place.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        const QSize frame = frameGeometry().size() - this->size();
        const QSize room(area.right() + 1 - std::max(x(), area.left()) - frame.width(),
                         area.bottom() + 1 - std::max(y(), area.top()) - frame.height());
        size = size.boundedTo(room.expandedTo(QSize(200, 200)));
    }
    return size;
}

void TForm1::LoadWindowState() {
    const TIniFile ini(SettingsFileName());
    const int left = ini.ReadInteger("WindowState", "Left", 50);
    const int top = ini.ReadInteger("WindowState", "Top", 50);
    // A first start (no size kept) opens wide enough for every column's typical content; a kept
    // size is used as it stands.
    const std::array<int, TURLListModel::ColumnCount> firstWidths = FirstStartColumnWidths();
    std::array<int, TURLListModel::ColumnCount> widths{};
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) {
        const int fallback = firstWidths[static_cast<size_t>(i)];
        const int w = ini.ReadInteger("ColumnWidth", std::to_string(i), fallback);
        // -1 and -2 ask for a width that fits the column; anything below is no width at all and
        // gives the column its first start's width.
        widths[static_cast<size_t>(i)] = w >= -2 ? w : fallback;
    }
    // A stored place too near the right or bottom edge of the screen is not used, so that the
    // window never opens out of reach; there is no lower bound.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (left < screen.width() - 150) move(left, y());
    if (top < screen.height() - 150) move(x(), top);
    const QSize first = FirstStartSize(firstWidths);
    const int keptWidth = ini.ReadInteger("WindowState", "Width", std::numeric_limits<int>::min());
    const int keptHeight = ini.ReadInteger("WindowState", "Height", std::numeric_limits<int>::min());
    FFirstStartSize = keptWidth == std::numeric_limits<int>::min() || keptHeight == std::numeric_limits<int>::min();
    resize(keptWidth == std::numeric_limits<int>::min() ? first.width() : keptWidth, height());
    resize(width(), keptHeight == std::numeric_limits<int>::min() ? first.height() : keptHeight);
    for (int i = 0; i < TURLListModel::ColumnCount; ++i) {
        const int w = widths[static_cast<size_t>(i)];
        if (w >= 0)
            URLListView->setColumnWidth(i, w);
        else
            URLListView->resizeColumnToContents(i);
    }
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
    ApplyListExtras();  // the settings are loaded by the time the window is first shown
    QSize capped = SizeOnScreen();
    // A first start's size keeps the whole window, frame included, in the free area right of
    // and below its place (the frame is known once the window is shown).
    if (FFirstStartSize && screen()) {
        FFirstStartSize = false;
        const QRect area = screen()->availableGeometry();
        const QRect frame = frameGeometry();
        capped = capped.boundedTo(QSize(std::max(200, width() - std::max(0, frame.right() - area.right())),
                                        std::max(200, height() - std::max(0, frame.bottom() - area.bottom()))));
    }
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
                             i == last ? URLColumnFill->OwnWidth() : URLListView->columnWidth(i));
    } catch (const EIniFileError& e) {
        // The last step of closing: reported here, and the program still ends.
        MessageDlg(SettingsWriteErrorText(e.FileName()), TMsgDlgType::mtError, mbOK);
    }
}

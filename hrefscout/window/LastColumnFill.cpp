/*
 * Resizes of the viewport and of header sections both lead to Fill, which recomputes the last
 * column's width; FFilling marks the class's own resizes, so they never overwrite FOwnWidth.
 */
#include "LastColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

TLastColumnFill::TLastColumnFill(QTreeView* view) : QObject(view), FView(view) {
    FOwnWidth = FView->header()->count() > 0 ? FView->columnWidth(LastColumn()) : 0;
    connect(FView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { SectionResized(column, newWidth); });
    FView->viewport()->installEventFilter(this);
}

// The column at the last visual position, whatever its logical index after columns were moved.
int TLastColumnFill::LastColumn() const { return FView->header()->logicalIndex(FView->header()->count() - 1); }

void TLastColumnFill::SectionResized(int column, int newWidth) {
    if (FFilling) return;
    // Stored before Fill, which takes it as the lower limit.
    if (column == LastColumn()) FOwnWidth = newWidth;
    Fill();
}

bool TLastColumnFill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView->viewport() && event->type() == QEvent::Resize) Fill();
    // False lets the viewport still handle its own resize.
    return false;
}

void TLastColumnFill::SetEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    if (on) {
        Fill();
    } else if (FView->header()->count() > 0 && FView->columnWidth(LastColumn()) != FOwnWidth) {
        FFilling = true;
        FView->header()->resizeSection(LastColumn(), FOwnWidth);
        FFilling = false;
    }
}

void TLastColumnFill::Fill() {
    QHeaderView* header = FView->header();
    if (!FEnabled || header->count() == 0) return;
    const int last = LastColumn();
    const int others = header->length() - header->sectionSize(last);
    // With FOwnWidth 100 and 300 for the others, a viewport of 500 gives 200, one of 350 gives
    // 100.
    const int width = std::max(FOwnWidth, FView->viewport()->width() - others);
    if (width == header->sectionSize(last)) return;
    FFilling = true;
    header->resizeSection(last, width);
    FFilling = false;
}

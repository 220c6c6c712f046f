// Sorting the list by a column: the rows themselves move, so that writers walk them in the
// order shown.
#include "main.h"

#include "AsciiText.h"
#include "CompareString.h"
#include "RowTexts.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <string>

namespace {

template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Negative, zero or positive by the user's locale, letter case ignored.
int CompareTexts(const std::string& a, const std::string& b) {
    return CompareString(NORM_IGNORECASE, a, b) - CSTR_EQUAL;
}

// Byte by byte as unsigned values, only a to z folded to upper case; a text that is the start
// of the other comes first.
int CompareURLs(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return ThreeWay(a.size(), b.size());
}

}  // namespace

void TForm1::URLListViewColumnClick(QObject* Sender, int Column) {
    // The header turns its arrow at a click by itself: it shows the last sort, whatever happens.
    struct TArrowAfter {
        TForm1* Form;
        ~TArrowAfter() { Form->ShowSortIndicator(); }
    } arrow{this};
    // During a load or a run a client finds its row only by index: the rows must stay put.
    if (RunState == 1 || RunState == 2) return;
    // The rows move, and the list with them, so that writers walk them in the order shown.
    URLListModel->Sort([&](const TURLstat& a, const TURLstat& b) {
        int compare = 0;
        URLListViewCompare(Sender, &a, &b, Column, compare);
        return compare;
    });
    FSortColumn = Column;
    FSortOrder = FSortDirection > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    FSortDirection = -FSortDirection;
}

void TForm1::ShowSortIndicator() {
    // No arrow before the first sort (-1 shows none).
    URLListView->header()->setSortIndicator(FSortColumn, FSortOrder);
}

void TForm1::URLListViewCompare(QObject*, const TURLstat* r1, const TURLstat* r2, int Data, int& Compare) {
    switch (Data) {
    case 0:
        Compare = CompareTexts(r1->Title, r2->Title) * FSortDirection;
        break;
    case 1:
        // By the positions of the rows' icons in the image list.
        Compare = (ResultIconIndex(r1->Result) - ResultIconIndex(r2->Result)) * FSortDirection;
        // Rows of one icon are always in ascending order of their status texts.
        if (Compare == 0) Compare = CompareTexts(r1->StatusText, r2->StatusText);
        break;
    case 2:
        Compare = ThreeWay(r1->Size, r2->Size) * FSortDirection;
        break;
    case 3:
        Compare = ThreeWay(r1->LastModified, r2->LastModified) * FSortDirection;
        break;
    case 4:
        Compare = CompareURLs(r1->URL, r2->URL) * FSortDirection;
        break;
    default:
        Compare = 0;
        break;
    }
}


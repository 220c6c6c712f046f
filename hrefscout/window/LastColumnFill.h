#pragma once
// The last column of a list takes the width the list has to spare: when the list is wider than
// its columns, the last one reaches to the list's right edge, and it gives the room back as the
// list narrows, never going below the width set for it (by a drag of its edge, a stored width or
// the program). That width, not the filled one, is the column's own. It fills only while enabled.
#include <QObject>

class QTreeView;

class TLastColumnFill : public QObject {
public:
    explicit TLastColumnFill(QTreeView* view);

    // The width set for the last column, without the room it took to fill the list.
    int OwnWidth() const { return FOwnWidth; }
    // Off (as made), the last column keeps the width set for it; on, it fills the list.
    void SetEnabled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int LastColumn() const;
    void SectionResized(int column, int newWidth);
    void Fill();

    QTreeView* FView;
    int FOwnWidth;
    bool FFilling = false;
    bool FEnabled = false;
};

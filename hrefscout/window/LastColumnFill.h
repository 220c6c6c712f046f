#pragma once
// The last column of a list takes the width the list has to spare: when the list is wider than
// its columns, the last one reaches to the list's right edge, and it gives the room back as the
// list narrows, never going below the width set for it (by a drag of its edge, a stored width or
// the program). That width, not the filled one, is the column's own. It fills only while enabled.
//
// A share column (the title) may take part in the room: the spare width is then halved between
// it and the last column, the share column's half given first (an odd pixel is its). A drag of
// the share column's edge sets its own width and it stands there, its share given to the last
// column, until the list's width changes again.
#include <QObject>

class QTreeView;

class TLastColumnFill : public QObject {
public:
    explicit TLastColumnFill(QTreeView* view);

    // The width set for the last column, without the room it took to fill the list.
    int OwnWidth() const { return FOwnWidth; }
    // Off (as made), the last column keeps the width set for it; on, it fills the list.
    void SetEnabled(bool on);
    // The column that shares the room (-1: none, as made), by its logical index.
    void SetShareColumn(int column);
    // The share column's own width, without its share of the room; its width when there is none.
    int ShareOwnWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int LastColumn() const;
    void SectionResized(int column, int newWidth);
    void Fill();
    void Resize(int column, int width);

    QTreeView* FView;
    QObject* FViewport;
    int FOwnWidth;
    int FShareColumn = -1;
    int FShareOwnWidth = 0;
    int FShare = 0;  // the room the share column holds now
    bool FFilling = false;
    bool FEnabled = false;
};

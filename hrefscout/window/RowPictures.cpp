/*
 * Draws the row pictures in code as 16 by 12 pixmaps on transparent backgrounds. The push order
 * fixes each index, and RowTexts.cpp returns those indexes as plain numbers, so reordering here
 * would show wrong icons.
 */
#include "RowPictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

namespace {

// The one-pixel outline widens the 9 by 9 rectangle: it covers columns 3 to 12 and rows 1 to 10.
QPixmap Square(const QColor& fill, const QColor& border) {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRect(3, 1, 9, 9);
    return pm;
}


}  // namespace

std::vector<QPixmap> MakeImageList() {
    std::vector<QPixmap> images;
    images.push_back(Square(Qt::white, Qt::black));
    images.push_back(Square(QColor(0, 176, 0), QColor(0, 110, 0)));
    images.push_back(Square(QColor(240, 210, 0), QColor(150, 130, 0)));
    images.push_back(Square(QColor(220, 0, 0), QColor(130, 0, 0)));
    QPixmap empty(16, 12);
    empty.fill(Qt::transparent);
    images.push_back(empty);
    QPixmap up(16, 12);
    up.fill(Qt::transparent);
    {
        QPainter p(&up);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 150, 0));
        p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("up"));
    }
    images.push_back(up);
    QPixmap tx(16, 12);
    tx.fill(Qt::transparent);
    {
        QPainter p(&tx);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(110, 110, 110), 1.2));
        p.drawLine(8, 5, 8, 11);
        p.drawLine(5, 11, 11, 11);
        // Angles are in sixteenths of a degree, so each arc runs from 30 to 150 degrees. The three
        // rectangles share the centre (8, 5), where the mast starts.
        p.drawArc(QRectF(5, 2, 6, 6), 30 * 16, 120 * 16);
        p.drawArc(QRectF(3, 0, 10, 10), 30 * 16, 120 * 16);
        p.drawArc(QRectF(1, -2, 14, 14), 30 * 16, 120 * 16);
    }
    images.push_back(tx);
    return images;
}

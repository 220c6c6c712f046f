#include "RowPictures.h"

#include "ButtonPictures.h"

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

// The ink of each picture, dark for a light background and light for a dark one.
struct TInk {
    QColor Unchecked, OK, Warning, Broken, Up, InFlight;
};
const TInk DarkInk{QColor(0, 0, 0), QColor(0, 100, 0), QColor(110, 90, 0), QColor(130, 0, 0), QColor(0, 105, 0),
                   QColor(85, 85, 85)};
const TInk LightInk{QColor(230, 230, 230), QColor(130, 235, 130), QColor(250, 225, 100), QColor(255, 150, 150),
                    QColor(140, 240, 140), QColor(205, 205, 205)};

}  // namespace

std::vector<QPixmap> MakeImageList(const QColor& background) {
    // Whichever ink stands out more from this background.
    const TInk& ink = ContrastRatio(DarkInk.Unchecked, background) >= ContrastRatio(LightInk.Unchecked, background)
                          ? DarkInk
                          : LightInk;
    std::vector<QPixmap> images;
    images.push_back(Square(Qt::white, ink.Unchecked));
    images.push_back(Square(QColor(0, 176, 0), ink.OK));
    images.push_back(Square(QColor(240, 210, 0), ink.Warning));
    images.push_back(Square(QColor(220, 0, 0), ink.Broken));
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
        p.setPen(ink.Up);
        p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("up"));
    }
    images.push_back(up);
    QPixmap tx(16, 12);
    tx.fill(Qt::transparent);
    {
        QPainter p(&tx);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink.InFlight, 1.2));
        p.drawLine(8, 5, 8, 11);
        p.drawLine(5, 11, 11, 11);
        p.drawArc(QRectF(5, 2, 6, 6), 30 * 16, 120 * 16);
        p.drawArc(QRectF(3, 0, 10, 10), 30 * 16, 120 * 16);
        p.drawArc(QRectF(1, -2, 14, 14), 30 * 16, 120 * 16);
    }
    images.push_back(tx);
    return images;
}

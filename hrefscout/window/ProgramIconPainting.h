#pragma once
// The program's icon, painted on a 32-unit grid: a page with a link chain and a green check.
// The About box paints it at 32 pixels; scripts/make-icons paints the desktop icon's PNGs with
// it, so both always show the same drawing.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

inline void PaintProgramIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2.5, 20, 26));
    p.setPen(QPen(QColor(20, 60, 200), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 9, 9, 6), 3, 3);
    p.drawRoundedRect(QRectF(13, 13, 9, 6), 3, 3);
    QPainterPath check;
    check.moveTo(15, 23);
    check.lineTo(20, 28);
    check.lineTo(30, 15);
    p.setPen(QPen(QColor(0, 160, 0), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
}

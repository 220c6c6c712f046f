// Renders the icon's PNG sizes. It paints the drawing of org.example.Hrefscout.svg (and of the
// About box's picture) with QPainter, because no SVG renderer is among the build's packages; the
// PNGs are committed, and scripts/make-icons remakes them after the drawing changes.
//   render-icon SIZE OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render-icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);  // the drawing's grid is 32 units
    p.setPen(QPen(QColor(0x28, 0x28, 0x28), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2.5, 20, 26));
    p.setPen(QPen(QColor(0x14, 0x3c, 0xc8), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7, 9, 9, 6), 3, 3);
    p.drawRoundedRect(QRectF(13, 13, 9, 6), 3, 3);
    QPainterPath check;
    check.moveTo(15, 23);
    check.lineTo(20, 28);
    check.lineTo(30, 15);
    p.setPen(QPen(QColor(0x00, 0xa0, 0x00), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

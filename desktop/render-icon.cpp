// Renders the icon's PNG sizes. It paints the drawing of org.example.Hrefscout.svg (and of the
// About box's picture) with QPainter, because no SVG renderer is among the build's packages; the
// PNGs are committed, and scripts/make-icons remakes them after the drawing changes.
//   render-icon SIZE OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "ProgramIconPainting.h"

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
    p.scale(size / 32.0, size / 32.0);
    PaintProgramIcon(p);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

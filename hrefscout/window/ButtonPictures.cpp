#include "ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon ButtonPicture(TButtonPicture kind, bool withDisabled) {
    auto draw = [kind](const QColor& ink) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 2));
        switch (kind) {
        case TButtonPicture::Start: {  // start: a play triangle
            QPainterPath path;
            path.moveTo(6, 3);
            path.lineTo(20, 12);
            path.lineTo(6, 21);
            path.closeSubpath();
            p.fillPath(path, ink);
            break;
        }
        case TButtonPicture::Stop:  // stop: a square
            p.fillRect(5, 5, 14, 14, ink);
            break;
        case TButtonPicture::Open:  // open: a folder
            p.drawRect(3, 8, 18, 12);
            p.drawLine(3, 8, 6, 5);
            p.drawLine(6, 5, 11, 5);
            p.drawLine(11, 5, 13, 8);
            break;
        case TButtonPicture::Save:  // save: a disk
            p.drawRect(4, 4, 16, 16);
            p.fillRect(8, 4, 8, 6, ink);
            p.drawRect(7, 13, 10, 7);
            break;
        case TButtonPicture::View:  // view: an eye
            p.drawEllipse(3, 7, 18, 10);
            p.setBrush(ink);
            p.drawEllipse(9, 9, 6, 6);
            break;
        case TButtonPicture::Config:  // config: a gear-like wheel
            p.drawEllipse(6, 6, 12, 12);
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(12, 12);
                p.rotate(45.0 * i);
                p.drawLine(0, -9, 0, -6);
                p.restore();
            }
            break;
        case TButtonPicture::About:  // about: an "i"
            p.drawEllipse(3, 3, 18, 18);
            p.drawLine(12, 10, 12, 17);
            p.drawPoint(12, 7);
            break;
        }
        return pm;
    };
    QIcon icon;
    icon.addPixmap(draw(QColor(20, 60, 140)), QIcon::Normal);
    if (withDisabled) icon.addPixmap(draw(QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

#include "ButtonPictures.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

double RelativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The first colour that stands out from background by at least 3:1; else the palette's text,
// which a style makes readable on its own background.
QColor InkOn(const QColor& background, std::initializer_list<QColor> choices, const QColor& text) {
    for (const QColor& c : choices)
        if (ContrastRatio(c, background) >= 3.0) return c;
    return text;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QIcon ButtonPicture(TButtonPicture kind, bool withDisabled) {
    return ButtonPicture(kind, withDisabled, QApplication::palette());
}

QIcon ButtonPicture(TButtonPicture kind, bool withDisabled, const QPalette& palette) {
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
    // The buttons are flat: their background is the window's.
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    icon.addPixmap(draw(InkOn(background, {QColor(20, 60, 140), QColor(130, 170, 240)},
                              palette.color(QPalette::Active, QPalette::WindowText))),
                   QIcon::Normal);
    // A disabled picture stands back in grey, which shows on light and dark backgrounds alike.
    if (withDisabled) icon.addPixmap(draw(QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

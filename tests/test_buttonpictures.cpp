// The button pictures keep at least 3:1 contrast to their flat buttons on light and dark
// palettes, and the main window draws them again when its palette changes.
#include "ButtonPictures.h"
#include "MainFormTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>

#include <string>

namespace {

// The same colours go into the Active and the Inactive group, so a result does not depend on
// whether the window under test has the focus. Disabled is left with what QPalette works out from
// the constructor's colour.
QPalette PaletteOf(const QColor& window, const QColor& text) {
    QPalette p(window);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
    }
    return p;
}

// The contrast of the picture's ink (its strongest opaque pixel) to the background.
double InkContrast(const QIcon& icon, const QColor& background) {
    // ARGB32 holds colours not premultiplied by alpha, and Normal mode keeps a disabled look out
    // of the measurement.
    const QImage image = icon.pixmap(QSize(24, 24), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    double best = 1.0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed edges are partly transparent and would blend with the background, so they
            // say nothing about the ink's own colour.
            if (c.alpha() < 255) continue;
            ++opaque;
            best = std::max(best, ContrastRatio(c, background));
        }
    // A picture with no opaque pixel gives 0.0, below the 1.0 of equal colours, so an empty icon
    // fails the 3:1 check.
    return opaque > 0 ? best : 0.0;
}

const TButtonPicture AllPictures[] = {TButtonPicture::Start, TButtonPicture::Stop,   TButtonPicture::Open,
                                      TButtonPicture::Save,  TButtonPicture::View,   TButtonPicture::Config,
                                      TButtonPicture::About};

TEST(ButtonPictures, ContrastRatioIsWcags) {
    // White has luminance 1 and black 0: (1 + 0.05) / (0 + 0.05) = 21. Swapping the arguments must
    // not change the ratio.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    // Grey 119 has a luminance of about 0.184, so white gives 1.05 / 0.234, about 4.48.
    EXPECT_NEAR(ContrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(10, 20, 30), QColor(10, 20, 30)), 1.0);
}

TEST(ButtonPictures, AtLeastThreeToOneOnLightAndDarkStyles) {
    // Navy (20, 60, 140) reaches about 1.2:1 on the dark grey and about 2.6:1 on the mid grey, so
    // one fixed ink cannot pass this table.
    const struct {
        const char* name;
        QColor window, text;
    } palettes[] = {
        {"light (Fusion)", QColor(239, 239, 239), Qt::black},
        {"white", Qt::white, Qt::black},
        {"dark (Adwaita-Dark)", QColor(53, 53, 53), QColor(238, 238, 236)},
        {"black", Qt::black, Qt::white},
        {"mid grey", QColor(128, 128, 128), Qt::black},
    };
    // The window's navy alone does not stand out from a dark window.
    EXPECT_LT(ContrastRatio(QColor(20, 60, 140), QColor(53, 53, 53)), 3.0);
    for (const auto& p : palettes) {
        for (TButtonPicture kind : AllPictures) {
            SCOPED_TRACE(std::string(p.name) + " picture " + std::to_string(static_cast<int>(kind)));
            const QIcon icon = ButtonPicture(kind, true, PaletteOf(p.window, p.text));
            EXPECT_GE(InkContrast(icon, p.window), 3.0);
        }
    }
    // On a light window the pictures keep the window's navy.
    const QImage light = ButtonPicture(TButtonPicture::Stop, false, PaletteOf(QColor(239, 239, 239), Qt::black))
                             .pixmap(QSize(24, 24)).toImage();
    // Pixel (12, 12) is the middle of the 24 by 24 picture, where the Stop shape must be solid ink
    // with no blended edge.
    EXPECT_EQ(light.pixelColor(12, 12), QColor(20, 60, 140));
}

// Dark comes first and light second, so the icons must also find their way back to navy. No event
// loop runs between setPalette and the checks: the redraw has to be done when setPalette returns.
TEST_F(MainFormTest, TheButtonPicturesFollowTheWindowsPalette) {
    const QColor dark(53, 53, 53);
    form->setPalette(PaletteOf(dark, QColor(238, 238, 236)));
    for (QToolButton* b : {form->StartButton, form->StopButton, form->OpenButton, form->SaveButton, form->ViewButton,
                           form->ConfigButton, form->AboutButton})
        EXPECT_GE(InkContrast(b->icon(), dark), 3.0) << b->objectName().toStdString();
    const QColor light(239, 239, 239);
    form->setPalette(PaletteOf(light, Qt::black));
    EXPECT_GE(InkContrast(form->StartButton->icon(), light), 3.0);
    EXPECT_EQ(form->StopButton->icon().pixmap(QSize(24, 24)).toImage().pixelColor(12, 12), QColor(20, 60, 140));
}

}  // namespace

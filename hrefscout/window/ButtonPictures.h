#pragma once
// The pictures of the main window's buttons, drawn rather than shipped.
#include <QColor>
#include <QIcon>
#include <QPalette>

enum class TButtonPicture { Start, Stop, Open, Save, View, Config, About };

// The button's picture in the window's blue; with withDisabled also a grey one for the
// disabled button. The blue comes from the palette the buttons are shown with: navy where it
// stands out from the palette's window colour (a light style), a light blue where navy would
// not (a dark style), the palette's text colour where neither would; so a picture keeps at least
// 3:1 contrast to its flat button. Without a palette: the application's.
QIcon ButtonPicture(TButtonPicture kind, bool withDisabled, const QPalette& palette);
QIcon ButtonPicture(TButtonPicture kind, bool withDisabled = false);

// The contrast ratio of two colours as WCAG defines it: 1 (the same) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);


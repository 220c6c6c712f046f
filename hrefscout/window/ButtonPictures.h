#pragma once
// The pictures of the main window's buttons, drawn rather than shipped.
#include <QIcon>

enum class TButtonPicture { Start, Stop, Open, Save, View, Config, About };

// The button's picture in the window's blue; with withDisabled also a grey one for the
// disabled button.
QIcon ButtonPicture(TButtonPicture kind, bool withDisabled = false);

#pragma once
// A progress bar whose empty range (no rows) shows an empty bar rather than a busy animation.
#include <QProgressBar>

class TProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

#pragma once
// A status bar that shows one text (a simple panel) until something replaces it.
#include <QLabel>
#include <QStatusBar>

class TStatusBar : public QStatusBar {
public:
    explicit TStatusBar(QWidget* parent = nullptr) : QStatusBar(parent), FLabel(new QLabel(this)) {
        addWidget(FLabel, 1);
        setSizeGripEnabled(true);
    }
    QString SimpleText() const { return FLabel->text(); }
    void SetSimpleText(const QString& text) { FLabel->setText(text); }

private:
    QLabel* FLabel;
};

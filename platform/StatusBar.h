#pragma once
// A status bar that shows one text (a simple panel) until something replaces it.
#include <QLabel>
#include <QStatusBar>

class TStatusBar : public QStatusBar {
public:
    explicit TStatusBar(QWidget* parent = nullptr) : QStatusBar(parent), FLabel(new QLabel(this)) {
        // A long text is cut at the bar's end: it never asks for a wider window.
        FLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        addWidget(FLabel, 1);
        setSizeGripEnabled(true);
    }
    QString SimpleText() const { return FLabel->text(); }
    void SetSimpleText(const QString& text) { FLabel->setText(text); }
    // The panel that shows the text (for its accessible name and description).
    QLabel* SimplePanel() const { return FLabel; }

private:
    QLabel* FLabel;
};

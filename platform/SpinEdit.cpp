/*
 * An integer spin box that keeps its value only as the text of its line edit. Reading parses and
 * clamps that text, and writing clamps before it sets it. Typing is checked by character alone, so
 * the text may be out of range or no number until focus leaves and it is rewritten.
 */
#include "SpinEdit.h"

#include "Application.h"
#include "StrToInt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    SetValue(FMinValue);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
    FMinValue = minValue;
    // A maximum below the minimum collapses the range to the minimum: (5, 3) allows just 5. The
    // text already shown is left alone.
    FMaxValue = maxValue < minValue ? minValue : maxValue;
}

int TSpinEdit::MaxLength() const { return lineEdit()->maxLength(); }
void TSpinEdit::SetMaxLength(int length) { lineEdit()->setMaxLength(length); }

int TSpinEdit::Clamp(int value) const {
    if (value < FMinValue) return FMinValue;
    if (value > FMaxValue) return FMaxValue;
    return value;
}

int TSpinEdit::Value() const {
    int v = 0;
    // Text that does not parse counts as the minimum, so callers get a number within the range.
    if (!TryStrToInt(text().toStdString(), v)) return FMinValue;
    return Clamp(v);
}

void TSpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(Clamp(value))); }

void TSpinEdit::stepBy(int steps) {
    // With a range of 0 to 15, ten steps up from 9 give 19, which SetValue cuts to 15.
    SetValue(Value() + steps);
    selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (isReadOnly()) return e;
    if (Value() < FMaxValue) e |= StepUpEnabled;
    if (Value() > FMinValue) e |= StepDownEnabled;
    return e;
}

bool TSpinEdit::AllowedChar(QChar c) const {
    return (c >= QChar('0') && c <= QChar('9')) || c == QChar('+') || c == QChar('-') ||
           QLocale().decimalPoint() == QString(c);
}

// Pasted text follows the rule for typed keys: nothing but the accepted characters.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
    for (QChar c : input)
        if (!AllowedChar(c)) return QValidator::Invalid;
    return QValidator::Acceptable;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    // Control characters such as Backspace (0x08) and Delete (0x7F) must reach the base class, or
    // editing keys would be refused.
    const bool printable = !t.isEmpty() && t.at(0).unicode() >= 0x20 && t.at(0).unicode() != 0x7F;
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar c : t) {
            if (!AllowedChar(c)) {
                if (Application) Application->MessageBeep(MB_OK);
                event->accept();
                return;
            }
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    const QString shown = QString::number(Value());
    if (text() != shown) lineEdit()->setText(shown);
}

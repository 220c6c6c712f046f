#pragma once
// TSpinEdit: a numeric spin field that keeps whatever the user typed as its text. Typed keys are
// limited to digits, "+", "-", the decimal separator and control keys; any other key is refused
// with a beep. Its value is the integer the text spells brought into MinValue..MaxValue (a text
// that is not an integer counts as MinValue); the text is rewritten to that value when the field
// loses the focus. The buttons and arrow keys step the value within the range.
#include <QAbstractSpinBox>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    void SetRange(int minValue, int maxValue);
    int MaxLength() const;
    void SetMaxLength(int length);

    int Value() const;
    void SetValue(int value);  // brought into the range; the text shows it
    QString Text() const { return text(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Clamp(int value) const;
    bool AllowedChar(QChar c) const;
    int FMinValue = 0;
    int FMaxValue = 100;
};

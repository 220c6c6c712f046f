// The window's keys: each does what its button does, through the button, so that a key works
// exactly when the button does; the buttons' tooltips name the keys.
#include "main.h"

#include "Application.h"
#include "UopenURL.h"
#include "about.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeySequence>
#include <QToolButton>
#include <QToolTip>

namespace {

// Shows a button's tooltip with its key beside its hint.
class TKeyToolTip : public QObject {
public:
    TKeyToolTip(TForm1* form, QToolButton* button) : QObject(button), FForm(form), FButton(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FButton || event->type() != QEvent::ToolTip) return false;
        const QString text = FForm->ShownToolTip(FButton);
        if (text.isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, FButton);
        return true;
    }

private:
    TForm1* FForm;
    QToolButton* FButton;
};

// The key of a button's action, or an empty sequence.
QKeySequence KeyOf(const std::vector<std::pair<const QToolButton*, const QAction*>>& keys, const QToolButton* button) {
    for (const auto& [b, action] : keys)
        if (b == button) return action->shortcut();
    return {};
}

}  // namespace

void TForm1::BuildWindowKeys() {
    auto key = [this](QToolButton* button, const QKeySequence& sequence) {
        auto* action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [button] {
            if (button->isEnabled()) button->click();
        });
        new TKeyToolTip(this, button);
        return action;
    };
    OpenKey = key(OpenButton, QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveKey = key(SaveButton, QKeySequence(Qt::CTRL | Qt::Key_S));
    StartKey = key(StartButton, QKeySequence(Qt::Key_F5));
    StopKey = key(StopButton, QKeySequence(Qt::Key_Escape));

    HelpKey = new QAction(this);
    HelpKey->setShortcut(QKeySequence(Qt::Key_F1));
    HelpKey->setShortcutContext(Qt::WindowShortcut);
    addAction(HelpKey);
    connect(HelpKey, &QAction::triggered, this, [this] { Guarded([this] { HelpKeyPress(); }); });
}

void TForm1::HelpKeyPress() { OpenURL(HelpFileName()); }

QString TForm1::ShownToolTip(const QToolButton* Button) const {
    const std::vector<std::pair<const QToolButton*, const QAction*>> keys = {
        {OpenButton, OpenKey}, {SaveButton, SaveKey}, {StartButton, StartKey}, {StopButton, StopKey}};
    const QKeySequence sequence = KeyOf(keys, Button);
    // The Stop button has no hint of its own: its tooltip says what the key does.
    const QString hint = Button == StopButton && Button->toolTip().isEmpty() ? tr("チェックを中止") : Button->toolTip();
    if (sequence.isEmpty()) return hint;
    return hint + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText) + QLatin1Char(')');
}


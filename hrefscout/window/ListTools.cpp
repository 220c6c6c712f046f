// List tools: the pop-up menu that copies the URL, lists the lines of the source file that
// mention the focused row's title and opens the row's check history, and the editor at such a
// line.
#include "ListTools.h"
#include "main.h"

#include "Application.h"
#include "ListExtras.h"
#include "ReadErrorBoxes.h"
#include "MyStr.h"
#include "CheckHistory.h"
#include "RunHistory.h"
#include "TextCodec.h"
#include "UConfigForm.h"
#include "UHistoryForm.h"
#include "URLListView.h"
#include "UopenURL.h"
#include "WinExec.h"
#include "readFileAll.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace {

bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

void TForm1::copyURLClick(QObject*) {
    // The focused row may have lost its selection (a click on the empty area below the rows
    // clears it): only rows that are selected are copied.
    const QString urls = SelectedURLs();
    if (urls.isEmpty()) return;
    QGuiApplication::clipboard()->setText(urls);
}

QString TForm1::SelectedURLs() const {
    QStringList urls;
    for (const int row : SelectedRows(URLListView))
        if (const TURLstat* record = URLListModel->Record(row)) urls << DecodeForDisplay(record->URL);
    return urls.join(QLatin1Char('\n'));
}

std::vector<std::string> LineItemCaptions(const std::string& Text, const std::string& SearchText) {
    std::vector<std::string> captions;
    if (SearchText.empty()) return captions;
    // An occurrence begins only where a character begins. Characters are those the text is
    // shown as: UTF-8 when the whole text is valid UTF-8, otherwise Shift_JIS, where a lead
    // byte and the byte after it are one character.
    const bool utf8 = IsValidUtf8(Text);
    const size_t n = Text.size();
    const size_t m = SearchText.size();
    size_t pos = 0;
    size_t counted = 0;  // line ends are counted up to here (exclusive)
    int line = 1;
    while (pos < n && n - pos >= m) {
        if (Text.compare(pos, m, SearchText) == 0) {
            // A line ends with CR LF, CR or LF: the LF of a pair was counted with its CR.
            for (; counted <= pos; ++counted)
                if (Text[counted] == '\r' || (Text[counted] == '\n' && (counted == 0 || Text[counted - 1] != '\r')))
                    ++line;
            captions.push_back(std::to_string(line) + ": " + Text.substr(pos, m + 10));
            pos += m;
            continue;
        }
        if (utf8) {
            ++pos;
            while (pos < n && (static_cast<unsigned char>(Text[pos]) & 0xC0) == 0x80) ++pos;
        } else {
            pos += IsSjisLeadByte(static_cast<unsigned char>(Text[pos])) ? 2 : 1;
        }
    }
    return captions;
}

void TForm1::URLListViewMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button == Qt::LeftButton || Button == Qt::NoButton) return;
    PopupRowMenu(URLListView->viewport()->mapToGlobal(QPoint(X, Y)) + QPoint(32, 0));
}

void TForm1::PopupRowMenu(const QPoint& at) {
    const TURLstat* focused = FocusedRecord();
    if (!focused) return;
    for (QAction* kept : {HistorySeparator, historyItem, changesItem}) PopupMenu1->removeAction(kept);
    ListExtras->TakeFromRowMenu(PopupMenu1);
    const QList<QAction*> items = PopupMenu1->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
        PopupMenu1->removeAction(items[i]);
        items[i]->deleteLater();
    }
    // Read anew each time, so that the menu shows the file as it is now.
    std::string text;
    ReadSourceFile(SourceFileName, text, ErrorBox);
    const bool utf8 = IsValidUtf8(text);
    for (const std::string& caption : LineItemCaptions(text, focused->Title)) {
        auto* item = new QAction(utf8 ? QString::fromUtf8(caption) : DecodeCP932(caption), PopupMenu1);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { LineItemClick(item); }); });
        PopupMenu1->addAction(item);
    }
    // The history items, for the selected row, while pages are read by content (the runs are
    // kept in the history only then).
    if (CheckSettingsInForce().ContentChange) {
        UpdateHistoryItems();
        PopupMenu1->addAction(HistorySeparator);
        PopupMenu1->addAction(historyItem);
        PopupMenu1->addAction(changesItem);
    }
    ListExtras->AddToRowMenu(PopupMenu1);
    if (PopupMenu1Hook)
        PopupMenu1Hook(at);
    else
        PopupMenu1->popup(at);
}

void TForm1::UpdateHistoryItems() {
    const bool selected = SelectedRecord() != nullptr;
    historyItem->setEnabled(selected);
    changesItem->setEnabled(selected);
}

bool TForm1::URLListViewKeyDown(QObject*, int Key, Qt::KeyboardModifiers Shift) {
    const Qt::KeyboardModifiers mods = Shift & ~Qt::KeypadModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OpenSelectedRowURL(URLListView);
        return true;
    }
    // The desktop's copy keys: Ctrl+C, and Ctrl+Insert where that copies too.
    if (QKeySequence::keyBindings(QKeySequence::Copy).contains(QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(Key))))) {
        copyURLClick(URLListView);
        return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == URLListView) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            Guarded([&] { handled = URLListViewKeyDown(URLListView, key->key(), key->modifiers()); });
            if (handled) return true;
        } else if (event->type() == QEvent::ShortcutOverride) {
            // The list's keys come to the list, before any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->matches(QKeySequence::Copy)) {
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::historyItemClick(QObject*) {
    const TURLstat* record = SelectedRecord();
    if (!record) return;
    const std::string url = record->URL;  // the row may go while the window is open
    std::vector<THistoryCheck> checks;
    RunHistory->Read([&](const TCheckHistory* history) {
        if (history) checks = history->Checks(url);
    });
    THistoryForm form(this);
    form.SetChecks(url, checks);
    ShowModal(&form);
}

void TForm1::changesItemClick(QObject*) {
    const TURLstat* record = SelectedRecord();
    if (!record) return;
    const std::string url = record->URL;
    TCheckHistory::TTexts texts;
    RunHistory->Read([&](const TCheckHistory* history) {
        if (history) texts = history->Texts(url);
    });
    TChangesForm form(this);
    form.SetTexts(url, texts.Previous, texts.Last);
    ShowModal(&form);
}

std::vector<std::string> EditorArguments(const std::string& EditorName, const std::string& Option,
                                         const std::string& LineNumber, const std::string& FileName) {
    std::vector<std::string> argv;
    // A path typed in double quotes, as on a command line, names the program inside them (the
    // settings file drops such quotes too, so the editor works the same before and after a
    // restart).
    std::string program = EditorName;
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    if (program.empty()) return argv;
    argv.push_back(program);
    // The option is split first and the numbers and names go into its arguments afterwards, so
    // a path with blanks or quotes stays one argument; one that begins with "-" is given as
    // "./-..." so that the editor never takes it for an option.
    const std::string path = NotAnOption(FileName);
    for (const std::string& arg : SplitCommandLine(Option)) {
        std::string withLine;
        ReplaceAll(arg, "%N", LineNumber, withLine);
        std::string withFile;
        ReplaceAll(withLine, "%F", path, withFile);
        argv.push_back(withFile);
    }
    return argv;
}

void TForm1::LineItemClick(QObject* Sender) {
    const auto* item = qobject_cast<const QAction*>(Sender);
    if (!item || !configForm) return;
    const QString caption = item->text();
    const std::string line = caption.left(caption.indexOf(QLatin1Char(':'))).toStdString();
    const std::vector<std::string> argv =
        EditorArguments(QFile::encodeName(configForm->EditorName->text()).toStdString(),
                        QFile::encodeName(configForm->CommandLineOption->text()).toStdString(), line, SourceFileName);
    // An editor that cannot be started is not reported: nothing happens.
    if (!argv.empty()) SpawnProgram(argv);
}

#pragma once
// Records every modal dialog the program shows and answers it from a script instead of blocking.
#include "Dialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <ostream>
#include <vector>

void PrintTo(const QString& s, std::ostream* os);

struct ShownDialog {
    TDialogRequest::Kind kind;
    QString title;
    QString text;
    TMsgDlgType type;
    int buttons;
    QString filter;
    QString fileName;    // file dialogs: the name proposed when shown
    int filterIndex = 0; // file dialogs: the index proposed when shown
};

class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // Scripted answers, used in order; when none is left a message gets mrOk and a file
    // dialog is cancelled.
    using Answer = std::function<int(TDialogRequest&)>;
    void Push(Answer answer) { FAnswers.push_back(std::move(answer)); }
    // A file dialog answered with this name (and filter index when > 0).
    void PushFile(const QString& fileName, int filterIndex = 0);
    void PushResult(int modalResult);

    const std::vector<ShownDialog>& Shown() const { return FShown; }
    std::vector<ShownDialog> Messages() const;  // message boxes only
    void Clear() { FShown.clear(); }

private:
    std::vector<ShownDialog> FShown;
    std::deque<Answer> FAnswers;
};

/*
 * Installs a dialog hook that records each request and then answers it from a queue of scripted
 * functions. An empty queue falls back to a default, so no dialog waits for a user.
 */
#include "DialogRecorder.h"

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

DialogRecorder::DialogRecorder() {
    SetDialogHook([this](TDialogRequest& req) {
        ShownDialog shown{req.kind, req.title, req.text, req.type, req.buttons, req.filter,
                          req.fileName ? *req.fileName : QString(), req.filterIndex ? *req.filterIndex : 0};
        // Recorded before the answer runs, since an answer may overwrite the file name and filter
        // index through the request's pointers.
        FShown.push_back(shown);
        if (!FAnswers.empty()) {
            Answer a = std::move(FAnswers.front());
            // Removed before the call, so an answer that opens another dialog meets the next
            // entry.
            FAnswers.pop_front();
            return a(req);
        }
        return req.kind == TDialogRequest::Message ? static_cast<int>(mrOk) : static_cast<int>(mrCancel);
    });
}

// The hook holds this, so it must not outlive the recorder.
DialogRecorder::~DialogRecorder() { SetDialogHook(nullptr); }

void DialogRecorder::PushFile(const QString& fileName, int filterIndex) {
    Push([fileName, filterIndex](TDialogRequest& req) {
        if (req.fileName) *req.fileName = fileName;
        if (filterIndex > 0 && req.filterIndex) *req.filterIndex = filterIndex;
        return static_cast<int>(mrOk);
    });
}

void DialogRecorder::PushResult(int modalResult) {
    Push([modalResult](TDialogRequest&) { return modalResult; });
}

std::vector<ShownDialog> DialogRecorder::Messages() const {
    std::vector<ShownDialog> out;
    for (const auto& d : FShown)
        if (d.kind == TDialogRequest::Message) out.push_back(d);
    return out;
}

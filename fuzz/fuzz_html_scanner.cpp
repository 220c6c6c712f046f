// Any text through the HTML scanner, read from a file as the program reads it: no crash, no read
// past the text, every row an http:// link; and comment removal gives what the plain repeated
// deletion gives.
#include "Application.h"
#include "Dialogs.h"
#include "UFindURLs.h"
#include "UURLstat.h"
#include "main.h"
#include "readFileAll.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
QTemporaryDir* Folder = nullptr;
std::string FilePath;

std::string RemoveCommentsPlainly(std::string s) {
    for (;;) {
        const size_t open = s.find("<!--");
        const size_t close = s.find("-->");
        if (open == std::string::npos || close == std::string::npos || close < open) return s;
        s.erase(open, close + 3 - open);
    }
}

bool BeginsWithHttp(const std::string& url) {
    if (url.size() < 7) return false;
    std::string head = url.substr(0, 7);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == "http://";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Folder = new QTemporaryDir();
    const QByteArray runtime = QDir(Folder->path()).absolutePath().toUtf8() + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new TApplication(*argc, *argv);
    InitializeUURLstat();
    SetDialogHook([](TDialogRequest&) { return static_cast<int>(mrOk); });
    new TForm1();
    FilePath = Folder->path().toStdString() + "/page.html";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (size < 4096) {
        std::string text = input;
        RemoveHTMLComments(text);
        if (text != RemoveCommentsPlainly(input)) std::abort();
    }

    std::ofstream(FilePath, std::ios::binary | std::ios::trunc) << input;
    RunState = 1;
    try {
        FindURLs(FilePath);
    } catch (const ENotTextFileError&) {
    }
    RunState = 0;
    TListView* list = Form1->URLListView;
    for (int i = 0; i < list->Count(); ++i) {
        TURLstat* r = RecordOf(list->Item(i));
        if (!BeginsWithHttp(r->URL) || r->URL.size() > size || r->Title.size() > size) std::abort();
        delete r;
    }
    list->Clear();
    return 0;
}

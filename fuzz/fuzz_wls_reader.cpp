// Any text through the WWWC item list reader, read from a ".WLS" file as the program reads it:
// no crash, no read past the text, every row an http:// link with a possible date.
#include "Application.h"
#include "Dialogs.h"
#include "UFindURLs.h"
#include "UURLstat.h"
#include "main.h"
#include "readFileAll.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
QTemporaryDir* Folder = nullptr;
std::string FilePath;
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
    FilePath = Folder->path().toStdString() + "/list.WLS";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(FilePath, std::ios::binary | std::ios::trunc) << input;
    RunState = 1;
    bool noName = false;
    try {
        FindURLs(FilePath);
    } catch (const ENotTextFileError&) {
        noName = true;
    } catch (const Exception& e) {
        if (std::string(e.what()) != "invalid file format") std::abort();
        noName = true;
    }
    RunState = 0;
    TListView* list = Form1->URLListView;
    if (noName && list->Count() != 0) std::abort();
    for (int i = 0; i < list->Count(); ++i) {
        TURLstat* r = RecordOf(list->Item(i));
        std::string head = r->URL.substr(0, 7);
        for (char& c : head)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (head != "http://" || r->URL.size() > size || r->Title.size() > size) std::abort();
        if (!std::isfinite(r->LastModified)) std::abort();
        delete r;
    }
    list->Clear();
    return 0;
}

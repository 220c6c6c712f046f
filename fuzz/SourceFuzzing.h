#pragma once
// What the fuzz targets of the link sources share: the application and its main window, made
// once offscreen, the file each input is written to, and the checks on the rows a reader made.
#include "Application.h"
#include "Dialogs.h"
#include "UFindURLs.h"
#include "UURLstat.h"
#include "main.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

// Makes the application and the main window offscreen, with a private runtime folder and every
// dialog answered at once. Returns the path, in a private folder, of the file named fileName
// that each input is written to.
inline std::string StartTheMainWindow(int* argc, char*** argv, const char* fileName) {
    auto* folder = new QTemporaryDir();  // lives as long as the fuzzing process
    const QByteArray runtime = QDir(folder->path()).absolutePath().toUtf8() + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new TApplication(*argc, *argv);
    SetDialogHook([](TDialogRequest&) { return static_cast<int>(mrOk); });
    new TForm1();
    return folder->path().toStdString() + "/" + fileName;
}

// Writes the input to path and reads it as opening a file does: with the extraction under way.
// Errors of reading continue to the caller.
inline void LoadInput(const std::string& path, const std::string& input) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    struct Idle {
        ~Idle() { Form1->RunState = 0; }
    } idle;
    Form1->RunState = 1;
    FindURLs(path, Form1->Rows, Form1->ReaderEvents());
}

// Whether url begins with "http://" in any letter case.
inline bool BeginsWithHttp(const std::string& url) {
    if (url.size() < 7) return false;
    std::string head = url.substr(0, 7);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == "http://";
}

// Every row is an http:// link whose URL and title come from the input (no longer than it) and
// whose date is a number; aborts otherwise. Frees the rows for the next input.
inline void CheckAndClearRows(size_t inputSize) {
    TURLRows& rows = Form1->Rows;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat* r = rows.Item(i);
        if (!BeginsWithHttp(r->URL) || r->URL.size() > inputSize || r->Title.size() > inputSize) std::abort();
        if (!std::isfinite(r->LastModified)) std::abort();
    }
    rows.Clear();
}

#include "PreviousResults.h"

#include "Exception.h"

#include <QString>

#include <cerrno>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

void ReadPreviousResults(const std::string& fileName, const TReadOptions& read, const TReaderEvents& events,
                         TPreviousResults& into) {
    into.Found = false;
    into.Rows.Clear();
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw EInOutError(errno);
    }
    if (S_ISDIR(st.st_mode)) throw EInOutError(EISDIR);
    TReaderEvents quiet = events;
    QString formatFault;
    quiet.ErrorBox = [&formatFault](const QString& text) {
        if (formatFault.isEmpty()) formatFault = text;
    };
    FindURLs(fileName, into.Rows, read, quiet);
    // Values from a file read only in part would pass for what the earlier run found.
    if (!formatFault.isEmpty()) throw EInOutError(EIO, formatFault.simplified().toStdString());
    into.Found = true;
}

int TakePreviousValues(TURLRows& rows, const TURLRows& previous) {
    std::unordered_map<std::string_view, const TURLstat*> byURL;
    byURL.reserve(static_cast<size_t>(previous.Count()));
    // emplace keeps an existing key, so the first of two rows with one URL wins.
    for (int i = 0; i < previous.Count(); ++i) byURL.emplace(previous.Item(i)->URL, previous.Item(i));
    int taken = 0;
    for (int i = 0; i < rows.Count(); ++i) {
        TURLstat& row = *rows.Item(i);
        const auto it = byURL.find(row.URL);
        if (it == byURL.end()) continue;
        const TURLstat& before = *it->second;
        row.SetSize(before.Size);
        row.SetLastModified(before.LastModified);
        row.ETag = before.ETag;
        row.ContentDigest = before.ContentDigest;
        ++taken;
    }
    return taken;
}

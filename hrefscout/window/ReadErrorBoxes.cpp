/*
 * Wraps a read so that its two known failures are reported through a callback before the same
 * exception goes on to the caller; other exceptions pass through with no box.
 */
#include "ReadErrorBoxes.h"

#include "readFileAll.h"

#include <QCoreApplication>

void WithReadErrorBoxes(const std::function<void()>& read, const std::function<void(const QString&)>& ErrorBox) {
    try {
        read();
    } catch (const EFileOpenError& e) {
        // An empty ErrorBox suppresses just the box; the rethrow happens either way.
        if (ErrorBox) ErrorBox(QCoreApplication::translate("ReadErrorBoxes", "ファイルをオープンできません\r\n") + QString::fromLocal8Bit(e.FileName()));
        throw;
    } catch (const EFileTooLargeError&) {
        if (ErrorBox) ErrorBox(QCoreApplication::translate("ReadErrorBoxes", "メモリーを確保できません"));
        throw;
    }
}

void ReadSourceFile(const std::string& FileName, std::string& Text,
                    const std::function<void(const QString&)>& ErrorBox) {
    WithReadErrorBoxes([&] { ReadFileAll(FileName, Text); }, ErrorBox);
}

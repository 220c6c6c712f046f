#pragma once
// The boxes the window shows when a source file cannot be read.
#include <QString>

#include <functional>
#include <string>

// Runs read, which reads a source file. When the file cannot be opened, shows
// "ファイルをオープンできません" with the file's name through ErrorBox; when there is no memory
// for it, "メモリーを確保できません" (once the file is closed). The error then continues to the
// caller.
void WithReadErrorBoxes(const std::function<void()>& read, const std::function<void(const QString&)>& ErrorBox);

// ReadFileAll (readFileAll.h) with those boxes.
void ReadSourceFile(const std::string& FileName, std::string& Text,
                    const std::function<void(const QString&)>& ErrorBox);

#pragma once
// A check history damaged in its middle: its header and schema read, its tables do not.
#include "CheckHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Writes a history of a few hundred pages at path, then overwrites the start of every fourth
// page between its first and last few.
inline void MakeDamagedInTheMiddle(const std::string& path) {
    {
        TCheckHistory h(path);
        h.BeginRun();
        const std::string text(3000, 't');
        THistoryCheck check;
        check.Time = 1;
        check.StatusCode = 200;
        check.Result = "ok";
        for (int i = 0; i < 400; ++i) h.Add("http://h" + std::to_string(i) + ".example/", check, &text);
        h.CommitRun();
    }
    const auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 64u * 4096);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    for (std::uintmax_t page = 8; page * 4096 < size - 8 * 4096; page += 4) {
        f.seekp(static_cast<std::streamoff>(page * 4096));
        f << std::string(64, '\xa5');
    }
}

#include "RecordingProgram.h"

#include "EventWaits.h"
#include "WinExec.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

RecordingProgram::RecordingProgram(const std::string& scriptPath)
    : FPath(scriptPath), FRecords(scriptPath + ".records") {
    fs::create_directories(fs::path(FPath).parent_path());
    fs::create_directories(FRecords);
    // Each argument ended by a zero byte, one file per start, renamed into place when complete.
    std::ofstream out(FPath, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
           "out='" << FRecords << "/call.'$$\n"
           "printf '%s\\0' \"$@\" > \"$out.part\"\n"
           "mv \"$out.part\" \"$out\"\n";
    out.close();
    fs::permissions(FPath, fs::perms::owner_all);
}

std::vector<std::string> RecordingProgram::CallFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(FRecords)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("call.", 0) == 0 && name.find(".part") == std::string::npos)
            files.push_back(entry.path().string());
    }
    return files;
}

std::vector<std::vector<std::string>> RecordingProgram::WaitForCalls(size_t n, int timeoutMs) const {
    (void)QTest::qWaitFor([&] { return CallFiles().size() >= n; }, timeoutMs);
    std::vector<std::vector<std::string>> calls;
    for (const std::string& file : CallFiles()) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t zero = bytes.find('\0'); zero != std::string::npos; zero = bytes.find('\0', start)) {
            args.push_back(bytes.substr(start, zero - start));
            start = zero + 1;
        }
        calls.push_back(args);
    }
    return calls;
}

void RecordingProgram::Clear() const {
    for (const auto& entry : fs::directory_iterator(FRecords)) fs::remove(entry.path());
}

bool RecordingProgram::OnlyMarkerStarted() const {
    // A start the code under test has queued is made before the marker's.
    if (!QueueDrained()) return false;
    if (SpawnProgram({FPath, "marker"}) != 0) return false;
    const auto calls = WaitForCalls(1);
    // A start that was under way before the marker has landed once no copy of the script runs.
    if (!NoProcessRuns(FPath)) return false;
    const auto all = WaitForCalls(1, 0);
    return all.size() == 1 && all[0] == std::vector<std::string>{"marker"};
}

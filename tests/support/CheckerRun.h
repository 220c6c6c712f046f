#pragma once
// Running the checker as a child process from a test: wait for it while the test's event loop
// keeps serving (the scripted server lives in it), then take its status and output.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// The text's lines, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each line of JSON Lines output as an object.
inline std::vector<QJsonObject> JsonRows(const std::string& jsonl) {
    std::vector<QJsonObject> rows;
    for (const std::string& line : Lines(jsonl)) rows.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return rows;
}

// Waits for a started process to end; one that hangs fails the test and is killed, so the
// test goes on to report what it wrote.
inline RunResult FinishRun(QProcess& p, int timeoutMs = 120000) {
    const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    EXPECT_TRUE(ended);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    RunResult r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

#pragma once
// A fake program for tests: a shell script that records the arguments of every start, so that
// a test can see exactly how an editor or a browser was started without starting a real one.
//
//   RecordingProgram editor(dir + "/Fake Editor/edit");   // script made there, executable
//   ... the code under test starts editor.Path() ...
//   auto calls = editor.WaitForCalls(1);                  // each call: its arguments
//   editor.ExpectOnlyMarker();                            // nothing was started before
#include <string>
#include <vector>

class RecordingProgram {
public:
    explicit RecordingProgram(const std::string& scriptPath);

    const std::string& Path() const { return FPath; }
    // Waits (bounded) until at least n starts are recorded and returns every recorded start.
    std::vector<std::vector<std::string>> WaitForCalls(size_t n, int timeoutMs = 10000) const;
    // Forgets the starts recorded so far.
    void Clear() const;
    // Starts the program once with the argument "marker" and waits for it; true when that is the
    // only start recorded, i.e. nothing before it started the program.
    bool OnlyMarkerStarted() const;

private:
    std::vector<std::string> CallFiles() const;
    std::string FPath;
    std::string FRecords;
};

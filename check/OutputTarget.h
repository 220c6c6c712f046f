#pragma once
// Where hrefscout-check writes its results (-o): the program's own streams, a device or FIFO
// written into as it is, or a file replaced whole.
#include "USaveList.h"

#include <memory>
#include <string>

// The descriptor a name stands for when it names one of the program's own streams: "-" (and
// no name) standard output, "/dev/stdout", "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N".
// -1 for any other name. Such a name is written through its descriptor: opened anew it would
// lose the stream's place and mode (a log appended to would be written from its start), and a
// file put in its place would take the earlier lines with it.
int OwnStreamOf(const std::string& output);

// The results' target: one of the program's own streams (which must be open for writing); a
// device, FIFO or socket written into as it is, as any Unix tool does; otherwise a file replaced
// whole by TResultFile (a name that is a symbolic link is written through, never renamed over).
// Throws EInOutError.
class TOutputTarget {
public:
    explicit TOutputTarget(const std::string& output);
    ~TOutputTarget();
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;
    TResultFile& File() { return *FFile; }

private:
    int FFd = -1;
    bool FOwned = false;  // opened here, closed here
    std::unique_ptr<TResultFile> FFile;
};

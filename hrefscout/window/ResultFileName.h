#pragma once
// The result file proposed for a source that has just been read.
#include <string>

struct TResultFileProposal {
    std::string FileName;  // where the results go, beside the source
    int FilterIndex;       // the save dialog's type: 2 item list (.WLS), 3 the report
};

// The source's name with "__" before the first '.' of its file name ("links.html" gives
// "links__.html"; no dot: "__" at the end). A source that already carries the mark (its file
// name before the first '.' ends in "__") is a result file of this program and keeps its name,
// so that the next run writes over it and compares with it again. A ".WLS" name (any case)
// proposes the item list, any other the report; a Markdown document's proposal ends in ".html"
// instead of its own extension ("README.md" gives "README__.html").
TResultFileProposal ProposeResultFile(const std::string& SourceName);

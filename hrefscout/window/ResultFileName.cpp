#include "ResultFileName.h"

#include "AsciiText.h"

#include <string_view>

namespace {

const std::string Mark = "__";

bool IsItemListName(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return EqualsNoCase(std::string_view(name).substr(dot), ".WLS");
}

}  // namespace

TResultFileProposal ProposeResultFile(const std::string& SourceName) {
    // The mark goes before the first '.' of the file name: a dot in a folder name (hidden
    // folders, dotted user names) would point the result into a folder that does not exist.
    const size_t folderEnd = SourceName.rfind('/');
    const size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const size_t dot = SourceName.find('.', nameStart);
    const size_t stemEnd = dot == std::string::npos ? SourceName.size() : dot;
    const bool marked = stemEnd - nameStart >= Mark.size() && SourceName.compare(stemEnd - Mark.size(), Mark.size(), Mark) == 0;
    TResultFileProposal proposal;
    proposal.FileName = marked ? SourceName : SourceName.substr(0, stemEnd) + Mark + SourceName.substr(stemEnd);
    proposal.FilterIndex = IsItemListName(proposal.FileName) ? 2 : 3;
    return proposal;
}

#include "ResultFileName.h"

#include "ResultFormats.h"
#include "UFindURLs.h"

namespace {

const std::string Mark = "__";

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
    // A Markdown document's results are a report: under its own name the report would be
    // read back as Markdown, its sizes and dates lost.
    if (SourceTypeOfName(SourceName) == TSourceType::Markdown)
        proposal.FileName = proposal.FileName.substr(0, proposal.FileName.rfind('.')) + ".html";
    const bool itemList = ResultFormatOfFileName(proposal.FileName) == TResultFormat::ItemList;
    proposal.FilterIndex = ResultFormatEntryOf(itemList ? TResultFormat::ItemList : TResultFormat::Report).FilterIndex;
    return proposal;
}

#pragma once
// The list's tools that need no window: the captions of the pop-up menu's line items and the
// editor's argument list.
#include <string>
#include <vector>

// The captions of the pop-up menu's line items for the occurrences of SearchText in Text:
// "<line>: " and the text from the occurrence on, SearchText's length plus 10 bytes. Lines end
// with CR LF, CR or LF, as editors count them (a line end at the occurrence's first byte counts
// too); occurrences never overlap and never begin inside a character.
std::vector<std::string> LineItemCaptions(const std::string& Text, const std::string& SearchText);

// The editor's argument list: EditorName, then Option split into arguments as a command line
// is, with "%N" in each replaced by LineNumber and then "%F" by FileName. EditorName is one
// path; a pair of double quotes around all of it is dropped. Empty when no editor is set.
std::vector<std::string> EditorArguments(const std::string& EditorName, const std::string& Option,
                                         const std::string& LineNumber, const std::string& FileName);

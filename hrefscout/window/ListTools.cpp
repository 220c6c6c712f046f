// The list's tools that need no window: the captions of the row menu's line items and the
// editor's argument list.
#include "ListTools.h"

#include "MyStr.h"
#include "TextCodec.h"
#include "WinExec.h"

namespace {

bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

std::vector<std::string> LineItemCaptions(const std::string& Text, const std::string& SearchText) {
    std::vector<std::string> captions;
    if (SearchText.empty()) return captions;
    // An occurrence begins only where a character begins. Characters are those the text is
    // shown as: UTF-8 when the whole text is valid UTF-8, otherwise Shift_JIS, where a lead
    // byte and the byte after it are one character.
    const bool utf8 = IsValidUtf8(Text);
    const size_t n = Text.size();
    const size_t m = SearchText.size();
    size_t pos = 0;
    size_t counted = 0;  // line ends are counted up to here (exclusive)
    int line = 1;
    while (pos < n && n - pos >= m) {
        if (Text.compare(pos, m, SearchText) == 0) {
            // A line ends with CR LF, CR or LF: the LF of a pair was counted with its CR.
            for (; counted <= pos; ++counted)
                if (Text[counted] == '\r' || (Text[counted] == '\n' && (counted == 0 || Text[counted - 1] != '\r')))
                    ++line;
            captions.push_back(std::to_string(line) + ": " + Text.substr(pos, m + 10));
            pos += m;
            continue;
        }
        if (utf8) {
            ++pos;
            while (pos < n && (static_cast<unsigned char>(Text[pos]) & 0xC0) == 0x80) ++pos;
        } else {
            pos += IsSjisLeadByte(static_cast<unsigned char>(Text[pos])) ? 2 : 1;
        }
    }
    return captions;
}

std::vector<std::string> EditorArguments(const std::string& EditorName, const std::string& Option,
                                         const std::string& LineNumber, const std::string& FileName) {
    std::vector<std::string> argv;
    // A path typed in double quotes, as on a command line, names the program inside them (the
    // settings file drops such quotes too, so the editor works the same before and after a
    // restart).
    std::string program = EditorName;
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    if (program.empty()) return argv;
    argv.push_back(program);
    // The option is split first and the numbers and names go into its arguments afterwards, so
    // a path with blanks or quotes stays one argument; one that begins with "-" is given as
    // "./-..." so that the editor never takes it for an option.
    const std::string path = NotAnOption(FileName);
    for (const std::string& arg : SplitCommandLine(Option)) {
        std::string withLine;
        ReplaceAll(arg, "%N", LineNumber, withLine);
        std::string withFile;
        ReplaceAll(withLine, "%F", path, withFile);
        argv.push_back(withFile);
    }
    return argv;
}

// Any file text and title through the search behind the list's pop-up menu, and any option and
// path through the editor's argument list. No crash; every caption is "<line>: " and at most the
// title's length plus 10 bytes of text, with lines never going back; a path always arrives as
// exactly one argument, whatever it holds.
#include "WinExec.h"
#include "main.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first zero byte (if any) ends the title; the rest is the file's text.
    const size_t zero = input.find('\0');
    const std::string title = zero == std::string::npos ? std::string() : input.substr(0, zero);
    const std::string text = zero == std::string::npos ? input : input.substr(zero + 1);

    long lastLine = 1;
    for (const std::string& caption : LineItemCaptions(text, title)) {
        const size_t colon = caption.find(": ");
        if (title.empty() || colon == std::string::npos || colon == 0) std::abort();
        const long line = std::strtol(caption.substr(0, colon).c_str(), nullptr, 10);
        if (line < lastLine) std::abort();
        lastLine = line;
        const std::string piece = caption.substr(colon + 2);
        if (piece.compare(0, title.size(), title) != 0 || piece.size() > title.size() + 10) std::abort();
    }

    const std::vector<std::string> argv = EditorArguments("edit", "%F", "1", text);
    if (argv != std::vector<std::string>{"edit", NotAnOption(text)}) std::abort();
    const std::vector<std::string> more = EditorArguments("edit", QuoteArgument(title) + " %F", "12", text);
    if (more.empty() || more.back() != NotAnOption(text)) std::abort();
    return 0;
}

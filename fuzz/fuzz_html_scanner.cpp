// Any text through the HTML scanner, as the program reads a page: no crash, no read past the
// text, every row a link of a checked scheme, the https switch only moving links between the rows
// and the skipped count; and comment removal gives what the plain repeated deletion gives.
#include "PlainCommentRemoval.h"
#include "SourceFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (size < 4096) {
        std::string text = input;
        RemoveHTMLComments(text);
        if (text != RemoveCommentsPlainly(input)) std::abort();
    }

    TInputReading reading;
    ReadBothWays(input, "page.html", reading);
    if (!reading.Error.empty()) std::abort();  // the scanner raises nothing of its own
    return 0;
}

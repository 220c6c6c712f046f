// Any text through the HTML scanner, read from a file as the program reads it: no crash, no read
// past the text, every row an http:// link; and comment removal gives what the plain repeated
// deletion gives.
#include "PlainCommentRemoval.h"
#include "SourceFuzzing.h"
#include "readFileAll.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
std::string FilePath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FilePath = StartTheMainWindow(argc, argv, "page.html");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (size < 4096) {
        std::string text = input;
        RemoveHTMLComments(text);
        if (text != RemoveCommentsPlainly(input)) std::abort();
    }

    try {
        LoadInput(FilePath, input);
    } catch (const ENotTextFileError&) {
    }
    CheckAndClearRows(size);
    return 0;
}

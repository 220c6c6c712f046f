// Any text through the WWWC item list reader, read from a ".WLS" file as the program reads it:
// no crash, no read past the text, every row an http:// link with a possible date.
#include "SourceFuzzing.h"
#include "readFileAll.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
std::string FilePath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FilePath = StartTheMainWindow(argc, argv, "list.WLS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool noName = false;
    try {
        LoadInput(FilePath, input);
    } catch (const ENotTextFileError&) {
        noName = true;
    } catch (const Exception& e) {
        if (std::string(e.what()) != "invalid file format") std::abort();
        noName = true;
    }
    if (noName && Form1->URLListView->Count() != 0) std::abort();
    CheckAndClearRows(size);
    return 0;
}

// Any bytes through the bounds on what the parse is given: no crash, no read past the bytes; a
// cut only ever takes bytes out (an attribute leaves at most one blank for itself), and text
// without markup is never cut. What the parser then makes of it is fuzz_browser_html's part.
#include "ParseBounds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string bounded = "unset";
    if (BoundMarkupForParse(input, bounded)) {
        if (bounded.size() > input.size()) std::abort();
        if (input.find('<') == std::string_view::npos) std::abort();
    } else if (bounded != "unset") {
        std::abort();
    }
    return 0;
}

// Any text through the HTTP date parser: no crash, no read past the text, a sane result.
#include "UHTTPDate.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double d = HTTPDateToDateTime(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!std::isfinite(d)) std::abort();
    return 0;
}

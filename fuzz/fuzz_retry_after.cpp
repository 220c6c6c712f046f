// Any text as a Retry-After value: no crash, no read past the text, and a wait that is either
// "none" (-1) or between 0 and the largest wait the parser reports.
#include "CheckRun.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A moment in this era, 2020-01-01, as days since 1899-12-30.
    const int64_t ms = RetryAfterDelayMs(text, 43831.0);
    if (ms < -1 || ms > INT32_MAX) std::abort();
    // A moment far outside the dates a header can name must not overflow either.
    const int64_t far = RetryAfterDelayMs(text, -1e6);
    if (far < -1 || far > INT32_MAX) std::abort();
    return 0;
}

// Any text through the WWWC item list reader, as the program reads a ".WLS" file: no crash, no
// read past the text, every row a link of a checked scheme with a possible date, the https switch
// only moving links between the rows and the skipped count.
#include "SourceFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TInputReading reading;
    ReadBothWays(input, "list.WLS", reading);
    if (!reading.Error.empty() && reading.Error != "invalid file format") std::abort();
    const bool noName = reading.NotText || !reading.Error.empty();
    if (noName && reading.Rows.Count() != 0) std::abort();
    return 0;
}

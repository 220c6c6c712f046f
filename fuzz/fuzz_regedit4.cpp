// The REGEDIT4 reader on arbitrary bytes: it either refuses the text or reads it into a document
// whose text reads back to the same document, and every value's data decodes without harm.
#include "RegEdit4.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // whatever bytes a string holds, what is written for it reads back (up to a zero byte)
    const auto back = RegEdit4ParseString(RegEdit4StringData(text));
    if (!back || *back != text.substr(0, text.find('\0'))) std::abort();

    TRegEdit4Document doc;
    try {
        doc = TRegEdit4Document::Parse(text);
    } catch (const ERegEdit4Error&) {
        return 0;
    }
    const std::string once = doc.Text();
    const std::string twice = TRegEdit4Document::Parse(once).Text();
    if (once != twice) std::abort();
    for (const auto& key : doc.Keys) {
        (void)doc.KeyExists(key.Path);
        for (const auto& e : key.Entries) {
            if (!e.IsValue) continue;
            (void)RegEdit4ParseString(e.Data);
            (void)RegEdit4ParseDword(e.Data);
        }
    }
    return 0;
}

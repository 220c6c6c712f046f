// Any text through the command-line parsers of the browser launcher: the Windows splitting
// rules, the registry open command and the DDE item. No crash; every argument that QuoteArgument
// writes reads back as itself, alone.
#include "DdeMan.h"
#include "WinExec.h"
#include "openbrowser3.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = SplitCommandLine(text);
    for (const std::string& arg : args) {
        if (SplitCommandLine(QuoteArgument(arg)) != std::vector<std::string>{arg}) std::abort();
        if (SplitCommandLine(QuoteArgument(arg, true)) != std::vector<std::string>{arg}) std::abort();
    }
    if (SplitCommandLine("p " + QuoteArgument(text) + " q") != std::vector<std::string>{"p", text, "q"}) std::abort();
    if (BrowserPathFromCommand(text).size() > text.size()) std::abort();
    if (DdeOpenURLItemURL(text).size() > text.size()) std::abort();
    (void)DdeServiceFor(text);
    return 0;
}

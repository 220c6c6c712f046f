#include "DdeMan.h"

#include "Shell.h"
#include "WinExec.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRunnableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether the program exists and can be run: a path as it is, a bare name searched in PATH.
bool CanRun(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return IsRunnableFile(program);
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "";
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        const std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry stands for the current folder.
        if (IsRunnableFile((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

std::string DdeOpenURLItemURL(const std::string& item) {
    static const std::string tail = ",,0xFFFFFFFF,0x3";
    if (item.size() >= tail.size() && item.compare(item.size() - tail.size(), tail.size(), tail) == 0)
        return item.substr(0, item.size() - tail.size());
    return item.substr(0, item.find(','));
}

TDdeClientConv::~TDdeClientConv() {
    CloseLink();
}

bool TDdeClientConv::SetLink(const std::string& service, const std::string& topic) {
    CloseLink();
    FService = service;
    FTopic = topic;
    if (ConnectMode == ddeAutomatic) return OpenLink();
    return true;
}

bool TDdeClientConv::Connect() {
    FConnected = !FService.empty() && !FTopic.empty() && CanRun(ServiceApplication);
    return FConnected;
}

bool TDdeClientConv::OpenLink() {
    CloseLink();
    if (Connect()) return true;
    if (ServiceApplication.empty()) return false;
    if (WinExec(QuoteArgument(ServiceApplication).c_str(), SW_SHOWMINNOACTIVE) >= 32) return Connect();
    return false;
}

void TDdeClientConv::CloseLink() {
    FConnected = false;
}

std::optional<std::string> TDdeClientConv::RequestData(const std::string& item) {
    if (!FConnected) return std::nullopt;
    if (FTopic == "WWW_Activate") return std::string();
    if (FTopic == "WWW_OpenURL") {
        // The URL is one argument whatever it holds, and never an option of the browser.
        const std::string url = NotAnOption(DdeOpenURLItemURL(item));
        // A browser of the desktop is started by its whole command: its program alone may be a
        // shell, "env" or a sandbox launcher that would take the URL for a script or an app.
        std::vector<std::string> command = BrowserCommandFor(ServiceApplication, url);
        if (command.empty()) command = {ServiceApplication, url};
        if (SpawnProgram(command) != 0) return std::nullopt;
        return std::string("0xFFFFFFFF");
    }
    return std::nullopt;
}

/*
 * Finds the web browser and hands it a URL by one of two routes. At start the program tied to
 * ".htm" documents is looked up once, through a probe file when no document is given, and kept in
 * DdeBrowserPath for the DDE route. The shell route works on a fresh TBrowser: the registry's
 * command is read first, then the shell is asked to open the URL, and the registry's browser is
 * started if that fails. Both routes check that the program to be started is not this one.
 */
#include "openbrowser3.h"

#include "AsciiText.h"
#include "DdeMan.h"
#include "Exception.h"
#include "Shell.h"
#include "WinExec.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string DdeBrowserPath;

namespace {

std::string FProgramFolder;

const char ProbeName[] = "~~~~~~~~.htm";

// Follows links, so a link to a file counts and a dangling one does not. A folder, or a path that
// stat cannot reach, is no file.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Makes the probe empty, replacing any file of that name (a link there is replaced, never
// followed).
bool MakeProbe(const std::string& path) {
    // A missing file is the normal case and no failure. The name has to be free before the open
    // below, because O_EXCL fails on whatever still holds it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// "/tmp" becomes "/tmp/" and "/tmp/" stays; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Deletes the probe on every path out.
struct ProbeFile {
    std::string path;
    ~ProbeFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Removes the first occurrence of the pair, compared byte for byte.
void RemoveFirst(std::string& text, const char* pair) {
    const size_t pos = text.find(pair);
    if (pos != std::string::npos) text.erase(pos, 2);
}

// The cast keeps bytes from 0x80 up out of the range where char is signed; otherwise the bytes of
// multi-byte characters would be trimmed too.
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

void InitializeOpenbrowser3() {
    FindAssociatedProgram(std::string(), DdeBrowserPath);
}

// Without a folder set by SetProgramFolder the answer comes from Qt, which needs the application
// object to exist by then.
std::string ProgramFolder() {
    if (!FProgramFolder.empty()) return FProgramFolder;
    return QCoreApplication::applicationDirPath().toStdString();
}

void SetProgramFolder(const std::string& folder) {
    FProgramFolder = folder;
}

void FindAssociatedProgram(const std::string& DocFileName, std::string& ProgramPath) {
    std::string document = DocFileName;
    std::unique_ptr<QTemporaryDir> fallbackFolder;  // declared first: it goes after the probe
    // Stays with an empty path when the caller's own document is used, so that document is never
    // deleted.
    ProbeFile probe;
    if (document.empty() || !FileExists(document)) {
        document = WithSlash(ProgramFolder()) + ProbeName;
        if (!MakeProbe(document)) {
            // Installed programs often live in a folder they cannot write; the probe then goes
            // into a private folder of its own, since only the answer for ".htm" matters.
            document.clear();
            fallbackFolder = std::make_unique<QTemporaryDir>();
            if (fallbackFolder->isValid()) {
                document = WithSlash(fallbackFolder->path().toStdString()) + ProbeName;
                if (!MakeProbe(document)) document.clear();
            }
        }
        probe.path = document;
    }
    // Cleared before the early return, so a caller never keeps an older path when no probe could
    // be made or no program is found.
    ProgramPath.clear();
    if (document.empty()) return;

    // The question is put as name and folder: "/tmp/a/x.htm" splits into "x.htm" and "/tmp/a/",
    // the slash staying with the folder.
    const size_t slash = document.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : document.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
    char buffer[MAX_PATH] = {};
    if (FindExecutableA(name.c_str(), folder.c_str(), buffer) >= 32) ProgramPath = buffer;
}

void ReadClassesRootValue(const std::string& KeyName, std::string& Value) {
    char buffer[255];
    // Goes in as the room in the buffer and is then read as the length with the terminating zero.
    // It is unsigned, so the test for zero also keeps size - 1 from wrapping.
    unsigned long size = sizeof buffer;
    Value.clear();
    if (QueryClassesRootDefault(KeyName.c_str(), buffer, &size) && size > 0)
        Value.assign(buffer, size - 1);  // without the terminating zero
}

std::string DdeServiceFor(const std::string& BrowserPath) {
    const std::string upper = AsciiUpperCased(BrowserPath);
    return upper.find("NET") != std::string::npos ? "Netscape" : "iexplore";
}

namespace {
// The message is only marked for translation here; the exception carries the source text.
void RefuseThisProgram(const std::string& program) {
    if (IsThisProgram(program))
        throw EBrowserIsThisProgram(QT_TRANSLATE_NOOP(
            "openbrowser3", "既定のブラウザがHrefscout自身になっているため開けません。デスクトップの設定で既定のブラウザを選んでください"));
}
}  // namespace

void OpenURLByDDE(const std::string& URL) {
    RefuseThisProgram(DdeBrowserPath);
    DdeOpenURL(DdeBrowserPath, DdeServiceFor(DdeBrowserPath), URL);
}

void DdeOpenURL(const std::string& ProgramPath, const std::string& Service, const std::string& URL) {
    if (ProgramPath.empty() || !FileExists(ProgramPath))
        throw Exception("Das angegebene Browserprogramm exitiert nicht!");
    TDdeClientConv conv;
    conv.ServiceApplication = ProgramPath;
    conv.SetLink(Service, "WWW_Activate");
    conv.RequestData("0xFFFFFFFF");
    if (conv.SetLink(Service, "WWW_OpenURL")) {
        conv.RequestData(URL + ",,0xFFFFFFFF,0x3");
        conv.CloseLink();
    }
}

void OpenURLByShell(const std::string& URL) {
    TBrowser browser;
    browser.ReadDefaultBrowser();
    browser.SetURL(URL);
    browser.Open();
}

// For example, "/opt/b/web" "%1" with its quotes loses %1, then the empty pair of quotes that
// leaves, then the trailing blank; the quoted part gives /opt/b/web. That is why %1 has to go
// before the empty quotes are looked for.
std::string BrowserPathFromCommand(const std::string& Command) {
    std::string path = Command;
    if (path.empty()) return path;
    if (path.find("NETSCAPE.EXE") != std::string::npos) {
        RemoveFirst(path, "-H");
        RemoveFirst(path, "/H");
    }
    RemoveFirst(path, "%1");
    RemoveFirst(path, "\"\"");
    RemoveFirst(path, "''");

    size_t begin = 0;
    size_t end = path.size();
    while (begin < end && IsBlankOrControl(path[begin])) ++begin;
    while (end > begin && IsBlankOrControl(path[end - 1])) --end;
    path = path.substr(begin, end - begin);

    if (!path.empty() && path[0] == '"') {
        // The quoted program; two double quotes inside stand for one.
        std::string quoted;
        size_t i = 1;
        while (i < path.size()) {
            if (path[i] == '"') {
                if (i + 1 < path.size() && path[i + 1] == '"') {
                    quoted += '"';
                    i += 2;
                    continue;
                }
                break;
            }
            quoted += path[i++];
        }
        // A command that starts with a quote but yields no text is kept as it stands.
        if (!quoted.empty()) path = quoted;
    }
    return path;
}

// Two reads in a chain: ".htm" gives a class name such as "htmlfile", and the command is then read
// from "htmlfile\shell\open\command".
void TBrowser::ReadDefaultBrowser() {
    std::string className;
    ReadClassesRootValue(".htm", className);
    std::string command;
    ReadClassesRootValue(className + "\\shell\\open\\command", command);
    FBrowserPath = BrowserPathFromCommand(command);
}

void TBrowser::SetURL(const std::string& Value) {
    if (FURL != Value) FURL = Value;
}

void TBrowser::Open() {
    RefuseThisProgram(ShellProgramFor(FURL.c_str(), nullptr));
    const intptr_t rc = ShellExecuteA(nullptr, "open", FURL.c_str(), nullptr, nullptr, SW_HIDE);
    // Must come before the general test, since this code is itself below 32 and would otherwise
    // start the browser.
    if (rc == SE_ERR_FNF) return;
    if (rc <= 32) RunBrowser();
}

void TBrowser::RunBrowser() {
    // Open has checked the shell's choice, but FBrowserPath comes from the registry and may be
    // another program.
    RefuseThisProgram(FBrowserPath);
    // The URL is quoted by the splitting rules so that it stays one argument whatever it
    // holds, and it can never be read as an option.
    const std::string commandLine = QuoteArgument(FBrowserPath, true) + " " + QuoteArgument(NotAnOption(FURL));
    WinExec(commandLine.c_str(), SW_SHOW);
}

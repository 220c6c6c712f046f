#pragma once
// The two routes to the web browser: the DDE conversation with the program associated with
// ".htm" documents, and the shell's "open" action with the registry's browser as fallback.
#include "Exception.h"

#include <string>

// The full path of the program associated with ".htm" documents, found once at start; empty
// when none was found.
extern std::string DdeBrowserPath;

// Start-up of this unit, before the main window: DdeBrowserPath := FindAssociatedProgram("").
void InitializeOpenbrowser3();

// The folder of the program file, where the start-up probe document is made. Tests point it at
// a folder of their own; empty (the default) means the program's own folder.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

// Raised instead of starting this program itself as the browser: on a desktop where no browser
// is the default for web pages, the program's own entry may be, and it would take the page
// for a file to open in place of the results on screen.
class EBrowserIsThisProgram : public Exception {
public:
    using Exception::Exception;
};

// Shell route: reports no error of the shell (EBrowserIsThisProgram only).
void OpenURLByShell(const std::string& URL);
// DDE route with DdeBrowserPath; raises Exception("Das angegebene Browserprogramm exitiert
// nicht!") when that program does not exist.
void OpenURLByDDE(const std::string& URL);
// One DDE exchange: activate the browser, then ask it to open the URL.
void DdeOpenURL(const std::string& ProgramPath, const std::string& Service, const std::string& URL);
// The program the shell associates with the document; without a document (empty or missing)
// a probe "~~~~~~~~.htm" is made in the program's folder for the question and deleted after.
void FindAssociatedProgram(const std::string& DocFileName, std::string& ProgramPath);
// The default value of a key below HKEY_CLASSES_ROOT; empty when missing.
void ReadClassesRootValue(const std::string& KeyName, std::string& Value);

// The DDE service by the browser's path: "Netscape" when the upper-cased path holds "NET"
// anywhere, else "iexplore".
std::string DdeServiceFor(const std::string& BrowserPath);
// The browser program in a registry open command (the steps of ReadDefaultBrowser after the
// reads): "-H" and "/H" out of a NETSCAPE.EXE command, then the first "%1", '""' and "''",
// trimmed, and the quoted program taken out when the command begins with a quote.
std::string BrowserPathFromCommand(const std::string& Command);

class TBrowser {
public:
    // FBrowserPath := the browser of the registry's open command for ".htm" documents.
    void ReadDefaultBrowser();
    void SetURL(const std::string& Value);
    // The shell's "open" of FURL; a missing file ends quietly, any other failure runs the browser.
    void Open();
    // Starts FBrowserPath with FURL as its one argument; the outcome is not looked at.
    void RunBrowser();

    const std::string& BrowserPath() const { return FBrowserPath; }
    const std::string& URL() const { return FURL; }

private:
    std::string FBrowserPath;
    std::string FURL;
};

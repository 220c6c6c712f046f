#pragma once
// The settings file and what it holds, in one place: where the file lives, every key of its
// [Proxy], [Etc], [External] and [Check] sections with its default and its reading rules
// (TStoredSettings), and the settings a check run works with (TCheckSettings): the proxy and the
// number of requests at once from the configuration dialog's pages, and the [Check] switches
// (each off by default, so that with all of them off a run behaves as it always has; the
// table of CheckSwitches.h says how each is stored, set and shown).
// The window's dialog shows and edits a TStoredSettings; the window fills a TCheckSettings from
// the dialog at each use; the headless checker fills one from a settings file and its command line.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TIniFile;

// The interval of the window's automatic checks, in minutes: at least 5, at most a day.
inline constexpr int MinAutoCheckMinutes = 5;
inline constexpr int MaxAutoCheckMinutes = 1440;
inline constexpr int DefaultAutoCheckMinutes = 60;

struct TCheckSettings {
    int URLsAtOnce = 10;         // 1..99
    std::string Proxy;           // host; empty: no proxy
    std::string ProxyPort = "80";
    bool NoCache = false;        // "Pragma: no-cache", only with a proxy
    std::string ProxyUsername;   // with a proxy and authentication
    std::string ProxyPassword;

    // [Check]: each field is a row of CheckSwitches.
    bool HttpsLinks = false;          // https:// links become rows and are checked over TLS
    bool KeepQuery = false;           // the request keeps "?..."; only the fragment is dropped
    bool GetWhenHeadRefused = false;  // 405/501 to HEAD is asked again with GET (head only)
    bool RetryAfter = false;          // 429/503 with Retry-After <= 60 s is asked once more
    int PerHostLimit = 0;             // requests in flight per host and port; 0 = no limit
    bool FastDispatch = false;        // a freed slot is refilled at once, not at the next tick
    bool BrowserHTML = false;         // pages and bookmark files are read by an HTML5 parser
    bool KeepAlive = false;           // plain http:// requests to one host share HTTP/1.1 connections
    bool ContentChange = false;       // a row is asked with GET and its page's text compared
    // The window checks its list again every AutoCheckMinutes while it is open (watching).
    bool AutoCheck = false;
    int AutoCheckMinutes = DefaultAutoCheckMinutes;  // MinAutoCheckMinutes..MaxAutoCheckMinutes
    // The window's list has its filter bar, takes several selected rows, offers re-checks of a
    // part in its row menu and opens that menu from the keyboard.
    bool ListExtras = false;

    // A size or date counts as a change only when one was known before the row's check; off,
    // one that becomes known counts (a first run marks every row that reports a size).
    bool ChangesOnlyInKnownValues = false;
    // A redirect chain that never ends (a loop, past the client's limit) is broken; off, its
    // last redirect's answer stands (a warning).
    bool EndlessRedirectsBroken = false;

    // Set only by the headless checker's command line; never stored.
    int TimeoutSeconds = 0;            // per request; 0: the client's own bounds
    std::string UserAgent;             // empty: the program's own
    std::vector<std::string> Headers;  // "Name: value" lines added to each request
    int MaxRetries = 0;                // a failed connection or a 5xx answer asked again, with backoff
    unsigned AddressGuard = 0;         // AddressGuard bits: the kinds of address never connected to
};

// Everything the settings file holds, as stored: the proxy password in its stored form
// (protected, or plain as an older version wrote it), the number of requests at once unclamped.
struct TStoredSettings {
    // [Proxy]
    bool UseProxy = false;
    std::string ServerName;
    std::string Port;
    bool NoCache = true;
    bool NeedAuth = false;
    std::string UserName;
    std::string Password;
    // [Etc]
    bool UseDDE = true;
    int CheckAtOnce = 10;
    // [External]
    std::string EditorName;
    std::string CommandLine = "%F";
    // [Check]
    TCheckSettings Check;
};

// Reads every key with the tolerance of the dialog: a missing file, section, key or unreadable
// value gives the default.
TStoredSettings ReadStoredSettings(const TIniFile& ini);
// Writes every key in the order the dialog always wrote them. Without a password to store (it
// could not be protected) the stored one stays as it is. Throws EIniFileError.
void WriteStoredSettings(TIniFile& ini, const TStoredSettings& s, const std::optional<std::string>& password);

// The stored proxy password opened: a protected one that cannot be opened here (another user's
// file, no key) is nullopt; a plain one is taken as it stands.
std::optional<std::string> OpenedPassword(const std::string& stored);

// The settings of a check run from the stored ones: the proxy counts only when it is switched
// on, the user name and password only with authentication, as in the dialog; the requests at
// once are bounded to 1..99. openedPassword is the proxy password in the clear.
TCheckSettings CheckSettingsOf(const TStoredSettings& stored, const std::string& openedPassword);

// Reads the settings of a check run from a settings file with the tolerance of the dialog: a
// missing file, section, key or unreadable value gives the default. The proxy settings count
// only when the proxy is switched on, the user name and password only with authentication,
// as in the dialog; a protected password that cannot be opened here reads as empty.
TCheckSettings ReadCheckSettings(const std::string& iniFileName);

// The [Check] section alone, with the same tolerance.
void ReadCheckSection(const TIniFile& ini, TCheckSettings& s);
// Writes the [Check] section when a switch is on or the file already has the section: a file
// that never had a switch on stays as earlier versions wrote it, and once the section is there
// every save keeps it up to date (switching off included). A switch added later is written
// once it is on or its key is already in the file, so that files of earlier versions gain no
// key that is off. Throws EIniFileError.
void WriteCheckSection(TIniFile& ini, const TCheckSettings& s);

// The settings file of a program file: its path with the extension (from the last "." after the
// last "/") replaced by ".ini", or ".ini" appended when it has none.
std::string IniFileNameFor(const std::string& programFile);
// Where the settings file of a program file lives: beside it (IniFileNameFor) when that folder is
// writable or already holds the file, for portable use; otherwise the per-user file
// <configHome>/hrefscout/hrefscout.ini, whose folder is made (0700) when this picks it, so that
// the writes to come can land there.
std::string SettingsFileNameFor(const std::string& programFile, const std::string& configHome);
// test seam: whether this process may make files in a folder. The default asks the system, which
// says yes to root for every folder on a writable file system.
extern std::function<bool(const std::string& folder)> SettingsFolderWritable;
// The settings file of the running program (locale encoding); the config home is
// $XDG_CONFIG_HOME, or ~/.config when that is unset.
std::string SettingsFileName();
// Points SettingsFileName elsewhere (tests run from a test binary); empty restores the default.
void SetSettingsFileOverride(const std::string& fileName);

/*
 * Loads and saves the program's settings and decides which ini file holds them. Reading goes in
 * two stages: ReadStoredSettings takes the file's values into a TStoredSettings, its [Check] part
 * through ReadCheckSection, and CheckSettingsOf reduces that to what a run uses; ReadCheckSettings
 * chains both and opens the password in between. Saving goes back through WriteStoredSettings,
 * which ends in WriteCheckSection. The path comes from SettingsFileName, which prefers the
 * override kept in this unit and otherwise passes the program's path and a config home to
 * SettingsFileNameFor.
 */
#include "CheckSettings.h"

#include "DataProtection.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TStoredSettings ReadStoredSettings(const TIniFile& ini) {
    TStoredSettings s;
    s.UseProxy = ini.ReadBool("Proxy", "UseProxy", false);
    s.ServerName = ini.ReadString("Proxy", "ServerName", "");
    s.Port = ini.ReadString("Proxy", "Port", "");
    s.NoCache = ini.ReadBool("Proxy", "NoCache", true);
    s.NeedAuth = ini.ReadBool("Proxy", "NeedAuth", false);
    s.UserName = ini.ReadString("Proxy", "UserName", "");
    s.Password = ini.ReadString("Proxy", "Password", "");
    s.UseDDE = ini.ReadBool("Etc", "UseDDE", true);
    s.CheckAtOnce = ini.ReadInteger("Etc", "CheckAtOnce", 10);
    s.EditorName = ini.ReadString("External", "EditorName", "");
    s.CommandLine = ini.ReadString("External", "CommandLine", "%F");
    ReadCheckSection(ini, s.Check);
    return s;
}

// s.Password is not consulted here: what gets stored is the password argument, written as given,
// so the caller must already have put it in its stored form.
void WriteStoredSettings(TIniFile& ini, const TStoredSettings& s, const std::optional<std::string>& password) {
    ini.WriteBool("Proxy", "UseProxy", s.UseProxy);
    ini.WriteString("Proxy", "ServerName", s.ServerName);
    ini.WriteString("Proxy", "Port", s.Port);
    ini.WriteBool("Proxy", "NoCache", s.NoCache);
    ini.WriteBool("Proxy", "NeedAuth", s.NeedAuth);
    ini.WriteString("Proxy", "UserName", s.UserName);
    if (password) ini.WriteString("Proxy", "Password", *password);
    ini.WriteBool("Etc", "UseDDE", s.UseDDE);
    ini.WriteInteger("Etc", "CheckAtOnce", s.CheckAtOnce);
    ini.WriteString("External", "EditorName", s.EditorName);
    ini.WriteString("External", "CommandLine", s.CommandLine);
    WriteCheckSection(ini, s.Check);
}

std::optional<std::string> OpenedPassword(const std::string& stored) {
    if (IsProtectedText(stored)) return UnprotectText(stored);
    return stored;
}

TCheckSettings CheckSettingsOf(const TStoredSettings& stored, const std::string& openedPassword) {
    // The copy brings the [Check] switches over whole. Its proxy fields were not filled by
    // ReadCheckSection, so with the proxy off they keep the struct's defaults, and an empty Proxy
    // means a direct request.
    TCheckSettings s = stored.Check;
    // A stored 0 becomes 1 and a stored 250 becomes 99; the stored value itself is not changed.
    s.URLsAtOnce = std::clamp(stored.CheckAtOnce, 1, 99);
    if (stored.UseProxy) {
        s.Proxy = stored.ServerName;
        s.ProxyPort = stored.Port;
        s.NoCache = stored.NoCache;
        if (stored.NeedAuth) {
            s.ProxyUsername = stored.UserName;
            s.ProxyPassword = openedPassword;
        }
    }
    return s;
}

TCheckSettings ReadCheckSettings(const std::string& iniFileName) {
    const TStoredSettings stored = ReadStoredSettings(TIniFile(iniFileName));
    // The password is opened only when it is used.
    const bool passwordUsed = stored.UseProxy && stored.NeedAuth;
    // The condition has to match the nested tests in CheckSettingsOf: if it were narrower, a run
    // that needs the password would be given an empty one.
    return CheckSettingsOf(stored, passwordUsed ? OpenedPassword(stored.Password).value_or(std::string()) : std::string());
}

void ReadCheckSection(const TIniFile& ini, TCheckSettings& s) {
    using namespace CheckKeys;
    s.HttpsLinks = ini.ReadBool(Section, HttpsLinks, false);
    s.KeepQuery = ini.ReadBool(Section, KeepQuery, false);
    s.GetWhenHeadRefused = ini.ReadBool(Section, GetWhenHeadRefused, false);
    s.RetryAfter = ini.ReadBool(Section, RetryAfter, false);
    // Bounded while reading, unlike CheckAtOnce: 150 becomes 99 and -3 becomes 0, which means no
    // limit. A later save of these settings therefore writes the bounded number.
    s.PerHostLimit = std::clamp(ini.ReadInteger(Section, PerHostLimit, 0), 0, 99);
    s.FastDispatch = ini.ReadBool(Section, FastDispatch, false);
    s.BrowserHTML = ini.ReadBool(Section, BrowserHTML, false);
    s.KeepAlive = ini.ReadBool(Section, KeepAlive, false);
    s.ContentChange = ini.ReadBool(Section, ContentChange, false);
    s.AutoCheck = ini.ReadBool(Section, AutoCheck, false);
    // A missing key gives 60; a stored 2 is raised to 5 and a stored 5000 lowered to 1440.
    s.AutoCheckMinutes = std::clamp(ini.ReadInteger(Section, AutoCheckMinutes, DefaultAutoCheckMinutes),
                                    MinAutoCheckMinutes, MaxAutoCheckMinutes);
    s.ListExtras = ini.ReadBool(Section, ListExtras, false);
}

void WriteCheckSection(TIniFile& ini, const TCheckSettings& s) {
    // A new switch has to be listed here too, or turning on that switch alone would not create the
    // section. The interval is not counted, as it is no switch.
    const bool anyOn =
        s.HttpsLinks || s.KeepQuery || s.GetWhenHeadRefused || s.RetryAfter || s.PerHostLimit != 0 || s.FastDispatch ||
                       s.BrowserHTML || s.KeepAlive ||
                       s.ContentChange || s.AutoCheck || s.ListExtras;
    using namespace CheckKeys;
    // With everything off, an existing section must still be written, or switches turned off would
    // be read back as on.
    if (!anyOn && !ini.SectionExists(Section)) return;
    ini.WriteBool(Section, HttpsLinks, s.HttpsLinks);
    ini.WriteBool(Section, KeepQuery, s.KeepQuery);
    ini.WriteBool(Section, GetWhenHeadRefused, s.GetWhenHeadRefused);
    ini.WriteBool(Section, RetryAfter, s.RetryAfter);
    ini.WriteInteger(Section, PerHostLimit, s.PerHostLimit);
    ini.WriteBool(Section, FastDispatch, s.FastDispatch);
    // A later switch joins the section once it is on, so files saved with it off keep their bytes;
    // once there it is kept up to date. "\n" cannot be a value read back: it tells a missing key.
    if (s.KeepAlive || ini.ReadString(Section, KeepAlive, "\n") != "\n") ini.WriteBool(Section, KeepAlive, s.KeepAlive);
    // Say the switch was saved on and is now off: its key is found, so the off value replaces the
    // old one. Testing the switch alone would leave the key on in the file.
    if (s.BrowserHTML || ini.ReadString(Section, BrowserHTML, "\n") != "\n")
        ini.WriteBool(Section, BrowserHTML, s.BrowserHTML);
    if (s.ContentChange || ini.ReadString(Section, ContentChange, "\n") != "\n")
        ini.WriteBool(Section, ContentChange, s.ContentChange);
    // The interval goes with its switch, so that it is kept while watching is off.
    if (s.AutoCheck || ini.ReadString(Section, AutoCheck, "\n") != "\n") {
        ini.WriteBool(Section, AutoCheck, s.AutoCheck);
        ini.WriteInteger(Section, AutoCheckMinutes, s.AutoCheckMinutes);
    }
    if (s.ListExtras || ini.ReadString(Section, ListExtras, "\n") != "\n") ini.WriteBool(Section, ListExtras, s.ListExtras);
}

namespace {

std::string& SettingsFileOverride() {
    static std::string fileName;
    return fileName;
}

}  // namespace

std::string IniFileNameFor(const std::string& programFile) {
    const size_t slash = programFile.rfind('/');
    const size_t dot = programFile.rfind('.');
    // The dot must come after the last slash to count as an extension: "/opt/tool.bin" gives
    // "/opt/tool.ini", while "/opt/app.d/tool" gives "/opt/app.d/tool.ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return programFile.substr(0, dot) + ".ini";
    return programFile + ".ini";
}

std::function<bool(const std::string& folder)> SettingsFolderWritable = [](const std::string& folder) {
    // Making a file in a folder takes both write and search permission. AT_EACCESS asks for the
    // effective user, the one file creation is judged by, where the default would ask for the real
    // one.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
};

std::string SettingsFileNameFor(const std::string& programFile, const std::string& configHome) {
    const std::string beside = IniFileNameFor(programFile);
    const size_t slash = programFile.rfind('/');
    // The slash is kept so that a program directly under the root gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? std::string(".") : programFile.substr(0, slash + 1);
    struct stat st {};
    if (::stat(beside.c_str(), &st) == 0 || SettingsFolderWritable(folder)) return beside;
    if (configHome.empty()) return beside;  // nowhere better: the write failure will say so

    const std::string own = configHome + "/hrefscout";
    // mkpath also makes missing parents, which the single-level mkdir below could not do.
    QDir().mkpath(QString::fromUtf8(configHome.data(), static_cast<qsizetype>(configHome.size())));
    ::mkdir(own.c_str(), 0700);  // an existing folder is kept as it is
    return own + "/hrefscout.ini";
}

std::string SettingsFileName() {
    if (!SettingsFileOverride().empty()) return SettingsFileOverride();
    // Stays empty when neither variable is usable, which makes SettingsFileNameFor settle on the
    // file beside the program.
    std::string configHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') configHome = xdg;  // a relative value is to be ignored
    else if (home && *home) configHome = std::string(home) + "/.config";
    // Qt needs the QCoreApplication object to exist before it can tell this path; with an override
    // set, the function returns before getting here.
    return SettingsFileNameFor(QCoreApplication::applicationFilePath().toUtf8().toStdString(), configHome);
}

void SetSettingsFileOverride(const std::string& fileName) { SettingsFileOverride() = fileName; }

#include "CheckSettings.h"

#include "CheckSwitches.h"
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
    const TCheckSettings defaults;
    for (const TCheckSwitch& row : CheckSwitches) {
        if (row.Field) s.*row.Field = ini.ReadBool(CheckSection, row.Key, defaults.*row.Field);
        if (const TCheckNumber* n = row.Number)
            s.*n->Field = std::clamp(ini.ReadInteger(CheckSection, n->Key, defaults.*n->Field), n->Min, n->Max);
    }
}

namespace {

// A switch is on when checked; a number alone when it is not its default (a switch's number
// goes with its switch).
bool RowOn(const TCheckSwitch& row, const TCheckSettings& s) {
    if (row.Field) return s.*row.Field;
    return s.*row.Number->Field != TCheckSettings().*row.Number->Field;
}

}  // namespace

void WriteCheckSection(TIniFile& ini, const TCheckSettings& s) {
    bool anyOn = false;
    for (const TCheckSwitch& row : CheckSwitches) anyOn = anyOn || RowOn(row, s);
    if (!anyOn && !ini.SectionExists(CheckSection)) return;
    for (const TCheckSwitch& row : CheckSwitches) {
        const char* key = row.Field ? row.Key : row.Number->Key;
        // "\n" cannot be a value read back: it tells a missing key.
        if (row.Later && !RowOn(row, s) && ini.ReadString(CheckSection, key, "\n") == "\n") continue;
        if (row.Field) ini.WriteBool(CheckSection, row.Key, s.*row.Field);
        if (const TCheckNumber* n = row.Number) ini.WriteInteger(CheckSection, n->Key, s.*n->Field);
    }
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

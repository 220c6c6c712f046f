#include "CheckSettings.h"

#include "DataProtection.h"
#include "IniFile.h"

#include <algorithm>

TCheckSettings ReadCheckSettings(const std::string& iniFileName) {
    const TIniFile ini(iniFileName);
    TCheckSettings s;
    s.URLsAtOnce = std::clamp(ini.ReadInteger("Etc", "CheckAtOnce", 10), 1, 99);
    if (ini.ReadBool("Proxy", "UseProxy", false)) {
        s.Proxy = ini.ReadString("Proxy", "ServerName", "");
        s.ProxyPort = ini.ReadString("Proxy", "Port", "");
        s.NoCache = ini.ReadBool("Proxy", "NoCache", true);
        if (ini.ReadBool("Proxy", "NeedAuth", false)) {
            s.ProxyUsername = ini.ReadString("Proxy", "UserName", "");
            const std::string stored = ini.ReadString("Proxy", "Password", "");
            s.ProxyPassword = IsProtectedText(stored) ? UnprotectText(stored).value_or(std::string()) : stored;
        }
    }
    ReadCheckSection(ini, s);
    return s;
}

void ReadCheckSection(const TIniFile& ini, TCheckSettings& s) {
    using namespace CheckKeys;
    s.HttpsLinks = ini.ReadBool(Section, HttpsLinks, false);
    s.KeepQuery = ini.ReadBool(Section, KeepQuery, false);
    s.GetWhenHeadRefused = ini.ReadBool(Section, GetWhenHeadRefused, false);
    s.RetryAfter = ini.ReadBool(Section, RetryAfter, false);
    s.PerHostLimit = std::clamp(ini.ReadInteger(Section, PerHostLimit, 0), 0, 99);
    s.FastDispatch = ini.ReadBool(Section, FastDispatch, false);
    s.BrowserHTML = ini.ReadBool(Section, BrowserHTML, false);
    s.KeepAlive = ini.ReadBool(Section, KeepAlive, false);
    s.ContentChange = ini.ReadBool(Section, ContentChange, false);
}

void WriteCheckSection(TIniFile& ini, const TCheckSettings& s) {
    const bool anyOn =
        s.HttpsLinks || s.KeepQuery || s.GetWhenHeadRefused || s.RetryAfter || s.PerHostLimit != 0 || s.FastDispatch ||
                       s.BrowserHTML || s.KeepAlive ||
                       s.ContentChange;
    using namespace CheckKeys;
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
    if (s.BrowserHTML || ini.ReadString(Section, BrowserHTML, "\n") != "\n")
        ini.WriteBool(Section, BrowserHTML, s.BrowserHTML);
    if (s.ContentChange || ini.ReadString(Section, ContentChange, "\n") != "\n")
        ini.WriteBool(Section, ContentChange, s.ContentChange);
}

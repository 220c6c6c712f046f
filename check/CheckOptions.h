#pragma once
// The command line of hrefscout-check: what to read, where and how to write, and the settings
// of the run. Parsing knows nothing of files or the network, so every rule is testable alone.
#include "BookmarkTree.h"
#include "CheckSettings.h"
#include "Exception.h"
#include "ResultFormats.h"
#include "UFindURLs.h"
#include "UURLstat.h"

#include <cstdint>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A command line that cannot be run; the message says what is wrong with it.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

struct TCheckOptions {
    std::string Source;                // the first source
    std::vector<std::string> Sources;  // every source in order: files, globs, "-" (standard input)
    // The URL a local source's relative links are read against (a <base href> of the page wins).
    std::optional<std::string> BaseURL;
    // --source-type: what standard input and files are read as; ByName: by their names.
    TSourceType SourceType = TSourceType::ByName;
    // --dump: the links that would be checked are written, and no request is sent.
    bool Dump = false;
    // --root-dir: the folder a local site's "/" stands for (with BaseURL: the folder that URL is).
    std::string RootDir;
    bool CheckFragments = false;  // --check-fragments
    bool Insecure = false;        // --insecure: any certificate is accepted
    std::string CaCertFile;       // --cacert: certificates trusted besides the system's
    std::string Output;  // empty or "-": standard output
    TResultFormat Format = TResultFormat::Human;
    std::string SettingsFile;
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    // The window's behaviour (its defaults, its result colours) instead of today's defaults.
    bool Classic = false;
    bool ListProfiles = false;  // --list-profiles: the browser profiles found, then exit
    // The cleaned copy of --format bookmarks-tree: what becomes of broken links, and whether a
    // link that moved for good takes its new URL.
    TBrokenBookmarks Broken = TBrokenBookmarks::Move;
    bool FollowPermanentRedirects = false;

    std::vector<std::string> Exclude;  // regular expressions on the URL
    std::vector<std::string> Include;
    std::vector<TCodeRange> Accept;     // codes that count as OK; empty: the result of the status decides
    std::optional<int> TimeoutSeconds;
    std::optional<std::string> UserAgent;
    std::vector<std::string> Headers;   // "Name: value"
    std::optional<int> MaxRetries;

    // What the command line sets; unset keeps the settings file's value (or the default).
    std::optional<int> URLsAtOnce;
    std::optional<std::string> Proxy;
    std::optional<std::string> ProxyPort;
    std::optional<std::string> ProxyUser;
    bool NoCache = false;
    // The [Check] switches and numbers set by their options (CheckSwitches), in the order given:
    // a later option of the same field wins.
    std::vector<std::pair<bool TCheckSettings::*, bool>> Switches;
    std::vector<std::pair<int TCheckSettings::*, int>> Numbers;
    // What the command line sets a switch or number to; nullopt: nothing.
    std::optional<bool> Switch(bool TCheckSettings::*field) const;
    std::optional<int> Number(int TCheckSettings::*field) const;
    // --history FILE: the check history's file, "none" for none. Unset: the default file, used
    // when pages are read by content or --since-broken or --notify asks for it.
    std::optional<std::string> HistoryFile;
    bool SinceBroken = false;       // --since-broken
    // --cache: a link whose newest check in the history is OK and younger than MaxCacheAge
    // seconds (--max-cache-age) is not asked again.
    bool Cache = false;
    int64_t MaxCacheAge = 86400;
    // --previous FILE: an earlier run's result file whose sizes, dates, ETags and digests the
    // rows of the sources are compared with (a missing file: a first run, nothing to compare).
    std::string PreviousFile;
    bool Notify = false;            // --notify: a desktop notification when pages changed or links broke

    // -r, --recursive: the pages inside the scope are read and their links followed.
    bool Recursive = false;
    std::vector<std::string> Scope;  // --scope: regular expressions on the URL that widen the scope
    int MaxDepth = -1;               // --max-depth; -1: no bound
    int MaxPages = 10000;            // --max-pages
    bool IgnoreRobots = false;       // --ignore-robots
    // --exclude-private, --exclude-link-local, --exclude-loopback, --exclude-all-private:
    // AddressGuard bits (AddressClass.h).
    unsigned AddressGuard = 0;
};

// The requests at once to one host while crawling, unless --per-host or the settings say.
inline constexpr int CrawlPerHostLimit = 8;

// The history file a run writes: the one --history names, the default one (defaultPath) when
// pages are read by content or --since-broken, --notify or --cache is given, else none (empty).
std::string HistoryFileOf(const TCheckOptions& options, const TCheckSettings& settings, const std::string& defaultPath);

// A duration of --max-cache-age: a whole number and its unit, s, m, h or d ("90s", "12h", "7d"),
// in seconds; nullopt for anything else (no unit, zero, more than 100 years).
std::optional<int64_t> DurationSeconds(const std::string& text);

// Parses the arguments after the program name; throws EUsage.
TCheckOptions ParseCheckOptions(const std::vector<std::string>& args);

// Today's defaults of the headless checker: the switches that CheckSwitches marks as today's
// (https links, the query kept, GET when HEAD is refused, Retry-After waits, the fast dispatch,
// pages read as a browser reads them, kept connections), repeats of failed requests, and a
// change counted only in a value known before.
TCheckSettings TodaysCheckSettings();
inline constexpr int TodaysMaxRetries = 2;

// The run's settings: base (the settings file's, or the defaults) with the command line laid
// over it. The proxy password comes only from passwordFromEnvironment (null: not set), and only
// with a proxy user given on the command line. Throws EUsage for a proxy user without a proxy.
TCheckSettings MergeCheckSettings(TCheckSettings base, const TCheckOptions& options,
                                  const char* passwordFromEnvironment);

extern const char* const CheckUsageText;

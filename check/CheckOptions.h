#pragma once
// The command line of hrefscout-check: what to read, where and how to write, and the settings
// of the run. Parsing knows nothing of files or the network, so every rule is testable alone.
#include "CheckSettings.h"
#include "Exception.h"

#include <optional>
#include <string>
#include <vector>

// A command line that cannot be run; the message says what is wrong with it.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

enum class TOutputFormat { Human, Report, Bookmarks, WWWC, CSV, JSONL };

struct TCheckOptions {
    std::string Source;
    std::string Output;  // empty: standard output (human report or JSON Lines)
    TOutputFormat Format = TOutputFormat::Human;
    std::string SettingsFile;
    bool Quiet = false;
    bool Help = false;
    bool Version = false;

    // What the command line sets; unset keeps the settings file's value (or the default).
    std::optional<int> URLsAtOnce;
    std::optional<std::string> Proxy;
    std::optional<std::string> ProxyPort;
    std::optional<std::string> ProxyUser;
    bool NoCache = false;
    bool HttpsLinks = false;
    bool KeepQuery = false;
    bool GetWhenHeadRefused = false;
    bool RetryAfter = false;
    std::optional<int> PerHostLimit;
    bool FastDispatch = false;
    std::optional<bool> KeepAlive;  // --keep-alive / --no-keep-alive
};

// Parses the arguments after the program name; throws EUsage.
TCheckOptions ParseCheckOptions(const std::vector<std::string>& args);

// The format a result file's name calls for: ".html"/".htm" report, ".WLS" item list (any
// letter case), ".txt"/".csv" CSV; nullopt for any other name.
std::optional<TOutputFormat> FormatOfFileName(const std::string& fileName);

// The run's settings: base (the settings file's, or the defaults) with the command line laid
// over it. The proxy password comes only from passwordFromEnvironment (null: not set), and only
// with a proxy user given on the command line. Throws EUsage for a proxy user without a proxy.
TCheckSettings MergeCheckSettings(TCheckSettings base, const TCheckOptions& options,
                                  const char* passwordFromEnvironment);

// The switches the headless checker turns on by itself where the window's defaults are off,
// laid on the settings before the command line.
void ApplyHeadlessDefaults(TCheckSettings& s);

extern const char* const CheckUsageText;

#include "CheckOptions.h"

#include "AsciiText.h"

#include <cstddef>

namespace {

// A decimal number of at most 5 digits within [low, high]; nullopt otherwise.
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
    int n = 0;
    if (text.size() > 5 || !ParseDecimal(text, n) || n < low || n > high) return std::nullopt;
    return n;
}

TOutputFormat FormatNamed(const std::string& name) {
    if (name == "report") return TOutputFormat::Report;
    if (name == "bookmarks") return TOutputFormat::Bookmarks;
    if (name == "wwwc") return TOutputFormat::WWWC;
    if (name == "csv") return TOutputFormat::CSV;
    if (name == "jsonl") return TOutputFormat::JSONL;
    throw EUsage("unknown format '" + name + "' (report, bookmarks, wwwc, csv or jsonl)");
}

}  // namespace

const char* const CheckUsageText =
    "Usage: hrefscout-check [options] SOURCE\n"
    "Checks every http:// link of SOURCE (an HTML page, a bookmark file, a Hrefscout report or\n"
    "a WWWC item list) with one HEAD request each and reports the results.\n"
    "\n"
    "Output:\n"
    "  -o FILE              write a result file (format from the name: .html/.htm report,\n"
    "                       .WLS item list, .txt/.csv CSV; or --format)\n"
    "  --format FORMAT      report, bookmarks, wwwc, csv, or jsonl (one JSON object per row,\n"
    "                       to standard output unless -o is given)\n"
    "                       without -o and --format: the rows that are not OK and a summary\n"
    "  -q, --quiet          no progress bar on standard error\n"
    "\n"
    "Check settings (an option here wins over --settings):\n"
    "  --settings FILE      read the settings of the window's settings file (hrefscout.ini)\n"
    "  -j N                 requests at once, 1 to 99 (default 10)\n"
    "  --proxy HOST:PORT    send the requests through an HTTP proxy\n"
    "  --proxy-user USER    proxy user; the password is read from HREFSCOUT_PROXY_PASSWORD\n"
    "  --no-cache           ask the proxy not to answer from its cache\n"
    "  --https              check https:// links too\n"
    "  --keep-query         keep the query (?...) of a link in its request\n"
    "  --get-when-head-refused  ask with GET when the server refuses HEAD (405, 501)\n"
    "  --retry-after        ask once more after a short Retry-After (429, 503)\n"
    "  --per-host N         at most N requests at once to one host (0: no limit)\n"
    "  --fast               refill a freed slot at once instead of at the next tick\n"
    "  --keep-alive         send http:// requests as HTTP/1.1 and reuse a connection for the\n"
    "                       next request to the same host and port (not through a proxy)\n"
    "  --no-keep-alive      one HTTP/1.0 connection per request\n"
    "\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 every link OK, 1 some link not OK, 2 usage error, unreadable source or\n"
    "unwritable output, 130 interrupted (what was checked is written).\n";

std::optional<TOutputFormat> FormatOfFileName(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    const std::string ext = AsciiLowerCased(fileName.substr(dot));
    if (ext == ".html" || ext == ".htm") return TOutputFormat::Report;
    if (ext == ".wls") return TOutputFormat::WWWC;
    if (ext == ".txt" || ext == ".csv") return TOutputFormat::CSV;
    return std::nullopt;
}

TCheckOptions ParseCheckOptions(const std::vector<std::string>& args) {
    TCheckOptions o;
    std::optional<TOutputFormat> format;
    std::string formatName;
    bool sourceSeen = false;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value of an option that takes one: the next argument, or what follows "=".
        std::string name = a;
        std::optional<std::string> inlineValue;
        if (!optionsEnd && a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw EUsage("option " + name + " needs a value");
            return args[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw EUsage("option " + name + " takes no value");
        };

        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            if (sourceSeen) throw EUsage("more than one source file ('" + o.Source + "', '" + a + "')");
            o.Source = a;
            sourceSeen = true;
        } else if (a == "--") {
            optionsEnd = true;
        } else if (name == "-h" || name == "--help") {
            noValue();
            o.Help = true;
        } else if (name == "--version") {
            noValue();
            o.Version = true;
        } else if (name == "-q" || name == "--quiet") {
            noValue();
            o.Quiet = true;
        } else if (name == "-o" || name == "--output") {
            o.Output = value();
            if (o.Output.empty()) throw EUsage("option " + name + " needs a file name");
        } else if (name == "--format") {
            formatName = value();
            format = FormatNamed(formatName);
        } else if (name == "--settings") {
            o.SettingsFile = value();
            if (o.SettingsFile.empty()) throw EUsage("option --settings needs a file name");
        } else if (name == "-j" || name == "--jobs") {
            const std::string v = value();
            o.URLsAtOnce = SmallNumber(v, 1, 99);
            if (!o.URLsAtOnce) throw EUsage("-j takes a number from 1 to 99, not '" + v + "'");
        } else if (name == "--proxy") {
            const std::string v = value();
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !SmallNumber(v.substr(colon + 1), 1, 65535))
                throw EUsage("--proxy takes HOST:PORT (port 1 to 65535), not '" + v + "'");
            o.Proxy = v.substr(0, colon);
            o.ProxyPort = v.substr(colon + 1);
        } else if (name == "--proxy-user") {
            o.ProxyUser = value();
            if (o.ProxyUser->empty()) throw EUsage("--proxy-user needs a user name");
        } else if (name == "--proxy-password") {
            // Arguments are visible to every user of the machine; the password has one way in.
            throw EUsage("the proxy password is read from HREFSCOUT_PROXY_PASSWORD, never from an argument");
        } else if (name == "--no-cache") {
            noValue();
            o.NoCache = true;
        } else if (name == "--https") {
            noValue();
            o.HttpsLinks = true;
        } else if (name == "--keep-query") {
            noValue();
            o.KeepQuery = true;
        } else if (name == "--get-when-head-refused") {
            noValue();
            o.GetWhenHeadRefused = true;
        } else if (name == "--retry-after") {
            noValue();
            o.RetryAfter = true;
        } else if (name == "--per-host") {
            const std::string v = value();
            o.PerHostLimit = SmallNumber(v, 0, 99);
            if (!o.PerHostLimit) throw EUsage("--per-host takes a number from 0 to 99, not '" + v + "'");
        } else if (name == "--fast") {
            noValue();
            o.FastDispatch = true;
        } else if (name == "--keep-alive" || name == "--no-keep-alive") {
            noValue();
            o.KeepAlive = name == "--keep-alive";
        } else {
            throw EUsage("unknown option '" + a + "'");
        }
    }
    if (o.Help || o.Version) return o;
    if (!sourceSeen) throw EUsage("no source file given");
    if (o.Source.empty()) throw EUsage("the source file name is empty");

    if (format) {
        o.Format = *format;
        if (o.Format != TOutputFormat::JSONL && o.Output.empty())
            throw EUsage("--format " + formatName + " writes a file: give -o FILE");
    } else if (!o.Output.empty() && o.Output != "-") {
        const auto byName = FormatOfFileName(o.Output);
        if (!byName)
            throw EUsage("cannot tell the format of '" + o.Output +
                         "' from its name (.html, .htm, .WLS, .txt, .csv): give --format");
        o.Format = *byName;
    }
    return o;
}

TCheckSettings MergeCheckSettings(TCheckSettings s, const TCheckOptions& o, const char* passwordFromEnvironment) {
    if (o.URLsAtOnce) s.URLsAtOnce = *o.URLsAtOnce;
    if (o.Proxy) {
        s.Proxy = *o.Proxy;
        s.ProxyPort = *o.ProxyPort;
    }
    if (o.ProxyUser) {
        if (s.Proxy.empty()) throw EUsage("--proxy-user needs a proxy (--proxy or one in --settings)");
        s.ProxyUsername = *o.ProxyUser;
        s.ProxyPassword = passwordFromEnvironment ? passwordFromEnvironment : "";
    }
    if (o.NoCache) s.NoCache = true;
    if (o.HttpsLinks) s.HttpsLinks = true;
    if (o.KeepQuery) s.KeepQuery = true;
    if (o.GetWhenHeadRefused) s.GetWhenHeadRefused = true;
    if (o.RetryAfter) s.RetryAfter = true;
    if (o.PerHostLimit) s.PerHostLimit = *o.PerHostLimit;
    if (o.FastDispatch) s.FastDispatch = true;
    if (o.KeepAlive) s.KeepAlive = *o.KeepAlive;
    return s;
}

void ApplyHeadlessDefaults(TCheckSettings& s) { s.KeepAlive = true; }

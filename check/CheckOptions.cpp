#include "CheckOptions.h"

#include "AddressClass.h"
#include "AsciiText.h"
#include "CheckSwitches.h"
#include "HrefscoutVersion.h"
#include "ResolveURL.h"
#include "UFindURLs.h"

#include <cstddef>
#include <string_view>

namespace {

// A decimal number of at most 5 digits within [low, high]; nullopt otherwise.
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
    int n = 0;
    // The length is tested before parsing, so the largest number that can come out is 99999, which
    // fits an int. Five digits are needed for the highest port, 65535.
    if (text.size() > 5 || !ParseDecimal(text, n) || n < low || n > high) return std::nullopt;
    return n;
}

// A decimal number within [low, high] of at most 9 digits; nullopt otherwise.
std::optional<int> CountNumber(const std::string& text, int low, int high) {
    int n = 0;
    if (text.size() > 9 || !ParseDecimal(text, n) || n < low || n > high) return std::nullopt;
    return n;
}

TResultFormat FormatNamed(const std::string& name) {
    if (const auto format = ResultFormatNamed(name)) return *format;
    throw EUsage("unknown format '" + name + "' (" + ResultFormatNames() + ")");
}

// Either character alone counts as a break. The values tested with this end up as header lines of
// a request, where a line break would end the header and start another one.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// "Name: value" with a header name of token characters and no line break.
bool IsHeaderLine(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || HasLineBreak(line)) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        // The punctuation is the rest of the token characters HTTP allows in a header name. A
        // blank is not among them, so "My Name: x" fails at index 2. Only the part before the
        // colon is tested; the value may be empty, and no blank is required after the colon.
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!token) return false;
    }
    return true;
}

// "200..299,403": codes and ranges of codes from 100 to 999.
std::vector<TCodeRange> CodeRanges(const std::string& text) {
    // For "200..299,403" the first comma is at 8 and the dots at 3, which gives 200 and 299; the
    // search goes on at 9, finds no comma, and "403" becomes the range 403 to 403. Ranges are kept
    // in the order written and may overlap.
    std::vector<TCodeRange> ranges;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dots = part.find("..");
        // Without dots the count passed to substr is npos, so the whole part is the low bound and
        // the next line uses the same number as the high bound. With dots, dots + 2 is at most the
        // length of the part, so substr cannot throw; "200.." just yields an empty text for the
        // high bound.
        const auto low = SmallNumber(part.substr(0, dots), 100, 999);
        const auto high = dots == std::string::npos ? low : SmallNumber(part.substr(dots + 2), 100, 999);
        if (!low || !high || *high < *low)
            throw EUsage("--accept takes status codes and ranges such as 200..299,403, not '" + text + "'");
        ranges.push_back({*low, *high});
        // The return comes after the push, so the part behind the last comma is included. This is
        // the only way out of the loop apart from the throw.
        if (comma == std::string::npos) return ranges;
        at = comma + 1;
    }
}

// A switch's option: its setting noted in the options; false when name is none.
bool SwitchOption(const std::string& name, TCheckOptions& o) {
    for (const TCheckSwitch& row : CheckSwitches) {
        const bool on = row.Option && name == row.Option;
        if (on || (row.OffOption && name == row.OffOption)) {
            o.Switches.emplace_back(row.Field, on);
            return true;
        }
    }
    return false;
}

// A number's option with its value; false when name is none.
template <typename Value>
bool NumberOption(const std::string& name, const Value& value, TCheckOptions& o) {
    for (const TCheckSwitch& row : CheckSwitches) {
        const TCheckNumber* n = row.Number;
        if (!n || !n->Option || name != n->Option) continue;
        const std::string v = value();
        const std::optional<int> number = SmallNumber(v, n->Min, n->Max);
        if (!number)
            throw EUsage(name + " takes a number from " + std::to_string(n->Min) + " to " + std::to_string(n->Max) +
                         ", not '" + v + "'");
        o.Numbers.emplace_back(n->Field, *number);
        return true;
    }
    return false;
}

}  // namespace

std::optional<bool> TCheckOptions::Switch(bool TCheckSettings::*field) const {
    std::optional<bool> on;
    for (const auto& [f, value] : Switches)
        if (f == field) on = value;
    return on;
}

std::optional<int> TCheckOptions::Number(int TCheckSettings::*field) const {
    std::optional<int> number;
    for (const auto& [f, value] : Numbers)
        if (f == field) number = value;
    return number;
}

const char* const CheckUsageText =
    "Usage: hrefscout-check [options] SOURCE...\n"
    "Checks every http:// and https:// link of each SOURCE (an HTML page, a bookmark file, a\n"
    "Hrefscout report, a WWWC item list, a Markdown document or a text file of URLs; several\n"
    "files and globs, - for standard input, or an http:// or https:// URL, whose page is\n"
    "fetched and its links read against its URL) and reports the results. A SOURCE may also\n"
    "be a browser's bookmarks: a Firefox places.sqlite, a Chromium-family Bookmarks file or\n"
    "the profile folder that holds one (see --list-profiles); it is read, never written, also\n"
    "while the browser runs, each bookmark with its folder path and date added; separators,\n"
    "tags, smart folders (place:) and the browser's own pages are skipped and counted. Any\n"
    "other folder stands for every .html and .htm file below it, and a glob may hold ** for\n"
    "any number of folders ('public/**/*.html'). A local page's relative links are read\n"
    "against its own place and checked on disk, with no request: the file must be there and\n"
    "readable (else broken: missing_file, unreadable_file), a folder must have its index.html.\n"
    "\n"
    "Defaults: pages read as a browser reads them, https links checked, the query kept, GET\n"
    "when the server refuses HEAD, a short Retry-After waited out, requests sent at once over\n"
    "kept connections, failed connections and 5xx answers asked again twice; a redirect loop\n"
    "and a 5xx answer are broken. --classic gives the window's behaviour (its own reading rules,\n"
    "http only, one HEAD per link over a connection of its own, warnings for 3xx and 5xx), as\n"
    "does --settings.\n"
    "\n"
    "Output:\n"
    "  -o FILE              write the results to FILE (- for standard output); the format comes\n"
    "                       from the name (.html/.htm report, .WLS item list, .txt/.csv CSV) or\n"
    "                       --format. /dev/stdout, /dev/stderr, /dev/fd/N, a device or FIFO is\n"
    "                       written into, a file replaced whole (through a link: rewritten)\n"
    "  --format FORMAT      report, bookmarks, wwwc, csv, bookmarks-tree (the sources' own\n"
    "                       bookmark folders as a browser imports them, cleaned by the check),\n"
    "                       jsonl (one JSON object per row; with each bookmark's folder path\n"
    "                       and date added), json (one document), junit, github (annotations)\n"
    "                       or markdown\n"
    "                       without -o and --format: the rows that are not OK and a summary\n"
    "  --broken MODE        with bookmarks-tree: move (the default) puts the broken links into\n"
    "                       one folder \"Broken links\" at the top, under their folder paths;\n"
    "                       drop leaves them out; keep leaves them where they are\n"
    "  --follow-permanent-redirects  with bookmarks-tree: a link whose every redirect was\n"
    "                       permanent (301, 308) takes the URL it ends at\n"
    "  -q, --quiet          no progress bar and no summary line on standard error\n"
    "\n"
    "What to check:\n"
    "  --exclude REGEX      skip the links whose URL matches (repeatable)\n"
    "  --include REGEX      check only the links whose URL matches one of these (repeatable)\n"
    "  --accept CODES       status codes that count as OK, e.g. 200..299,403\n"
    "  --base-url URL       read the relative links of standard input (and, without\n"
    "                       --root-dir, of every local source) against URL (a <base href> in\n"
    "                       the page wins)\n"
    "  --root-dir DIR       the folder root-relative links (/css/site.css) of local pages are\n"
    "                       read against; without it they are skipped and counted. With\n"
    "                       --base-url the folder stands for that URL: a file under it is\n"
    "                       the URL plus its path there, and a link into the URL is checked\n"
    "                       as the local file it names\n"
    "  --check-fragments    a link's #fragment must name an element's id (or an <a name>) of\n"
    "                       its page, or a heading of a Markdown file; the page is read once\n"
    "                       with GET for all its fragments; # and #top always exist; a missing\n"
    "                       one is broken (missing_fragment), the page's status kept\n"
    "  --source-type TYPE   read standard input and files as html, markdown or text instead of\n"
    "                       by their names (.md, .markdown, .mkd, .mdx Markdown; .txt text;\n"
    "                       standard input html)\n"
    "  --dump               write the links that would be checked (URL, source, line) in the\n"
    "                       format asked for, count what is skipped, and send no request\n"
    "  --exclude-private    never connect to a private address (10/8, 172.16/12, 192.168/16,\n"
    "                       fc00::/7), decided on the address a name resolves to, after a\n"
    "                       redirect too; such links are skipped and counted\n"
    "  --exclude-link-local never connect to a link-local address (169.254/16, fe80::/10, the\n"
    "                       cloud metadata address)\n"
    "  --exclude-loopback   never connect to a loopback address (127/8, ::1)\n"
    "  --exclude-all-private  all three (a CI job checking an untrusted change)\n"
    "\n"
    "Crawling:\n"
    "  -r, --recursive      read the pages of each URL source (and each page of a sitemap) that\n"
    "                       lie inside its scope and follow their links, breadth first; each\n"
    "                       URL is requested once in the run; links outside are checked, not\n"
    "                       followed. The scope is the start URL's origin and folder (a /docs/\n"
    "                       start crawls /docs/...). robots.txt is honoured for the pages read\n"
    "                       (at most 8 requests at once to one host unless --per-host says)\n"
    "  --scope REGEX        pages whose URL matches are inside the scope too (repeatable)\n"
    "  --max-depth N        read no page more than N links away from a start page\n"
    "  --max-pages N        read at most N pages in the run (default 10000; the summary says\n"
    "                       when the bound was reached)\n"
    "  --ignore-robots      read the pages robots.txt disallows too\n"
    "  A SOURCE named *.xml or *.xml.gz is a sitemap (or a sitemap index): each <loc> is a\n"
    "  page, checked, and with -r read as a start page.\n"
    "\n"
    "Requests (an option here wins over --settings):\n"
    "  --classic            the window's behaviour and result colours\n"
    "  --settings FILE      read the settings of the window's settings file (hrefscout.ini)\n"
    "  -j N                 requests at once, 1 to 99 (default 10)\n"
    "  --timeout SECONDS    longest time for one request, 1 to 3600 (default 120)\n"
    "  --max-retries N      ask a failed connection or a 5xx answer again up to N times, waiting\n"
    "                       0.5 s, 1 s, 2 s... in between (0 to 10; default 2, 0 with --classic)\n"
    "  --user-agent TEXT    the User-Agent header (default " HREFSCOUT_USER_AGENT ")\n"
    "  --header 'Name: value'  add a header to every request (repeatable)\n"
    "  --proxy HOST:PORT    send the requests through an HTTP proxy\n"
    "  --proxy-user USER    proxy user; the password is read from HREFSCOUT_PROXY_PASSWORD\n"
    "  --no-cache           ask the proxy not to answer from its cache\n"
    "  --insecure           accept any certificate of an https:// server (said on standard\n"
    "                       error)\n"
    "  --cacert FILE        trust the certificates of FILE (PEM) besides the system's, for a\n"
    "                       staging server's own authority\n"
    "  --https              check https:// links too (with --classic)\n"
    "  --keep-query         keep the query (?...) of a link in its request (with --classic)\n"
    "  --get-when-head-refused  ask with GET when the server refuses HEAD (405, 501)\n"
    "  --retry-after        ask once more after a short Retry-After (429, 503)\n"
    "  --per-host N         at most N requests at once to one host (0: no limit)\n"
    "  --fast               refill a freed slot at once instead of at the next tick\n"
    "  --browser-html       read pages and bookmark files as a browser does (HTML5 parser:\n"
    "                       any quoting, character references, <base>); on unless\n"
    "                       --classic or --settings; Hrefscout reports keep their reader\n"
    "  --keep-alive         send http:// requests as HTTP/1.1 and reuse a connection for the\n"
    "                       next request to the same host and port (not through a proxy); on\n"
    "                       unless --classic or --settings\n"
    "  --no-keep-alive      one HTTP/1.0 connection per request\n"
    "  --content            ask each page with GET and tell a change of its text (markup,\n"
    "                       scripts, styles and comments aside) or of its ETag; conditional\n"
    "                       when the results read back hold its ETag or date\n"
    "  --history FILE       keep every check in this history database (none: keep no history);\n"
    "                       by default the history under $XDG_DATA_HOME/hrefscout is used\n"
    "                       with --content, --since-broken or --notify; a link keeps its last\n"
    "                       100 checks, and one that none of the last 50 runs saw and that was\n"
    "                       not checked for 90 days is removed at a run's end; a FILE that is\n"
    "                       not a history is refused (the default one is moved aside)\n"
    "  --cache              do not ask again a link whose last check in the history was OK\n"
    "                       less than --max-cache-age ago; its row says it came from the\n"
    "                       cache (not with --history none)\n"
    "  --max-cache-age AGE  how old a cached OK check may be: a number and s, m, h or d\n"
    "                       (90s, 30m, 12h, 7d; default 1d)\n"
    "  --since-broken       tell since when each broken link is broken (from the history)\n"
    "  --previous FILE      compare with the sizes, dates, ETags and texts of an earlier run's\n"
    "                       result file (a report), URL by URL, instead of those the sources\n"
    "                       hold; a FILE that does not exist yet has nothing to compare\n"
    "  --config FILE        read options from a TOML file whose keys are the long option names\n"
    "                       (an option on the command line wins); without it\n"
    "                       hrefscout-check.toml in the current folder is read when present\n"
    "  --no-config          read no config file\n"
    "  --notify             after the run, when pages changed or links are broken, send one\n"
    "                       desktop notification (the counts and the first titles) over the\n"
    "                       session bus (DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus);\n"
    "                       without a bus one line says so; the exit status stays the same\n"
    "\n"
    "  --list-profiles      list the bookmarks of the current user's browser profiles that a\n"
    "                       SOURCE can name (Firefox and Chromium families): label and file,\n"
    "                       one per line\n"
    "  -h, --help           show this help\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 every link OK, 1 some link not OK, 2 usage error, unreadable source (a\n"
    "URL whose page could not be fetched), nothing to check (the line says what was skipped and\n"
    "why) or unwritable output, 130 interrupted (what was checked is written; a\n"
    "signal while the sources are read writes nothing).\n";

TCheckOptions ParseCheckOptions(const std::vector<std::string>& args) {
    TCheckOptions o;
    std::optional<TResultFormat> format;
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
            if (a.empty()) throw EUsage("a source file name is empty");
            if (!sourceSeen) o.Source = a;
            o.Sources.push_back(a);
            sourceSeen = true;
        } else if (a == "--") {
            optionsEnd = true;
        } else if (name == "-h" || name == "--help") {
            noValue();
            o.Help = true;
        } else if (name == "--version") {
            noValue();
            o.Version = true;
        } else if (name == "--list-profiles") {
            noValue();
            o.ListProfiles = true;
        } else if (name == "--broken") {
            const std::string v = value();
            if (v == "move") o.Broken = TBrokenBookmarks::Move;
            else if (v == "drop") o.Broken = TBrokenBookmarks::Drop;
            else if (v == "keep") o.Broken = TBrokenBookmarks::Keep;
            else throw EUsage("--broken takes move, drop or keep, not '" + v + "'");
        } else if (name == "--follow-permanent-redirects") {
            noValue();
            o.FollowPermanentRedirects = true;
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
        } else if (name == "--classic") {
            noValue();
            o.Classic = true;
        } else if (name == "--timeout") {
            const std::string v = value();
            o.TimeoutSeconds = SmallNumber(v, 1, 3600);
            if (!o.TimeoutSeconds) throw EUsage("--timeout takes seconds from 1 to 3600, not '" + v + "'");
        } else if (name == "--exclude" || name == "--include") {
            const std::string v = value();
            if (v.empty()) throw EUsage("option " + name + " needs a regular expression");
            (name == "--exclude" ? o.Exclude : o.Include).push_back(v);
        } else if (name == "--accept") {
            o.Accept = CodeRanges(value());
        } else if (name == "--user-agent") {
            const std::string v = value();
            if (v.empty() || HasLineBreak(v)) throw EUsage("--user-agent takes one line of text");
            o.UserAgent = v;
        } else if (name == "--header") {
            const std::string v = value();
            if (!IsHeaderLine(v)) throw EUsage("--header takes 'Name: value' on one line, not '" + v + "'");
            o.Headers.push_back(v);
        } else if (name == "--max-retries") {
            const std::string v = value();
            o.MaxRetries = SmallNumber(v, 0, 10);
            if (!o.MaxRetries) throw EUsage("--max-retries takes a number from 0 to 10, not '" + v + "'");
        } else if (name == "--base-url") {
            const std::string v = value();
            const size_t host = v.find("://") + 3;
            if (!IsCheckedLink(v, true) || host >= v.size() || v.find_first_of("/?#", host) == host ||
                ResolveURL(v, "").empty())
                throw EUsage("--base-url takes an http:// or https:// URL, not '" + v + "'");
            o.BaseURL = v;
        } else if (name == "--root-dir") {
            o.RootDir = value();
            if (o.RootDir.empty()) throw EUsage("--root-dir needs a folder");
        } else if (name == "--check-fragments") {
            noValue();
            o.CheckFragments = true;
        } else if (name == "--insecure") {
            noValue();
            o.Insecure = true;
        } else if (name == "--cacert") {
            o.CaCertFile = value();
            if (o.CaCertFile.empty()) throw EUsage("--cacert needs a file name");
        } else if (name == "--history") {
            o.HistoryFile = value();
            if (o.HistoryFile->empty()) throw EUsage("--history needs a file name (or none)");
        } else if (name == "--source-type") {
            const std::string v = value();
            if (v == "html") o.SourceType = TSourceType::HTML;
            else if (v == "markdown") o.SourceType = TSourceType::Markdown;
            else if (v == "text") o.SourceType = TSourceType::Text;
            else throw EUsage("--source-type takes html, markdown or text, not '" + v + "'");
        } else if (name == "--dump") {
            noValue();
            o.Dump = true;
        } else if (name == "--cache") {
            noValue();
            o.Cache = true;
        } else if (name == "--max-cache-age") {
            const std::string v = value();
            const std::optional<int64_t> age = DurationSeconds(v);
            if (!age) throw EUsage("--max-cache-age takes a number and s, m, h or d (90s, 30m, 12h, 7d), not '" + v + "'");
            o.MaxCacheAge = *age;
        } else if (name == "--since-broken") {
            noValue();
            o.SinceBroken = true;
        } else if (name == "--previous") {
            o.PreviousFile = value();
            if (o.PreviousFile.empty()) throw EUsage("--previous needs a file name");
        } else if (name == "--notify") {
            noValue();
            o.Notify = true;
        } else if (name == "-r" || name == "--recursive") {
            noValue();
            o.Recursive = true;
        } else if (name == "--scope") {
            const std::string v = value();
            if (v.empty()) throw EUsage("option --scope needs a regular expression");
            o.Scope.push_back(v);
        } else if (name == "--max-depth" || name == "--max-pages") {
            const std::string v = value();
            const bool depth = name == "--max-depth";
            const std::optional<int> n = CountNumber(v, depth ? 0 : 1, 100000000);
            if (!n) throw EUsage(name + " takes a number from " + (depth ? "0" : "1") + " to 100000000, not '" + v + "'");
            (depth ? o.MaxDepth : o.MaxPages) = *n;
        } else if (name == "--ignore-robots") {
            noValue();
            o.IgnoreRobots = true;
        } else if (name == "--exclude-private" || name == "--exclude-link-local" || name == "--exclude-loopback" ||
                   name == "--exclude-all-private") {
            noValue();
            o.AddressGuard |= name == "--exclude-private"      ? AddressGuard::Private
                              : name == "--exclude-link-local" ? AddressGuard::LinkLocal
                              : name == "--exclude-loopback"   ? AddressGuard::Loopback
                                                               : AddressGuard::Private | AddressGuard::LinkLocal |
                                                                     AddressGuard::Loopback;
        } else if (SwitchOption(name, o)) {
            noValue();
        } else if (!NumberOption(name, value, o)) {
            throw EUsage("unknown option '" + a + "'");
        }
    }
    if (o.Help || o.Version || o.ListProfiles) return o;
    if (!sourceSeen) throw EUsage("no source file given");
    if (o.Cache && o.HistoryFile == "none")
        throw EUsage("--cache reads the check history: it cannot go with --history none");

    if (format) {
        o.Format = *format;
        // The window's formats are files, not lines for a terminal.
        if (IsWindowFormat(o.Format) && o.Output.empty())
            throw EUsage("--format " + formatName + " writes a file: give -o FILE (or -o - for standard output)");
    } else if (!o.Output.empty() && o.Output != "-") {
        const auto byName = ResultFormatOfFileName(o.Output);
        if (!byName)
            throw EUsage("cannot tell the format of '" + o.Output +
                         "' from its name (.html, .htm, .WLS, .txt, .csv): give --format");
        o.Format = *byName;
    }
    return o;
}

TCheckSettings TodaysCheckSettings() {
    TCheckSettings s;
    for (const TCheckSwitch& row : CheckSwitches)
        if (row.Field && row.Todays) s.*row.Field = true;
    s.MaxRetries = TodaysMaxRetries;
    return s;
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
    for (const auto& [field, on] : o.Switches) s.*field = on;
    for (const auto& [field, number] : o.Numbers) s.*field = number;
    if (o.TimeoutSeconds) s.TimeoutSeconds = *o.TimeoutSeconds;
    if (o.UserAgent) s.UserAgent = *o.UserAgent;
    s.Headers.insert(s.Headers.end(), o.Headers.begin(), o.Headers.end());
    if (o.MaxRetries) s.MaxRetries = *o.MaxRetries;
    s.AddressGuard |= o.AddressGuard;
    if (o.Recursive && !o.Number(&TCheckSettings::PerHostLimit) && s.PerHostLimit == 0)
        s.PerHostLimit = CrawlPerHostLimit;
    return s;
}

std::string HistoryFileOf(const TCheckOptions& o, const TCheckSettings& s, const std::string& defaultPath) {
    if (o.HistoryFile) return *o.HistoryFile == "none" ? std::string() : *o.HistoryFile;
    return s.ContentChange || o.SinceBroken || o.Notify || o.Cache ? defaultPath : std::string();
}

std::optional<int64_t> DurationSeconds(const std::string& text) {
    if (text.size() < 2 || text.size() > 12) return std::nullopt;
    int64_t unit = 0;
    switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: return std::nullopt;
    }
    int64_t n = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        n = n * 10 + (text[i] - '0');
        if (n > 36500 * int64_t{86400}) return std::nullopt;
    }
    if (n == 0 || n * unit > 36500 * int64_t{86400}) return std::nullopt;
    return n * unit;
}

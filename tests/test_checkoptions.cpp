// The command line of hrefscout-check, without running it: formats by file name, the options
// and their errors, and the settings file under the command line.
#include "CheckOptions.h"
#include "CheckResults.h"
#include "CheckSwitches.h"
#include "DateTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(CheckOptions, TheFormatFollowsTheFileNameInAnyLetterCase) {
    const struct {
        const char* name;
        std::optional<TResultFormat> format;
    } cases[] = {
        {"out.html", TResultFormat::Report}, {"OUT.HTM", TResultFormat::Report}, {"a/b.Html", TResultFormat::Report},
        {"x.WLS", TResultFormat::ItemList},      {"x.wls", TResultFormat::ItemList},     {"x.Wls", TResultFormat::ItemList},
        {"x.txt", TResultFormat::CSV},       {"x.CSV", TResultFormat::CSV},      {"x.json", std::nullopt},
        {"html", std::nullopt},              {"dir.html/x", std::nullopt},       {"x.html.bak", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultFormatOfFileName(c.name), c.format) << c.name;
}

TEST(CheckOptions, ParsesEveryOption) {
    const TCheckOptions o = ParseCheckOptions({"-q", "-o", "r.txt", "--format=report", "-j", "7", "--proxy",
                                               "proxy.local:8080", "--proxy-user", "me", "--no-cache", "--https",
                                               "--keep-query", "--get-when-head-refused", "--retry-after",
                                               "--per-host", "3", "--fast", "--settings", "h.ini", "src.html"});
    EXPECT_TRUE(o.Quiet);
    EXPECT_EQ(o.Output, "r.txt");
    EXPECT_EQ(o.Format, TResultFormat::Report);  // --format wins over the name
    EXPECT_EQ(o.URLsAtOnce, 7);
    EXPECT_EQ(o.Proxy, "proxy.local");
    EXPECT_EQ(o.ProxyPort, "8080");
    EXPECT_EQ(o.ProxyUser, "me");
    EXPECT_TRUE(o.NoCache);
    for (bool TCheckSettings::*on : {&TCheckSettings::HttpsLinks, &TCheckSettings::KeepQuery,
                                     &TCheckSettings::GetWhenHeadRefused, &TCheckSettings::RetryAfter,
                                     &TCheckSettings::FastDispatch})
        EXPECT_EQ(o.Switch(on), true);
    EXPECT_EQ(o.Number(&TCheckSettings::PerHostLimit), 3);
    EXPECT_EQ(o.SettingsFile, "h.ini");
    EXPECT_EQ(o.Source, "src.html");

    EXPECT_EQ(ParseCheckOptions({"s.html"}).Format, TResultFormat::Human);
    EXPECT_EQ(ParseCheckOptions({"--format", "jsonl", "s.html"}).Format, TResultFormat::JSONL);
    EXPECT_EQ(ParseCheckOptions({"-o", "a.WLS", "s.html"}).Format, TResultFormat::ItemList);
    EXPECT_EQ(ParseCheckOptions({"--", "-dash.html"}).Source, "-dash.html");
    EXPECT_TRUE(ParseCheckOptions({"--help"}).Help);
    EXPECT_TRUE(ParseCheckOptions({"--version"}).Version);
}

// The option has three states: on, off and not given. Merging must tell "not given" from "off", or
// a plain command line would switch off a setting that the base has on.
TEST(CheckOptions, KeepAliveIsTheHeadlessDefaultAndTheCommandLineDecides) {
    TCheckSettings window;
    EXPECT_FALSE(window.KeepAlive) << "off in the window";
    const TCheckSettings headless = TodaysCheckSettings();
    EXPECT_TRUE(headless.KeepAlive);
    // Each row is merged over a base with KeepAlive off and over one with it on. Where the two
    // expected values differ, as for a plain "s.html", the base shows through; where they agree,
    // the command line decided. With --keep-alive followed by --no-keep-alive the result is off
    // over both bases.
    const struct {
        std::vector<std::string> args;
        bool fromOff, fromOn;
    } cases[] = {
        {{"s.html"}, false, true},
        {{"--keep-alive", "s.html"}, true, true},
        {{"--no-keep-alive", "s.html"}, false, false},
        {{"--keep-alive", "--no-keep-alive", "s.html"}, false, false},
    };
    for (const auto& c : cases) {
        const TCheckOptions o = ParseCheckOptions(c.args);
        EXPECT_EQ(MergeCheckSettings(window, o, nullptr).KeepAlive, c.fromOff) << c.args[0];
        EXPECT_EQ(MergeCheckSettings(headless, o, nullptr).KeepAlive, c.fromOn) << c.args[0];
    }
    // A switch takes no value, so "=1" is a usage error and is not read as "on".
    EXPECT_THROW(ParseCheckOptions({"--keep-alive=1", "s.html"}), EUsage);
}

// Each row of the switch table: off in the window, on among today's defaults where the row says
// so, set by its option (and off again by its off option) over any settings, no other switch
// moving with it; a number's option takes its range and nothing past it.
TEST(CheckOptions, EverySwitchOfTheTableHasItsOptionAndTodaysDefault) {
    const TCheckSettings todays = TodaysCheckSettings();
    for (const TCheckSwitch& row : CheckSwitches) {
        if (!row.Field) continue;
        SCOPED_TRACE(row.Key);
        EXPECT_FALSE(TCheckSettings().*row.Field) << "off in the window";
        EXPECT_EQ(todays.*row.Field, row.Todays);
        const auto others = [&row](const TCheckSettings& a, const TCheckSettings& b) {
            for (const TCheckSwitch& other : CheckSwitches)
                if (other.Field && &other != &row) {
                    EXPECT_EQ(a.*other.Field, b.*other.Field) << other.Key;
                }
        };
        if (row.Option) {
            const TCheckOptions o = ParseCheckOptions({row.Option, "s"});
            EXPECT_EQ(o.Switch(row.Field), true);
            for (const TCheckSettings& base : {TCheckSettings(), todays}) {
                const TCheckSettings s = MergeCheckSettings(base, o, nullptr);
                EXPECT_TRUE(s.*row.Field);
                others(s, base);
            }
            EXPECT_THROW(ParseCheckOptions({std::string(row.Option) + "=1", "s"}), EUsage);
        }
        if (row.OffOption) {
            const TCheckOptions o = ParseCheckOptions({row.Option, row.OffOption, "s"});
            EXPECT_EQ(o.Switch(row.Field), false) << "the later option wins";
            EXPECT_FALSE(MergeCheckSettings(todays, o, nullptr).*row.Field);
            others(MergeCheckSettings(todays, o, nullptr), todays);
        }
    }
    for (const TCheckSwitch& row : CheckSwitches) {
        const TCheckNumber* n = row.Number;
        if (!n || !n->Option) continue;
        SCOPED_TRACE(n->Key);
        for (int value : {n->Min, n->Max}) {
            const TCheckOptions o = ParseCheckOptions({n->Option, std::to_string(value), "s"});
            EXPECT_EQ(o.Number(n->Field), value);
            EXPECT_EQ(MergeCheckSettings(todays, o, nullptr).*n->Field, value);
        }
        EXPECT_EQ(ParseCheckOptions({std::string(n->Option) + "=" + std::to_string(n->Max), "s"}).Number(n->Field), n->Max);
        for (const std::string& wrong : {std::to_string(n->Min - 1), std::to_string(n->Max + 1), std::string("x")})
            EXPECT_THROW(ParseCheckOptions({n->Option, wrong, "s"}), EUsage) << wrong;
        EXPECT_EQ(ParseCheckOptions({"s"}).Number(n->Field), std::nullopt);
    }
}

// Every option of the switch table is told of in --help and in the manual page.
TEST(CheckOptions, EveryOptionOfTheSwitchTableIsDocumented) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../desktop/hrefscout-check.1", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string manual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string help = CheckUsageText;
    for (const TCheckSwitch& row : CheckSwitches) {
        for (const char* option : {row.Option, row.OffOption, row.Number ? row.Number->Option : nullptr}) {
            if (!option) continue;
            SCOPED_TRACE(option);
            EXPECT_NE(help.find(std::string("  ") + option + ' '), std::string::npos) << "in --help";
            std::string roff;  // the manual writes each "-" as "\-"
            for (const char* c = option; *c; ++c) roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
            EXPECT_NE(manual.find(roff), std::string::npos) << "in the manual page: " << roff;
        }
    }
}

// Reading pages by content is asked for, never a default: not of the window, not of the checker.
TEST(CheckOptions, ContentIsOnlyOnRequest) {
    EXPECT_FALSE(TCheckSettings().ContentChange);
    EXPECT_FALSE(TodaysCheckSettings().ContentChange);
    const TCheckSettings headless = TodaysCheckSettings();
    EXPECT_FALSE(MergeCheckSettings(headless, ParseCheckOptions({"s.html"}), nullptr).ContentChange);
    EXPECT_FALSE(MergeCheckSettings(TCheckSettings(), ParseCheckOptions({"--classic", "s.html"}), nullptr).ContentChange);
    EXPECT_EQ(ParseCheckOptions({"--content", "s.html"}).Switch(&TCheckSettings::ContentChange), true);
    EXPECT_TRUE(MergeCheckSettings(headless, ParseCheckOptions({"--content", "s.html"}), nullptr).ContentChange);
    EXPECT_THROW(ParseCheckOptions({"--content=1", "s.html"}), EUsage);
}

// The history is kept where it answers a question: the texts read by content, since when a link
// is broken, or whether a broken link is newly broken for a notification.
TEST(CheckOptions, TheDefaultHistoryIsUsedOnlyWhereAnOptionNeedsIt) {
    // An empty file name means that no history is kept. "none" turns it off even where --notify
    // would bring in the default path, and a file named with --history is used even when no other
    // option needs one. --previous alone compares with a report and needs no history.
    const struct {
        std::vector<std::string> args;
        std::string file;
    } cases[] = {
        {{"s.html"}, ""},
        {{"--previous", "r.html", "s.html"}, ""},
        {{"--content", "s.html"}, "/d/history.sqlite"},
        {{"--since-broken", "s.html"}, "/d/history.sqlite"},
        {{"--notify", "s.html"}, "/d/history.sqlite"},
        {{"--notify", "--history", "none", "s.html"}, ""},
        {{"--history", "h.sqlite", "s.html"}, "h.sqlite"},
    };
    for (const auto& c : cases) {
        const TCheckOptions o = ParseCheckOptions(c.args);
        // The options are merged first because HistoryFileOf looks at both the options and the
        // resulting settings; the default path is passed in, so the test depends on no real data
        // folder.
        const TCheckSettings s = MergeCheckSettings(TodaysCheckSettings(), o, nullptr);
        EXPECT_EQ(HistoryFileOf(o, s, "/d/history.sqlite"), c.file) << c.args.front();
    }
    const TCheckOptions o = ParseCheckOptions({"--notify", "--previous=last.html", "list.html"});
    EXPECT_TRUE(o.Notify);
    EXPECT_EQ(o.PreviousFile, "last.html");
    EXPECT_FALSE(ParseCheckOptions({"list.html"}).Notify);
}

TEST(CheckOptions, RefusesWhatCannotRun) {
    // Each row must fail in parsing alone, before any settings are merged. The numbers sit just
    // outside the ranges: 0 and 100 for -j, 100 for --per-host (where 0 is valid), ports 0 and
    // 65536. "--format report" is refused here without -o but accepted with "-o r.txt", and "-o
    // x.json" fails because the name gives no format and --format is absent. The last row ends
    // where a value is due.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-j", "0", "s"},
        {"-j", "100", "s"},
        {"-j", "x", "s"},
        {"-j"},
        {"--per-host", "100", "s"},
        {"--proxy", "host", "s"},
        {"--proxy", ":80", "s"},
        {"--proxy", "h:0", "s"},
        {"--proxy", "h:65536", "s"},
        {"--proxy-password", "p", "s"},
        {"--proxy-user", "", "s"},
        {"--format", "xml", "s"},
        {"--format", "report", "s"},
        {"-o", "x.json", "s"},
        {"-o", "", "s"},
        {"--fast=1", "s"},
        {"--what", "s"},
        {"--notify=yes", "s"},
        {"--previous", "", "s"},
        {"s", "--previous"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(ParseCheckOptions(args), EUsage) << joined;
    }
}

TEST(CheckOptions, TheCommandLineWinsOverTheSettingsFile) {
    // The file's values differ from those given on the command line below, so each result shows
    // which side it came from.
    TCheckSettings file;
    file.URLsAtOnce = 20;
    file.Proxy = "file-proxy";
    file.ProxyPort = "3128";
    file.ProxyUsername = "fileuser";
    file.ProxyPassword = "filepass";
    file.KeepQuery = true;
    file.PerHostLimit = 4;

    // Nothing on the command line: the file's settings as they are.
    TCheckSettings s = MergeCheckSettings(file, ParseCheckOptions({"s"}), "envpass");
    EXPECT_EQ(s.URLsAtOnce, 20);
    EXPECT_EQ(s.Proxy, "file-proxy");
    // The password passed as the third argument belongs to a user named on the command line.
    // Without --proxy-user it is ignored, and the file's user keeps the file's password.
    EXPECT_EQ(s.ProxyPassword, "filepass");
    EXPECT_TRUE(s.KeepQuery);
    EXPECT_EQ(s.PerHostLimit, 4);

    s = MergeCheckSettings(file,
                           ParseCheckOptions({"-j", "2", "--proxy", "p:81", "--proxy-user", "u", "--per-host", "0",
                                              "--https", "--fast", "s"}),
                           "envpass");
    EXPECT_EQ(s.URLsAtOnce, 2);
    EXPECT_EQ(s.Proxy, "p");
    EXPECT_EQ(s.ProxyPort, "81");
    EXPECT_EQ(s.ProxyUsername, "u");
    EXPECT_EQ(s.ProxyPassword, "envpass");
    // A 0 given on the command line is a value and replaces the file's 4; it must not be taken for
    // "not given".
    EXPECT_EQ(s.PerHostLimit, 0);
    // KeepQuery comes from the file, the other two from the command line: a switch that is absent
    // leaves the file's setting on.
    EXPECT_TRUE(s.HttpsLinks && s.FastDispatch && s.KeepQuery);
    EXPECT_FALSE(s.GetWhenHeadRefused || s.RetryAfter || s.NoCache);

    // A proxy user without the variable has no password, never the file's.
    s = MergeCheckSettings(file, ParseCheckOptions({"--proxy-user", "u", "s"}), nullptr);
    EXPECT_EQ(s.ProxyPassword, "");
    // Parsing accepts --proxy-user without --proxy, since the settings file may supply the host,
    // as it did just above. Only the merge sees both sides, so the error for a user with no proxy
    // at all comes from there.
    EXPECT_THROW(MergeCheckSettings(TCheckSettings(), ParseCheckOptions({"--proxy-user", "u", "s"}), "p"), EUsage);
}

TEST(CheckResults, JsonStringsKeepUtf8DecodeShiftJisAndEscape) {
    const struct {
        std::string bytes, json;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\t\r\n\b\f\x01\x1f", "\"\\t\\r\\n\\b\\f\\u0001\\u001f\""},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},  // UTF-8 as it is
        {"\x93\xfa\x96\x7b", "\"\xe6\x97\xa5\xe6\x9c\xac\""},          // Shift_JIS decoded
        {"\x7f", "\"\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.bytes;
}

// JSON holds any date: one before 1901-12-13 or after 2038-01-19 is written, not null.
TEST(CheckResults, IsoDatesHoldEveryYear) {
    // 2038-01-19T03:14:08Z is one second past the last moment a signed 32-bit count of seconds
    // since 1970 can hold, so a conversion through such a type would fail here.
    const struct {
        double moment;
        const char* iso;
    } cases[] = {
        {EncodeDateTime(1994, 11, 6, 8, 49, 37), "1994-11-06T08:49:37Z"},
        {EncodeDateTime(2100, 1, 1, 0, 0, 0), "2100-01-01T00:00:00Z"},
        {EncodeDateTime(2038, 1, 19, 3, 14, 8), "2038-01-19T03:14:08Z"},
        {EncodeDateTime(1900, 1, 1, 12, 34, 56), "1900-01-01T12:34:56Z"},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0), "1899-12-29T06:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsoDate(c.moment), c.iso) << c.iso;
}

TEST(CheckResults, ResultNamesFollowTheResults) {
    // A row still being checked has no name of its own in the output: Checking reads as
    // "unchecked", the same as a row not started.
    const std::pair<TCheckResult, const char*> cases[] = {{TCheckResult::Unchecked, "unchecked"},
                                                          {TCheckResult::OK, "ok"},
                                                          {TCheckResult::Warning, "warning"},
                                                          {TCheckResult::Broken, "broken"},
                                                          {TCheckResult::Checking, "unchecked"}};
    for (const auto& [result, name] : cases) EXPECT_STREQ(ResultName(result), name) << static_cast<int>(result);
    // A moment of 0 stands for no date and gives an empty string, not a formatted day.
    EXPECT_EQ(IsoDate(0), "");
    // The counts go in as unchecked, OK, warning, broken, changed, but unchecked is printed last
    // and only when it is not zero. {0, 3, 1, 2, 1} therefore ends at "1 changed", while {4, 0, 0,
    // 1, 0} adds "4 unchecked"; the other counts are printed even when zero.
    EXPECT_EQ(SummaryLine({0, 3, 1, 2, 1}), "3 OK, 1 warning, 2 broken, 1 changed");
    EXPECT_EQ(SummaryLine({4, 0, 0, 1, 0}), "0 OK, 0 warning, 1 broken, 0 changed, 4 unchecked");
}

}  // namespace

TEST(CheckOptions, PagesAreReadAsABrowserDoesUnlessClassicOrASettingsFile) {
    // --browser-html wins over --classic in either order. A settings file turns the default off
    // just as --classic does, because the base is then the window's defaults, and --browser-html
    // turns it on again.
    const struct {
        std::vector<std::string> args;
        bool browserHTML;
    } cases[] = {
        {{"s"}, true},
        {{"--classic", "s"}, false},
        {{"--classic", "--browser-html", "s"}, true},
        {{"--browser-html", "--classic", "s"}, true},
        {{"--settings", "x.ini", "s"}, false},
        {{"--settings", "x.ini", "--browser-html", "s"}, true},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const TCheckOptions o = ParseCheckOptions(c.args);
        // Without a file to read, the settings file's part is the window's defaults.
        const bool todays = !o.Classic && o.SettingsFile.empty();
        // The merge does not pick its own base, so the test picks it. For "--settings x.ini s" the
        // base is TCheckSettings(), whose BrowserHTML is off, and with no switch given the merge
        // leaves it off.
        EXPECT_EQ(MergeCheckSettings(todays ? TodaysCheckSettings() : TCheckSettings(), o, nullptr).BrowserHTML,
                  c.browserHTML);
    }
    EXPECT_THROW(ParseCheckOptions({"--browser-html=1", "s"}), EUsage);
    EXPECT_THROW(ParseCheckOptions({"--classic=yes", "s"}), EUsage);
}

namespace {

// The cleaned copy's options, and the list of profiles, which needs no source.
TEST(CheckOptions, BookmarkOptions) {
    const struct {
        std::vector<std::string> args;
        TBrokenBookmarks broken;
        bool follow;
    } cases[] = {
        {{"s"}, TBrokenBookmarks::Move, false},
        {{"--broken", "drop", "s"}, TBrokenBookmarks::Drop, false},
        {{"--broken=keep", "--follow-permanent-redirects", "s"}, TBrokenBookmarks::Keep, true},
        {{"--broken", "keep", "--broken", "move", "s"}, TBrokenBookmarks::Move, false},
    };
    for (const auto& c : cases) {
        const TCheckOptions o = ParseCheckOptions(c.args);
        EXPECT_EQ(o.Broken, c.broken) << c.args.front();
        EXPECT_EQ(o.FollowPermanentRedirects, c.follow) << c.args.front();
    }
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--broken", "Move", "s"}, {"--broken", "", "s"}, {"--broken"}, {"--follow-permanent-redirects=1", "s"},
             {"--list-profiles=1"}})
        EXPECT_THROW(ParseCheckOptions(wrong), EUsage) << wrong.front();
    EXPECT_TRUE(ParseCheckOptions({"--list-profiles"}).ListProfiles);
    EXPECT_EQ(ParseCheckOptions({"--format", "bookmarks-tree", "-o", "c.html", "s"}).Format, TResultFormat::BookmarksTree);
    EXPECT_THROW(ParseCheckOptions({"--format", "bookmarks-tree", "s"}), EUsage) << "a file format needs -o";
}

}  // namespace

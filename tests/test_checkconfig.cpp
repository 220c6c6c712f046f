// hrefscout-check's config file: every key as the arguments of its option, what a bad file
// says, the command line winning, the default file of the current folder, and the commented
// example in doc/ naming exactly the options of --help.
#include "CheckConfig.h"
#include "CheckOptions.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CheckConfig : public ::testing::Test {
protected:
    std::string Write(const std::string& text, const std::string& name = "config.toml") {
        const std::string path = FDir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(CheckConfig, EveryKindOfKeyBecomesItsOptionsArguments) {
    const struct {
        const char* toml;
        std::vector<std::string> arguments;
    } cases[] = {
        {"exclude = [\"^https://twitter\\\\.com/\", \"x\"]", {"--exclude=^https://twitter\\.com/", "--exclude=x"}},
        {"accept = \"200..299,403\"", {"--accept=200..299,403"}},
        {"header = [\"Accept: text/html\"]", {"--header=Accept: text/html"}},
        {"max-retries = 3", {"--max-retries=3"}},
        {"timeout = 30", {"--timeout=30"}},
        {"jobs = 20", {"--jobs=20"}},
        {"user-agent = 'Bot/1 (+http://x.example/)'", {"--user-agent=Bot/1 (+http://x.example/)"}},
        {"base-url = \"https://www.example.org/\"", {"--base-url=https://www.example.org/"}},
        {"format = \"github\"", {"--format=github"}},
        {"content = true", {"--content"}},
        {"content = false", {}},
        {"keep-alive = false", {"--no-keep-alive"}},
        {"keep-alive = true", {"--keep-alive"}},
    };
    for (const auto& c : cases) {
        const auto entries = ReadCheckConfig(Write(std::string("# a comment\n\n") + c.toml + "\n"));
        ASSERT_EQ(entries.size(), 1u) << c.toml;
        EXPECT_EQ(entries[0].Line, 3) << c.toml;
        EXPECT_EQ(entries[0].Arguments, c.arguments) << c.toml;
    }
    // What the file sets is what the options set.
    const std::string file = Write(
        "exclude = [\"a\", \"b\"]\naccept = \"200..299,403\"\nheader = [\"Accept: text/html\"]\nmax-retries = 3\n"
        "timeout = 30\nuser-agent = \"Bot\"\nformat = \"jsonl\"\nkeep-alive = false\n");
    const TCheckOptions o = ParseCheckOptions(ArgumentsWithConfig({"--config", file, "list.html"}));
    EXPECT_EQ(o.Exclude, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.Accept, (std::vector<TCodeRange>{{200, 299}, {403, 403}}));
    EXPECT_EQ(o.Headers, (std::vector<std::string>{"Accept: text/html"}));
    EXPECT_EQ(o.MaxRetries, 3);
    EXPECT_EQ(o.TimeoutSeconds, 30);
    EXPECT_EQ(o.UserAgent, "Bot");
    EXPECT_EQ(o.Format, TResultFormat::JSONL);
    EXPECT_EQ(o.Switch(&TCheckSettings::KeepAlive), false);
    EXPECT_EQ(o.Sources, (std::vector<std::string>{"list.html"}));
}

TEST_F(CheckConfig, ABadFileNamesTheFileTheLineAndTheKey) {
    const struct {
        const char* toml;
        const char* says;
    } cases[] = {
        {"timeout = 30\nexclud = [\"x\"]\n", ":2: exclud: unknown key"},
        {"timeout = \"30\"\n", ":1: timeout: takes an integer"},
        {"\n\ncontent = \"yes\"\n", ":3: content: takes true or false"},
        {"exclude = \"one\"\n", ":1: exclude: takes an array of strings"},
        {"header = [1, 2]\n", ":1: header: takes an array of strings"},
        {"timeout = 99999\n", ":1: timeout: --timeout takes seconds from 1 to 3600"},
        {"accept = \"299..200\"\n", ":1: accept: "},
        {"header = [\"no colon\"]\n", ":1: header: --header takes 'Name: value'"},
        {"format = \"yaml\"\n", ":1: format: "},
        {"timeout = 30\ntimeout = 40\n", ":2: "},
        {"timeout = \n", ":1: "},
        {"[section]\nkey = 1\n", ":1: section: unknown key"},
    };
    for (const auto& c : cases) {
        const std::string file = Write(c.toml);
        try {
            ParseCheckOptions(ArgumentsWithConfig({"--config=" + file, "x.html"}));
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const EUsage& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(file, 0), 0u) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
    EXPECT_THROW(ArgumentsWithConfig({"--config", FDir.path().toStdString() + "/missing.toml", "x.html"}), EUsage);
    EXPECT_THROW(ArgumentsWithConfig({"x.html", "--config"}), EUsage);
}

TEST_F(CheckConfig, TheCommandLineWins) {
    const std::string file = Write("timeout = 30\nexclude = [\"from-file\"]\nheader = [\"A: 1\"]\nformat = \"json\"\n");
    const TCheckOptions o = ParseCheckOptions(
        ArgumentsWithConfig({"--timeout", "5", "--config", file, "--exclude=from-command-line", "x.html"}));
    EXPECT_EQ(o.TimeoutSeconds, 5);
    EXPECT_EQ(o.Exclude, (std::vector<std::string>{"from-command-line"})) << "a list on the command line replaces the file's";
    EXPECT_EQ(o.Headers, (std::vector<std::string>{"A: 1"}));
    EXPECT_EQ(o.Format, TResultFormat::JSON);
    // After "--" every argument is a source, "--config" too.
    EXPECT_EQ(ArgumentsWithConfig({"--no-config", "--", "--config"}), (std::vector<std::string>{"--", "--config"}));
}

TEST_F(CheckConfig, TheFileOfTheCurrentFolderUnlessNoConfig) {
    Write("timeout = 7\n", DefaultCheckConfigName);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    const TCheckOptions withFile = ParseCheckOptions(ArgumentsWithConfig({"x.html"}));
    const TCheckOptions without = ParseCheckOptions(ArgumentsWithConfig({"--no-config", "x.html"}));
    QDir::setCurrent(before);
    EXPECT_EQ(withFile.TimeoutSeconds, 7);
    EXPECT_FALSE(without.TimeoutSeconds.has_value());
}

// The long options --help lists, by the names a config file gives them.
std::set<std::string> HelpOptions() {
    std::set<std::string> names;
    std::istringstream help(CheckUsageText);
    const std::regex option(R"(^\s{2,}(?:-\w, )?(--[a-z][a-z-]*|-j|-o)\b)");
    for (std::string line; std::getline(help, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, option)) continue;
        const std::string name = m[1] == "-j" ? "jobs" : m[1] == "-o" ? "output" : m[1].str().substr(2);
        // Actions and what a file cannot mean: help, the version, the profiles' list, the file itself, and the
        // negation that a false keep-alive is.
        if (name == "help" || name == "version" || name == "list-profiles" || name == "config" || name == "no-config" ||
            name == "no-keep-alive")
            continue;
        names.insert(name);
    }
    return names;
}

TEST_F(CheckConfig, TheExampleHoldsEveryKeyOfHelp) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../doc/hrefscout-check.toml");
    ASSERT_TRUE(in) << "doc/hrefscout-check.toml";
    std::string uncommented;
    std::set<std::string> keys;
    const std::regex keyLine(R"(^# ([a-z][a-z-]*) = )");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, keyLine)) {
            keys.insert(m[1]);
            line = line.substr(2);
        }
        uncommented += line + "\n";
    }
    const std::vector<std::string> names = CheckConfigKeys();
    const std::set<std::string> known(names.begin(), names.end());
    EXPECT_EQ(keys, known);
    EXPECT_EQ(keys, HelpOptions());
    // Uncommented, the example is a config file that parses, key by key, by the options' rules.
    const auto entries = ReadCheckConfig(Write(uncommented));
    EXPECT_EQ(entries.size(), keys.size());
}

}  // namespace

namespace {

// The real program in a folder of its own: a bad default file stops it with the file, line and
// key; --no-config runs without it.
TEST_F(CheckConfig, TheProgramReadsTheFileOfItsFolder) {
    Write("timeout = 30\nmax-retrys = 3\n", DefaultCheckConfigName);
    std::ofstream(FDir.path().toStdString() + "/list.html") << "<a href=\"mailto:a@b.example\">m</a>\n";
    QProcess run;
    run.setWorkingDirectory(FDir.path());
    run.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {QStringLiteral("list.html")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_NE(run.readAllStandardError().indexOf("hrefscout-check.toml:2: max-retrys: unknown key"), -1);
    run.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {QStringLiteral("--no-config"), QStringLiteral("list.html")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 2) << "nothing to check, said as such";
    EXPECT_EQ(run.readAllStandardError().indexOf("toml"), -1);
}

}  // namespace

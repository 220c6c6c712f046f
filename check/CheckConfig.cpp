#include "CheckConfig.h"

#include "CheckSwitches.h"

#include <toml++/toml.h>

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace {

enum class TKeyKind { Flag, Text, Number, List };

struct TConfigKey {
    const char* Name;
    TKeyKind Kind;
    // The option a false flag means ("--no-keep-alive"); empty: false is the default, nothing.
    const char* Negation = "";
};

// Keys in the order --help lists their options: these, the [Check] switches' from their table,
// then KeysAfterSwitches.
const TConfigKey KeysBeforeSwitches[] = {
    {"output", TKeyKind::Text},
    {"format", TKeyKind::Text},
    {"broken", TKeyKind::Text},
    {"follow-permanent-redirects", TKeyKind::Flag},
    {"quiet", TKeyKind::Flag},
    {"exclude", TKeyKind::List},
    {"include", TKeyKind::List},
    {"accept", TKeyKind::Text},
    {"base-url", TKeyKind::Text},
    {"root-dir", TKeyKind::Text},
    {"check-fragments", TKeyKind::Flag},
    {"source-type", TKeyKind::Text},
    {"dump", TKeyKind::Flag},
    {"exclude-private", TKeyKind::Flag},
    {"exclude-link-local", TKeyKind::Flag},
    {"exclude-loopback", TKeyKind::Flag},
    {"exclude-all-private", TKeyKind::Flag},
    {"recursive", TKeyKind::Flag},
    {"scope", TKeyKind::List},
    {"max-depth", TKeyKind::Number},
    {"max-pages", TKeyKind::Number},
    {"ignore-robots", TKeyKind::Flag},
    {"classic", TKeyKind::Flag},
    {"settings", TKeyKind::Text},
    {"jobs", TKeyKind::Number},
    {"timeout", TKeyKind::Number},
    {"max-retries", TKeyKind::Number},
    {"user-agent", TKeyKind::Text},
    {"header", TKeyKind::List},
    {"proxy", TKeyKind::Text},
    {"proxy-user", TKeyKind::Text},
    {"no-cache", TKeyKind::Flag},
    {"insecure", TKeyKind::Flag},
    {"cacert", TKeyKind::Text},
};
const TConfigKey KeysAfterSwitches[] = {
    {"history", TKeyKind::Text},
    {"cache", TKeyKind::Flag},
    {"max-cache-age", TKeyKind::Text},
    {"since-broken", TKeyKind::Flag},
    {"previous", TKeyKind::Text},
    {"notify", TKeyKind::Flag},
};

// Every key: a switch's option (without its "--") is a flag whose false is its off option where
// it has one, a number's option a number.
const std::vector<TConfigKey>& Keys() {
    static const std::vector<TConfigKey> keys = [] {
        std::vector<TConfigKey> all(std::begin(KeysBeforeSwitches), std::end(KeysBeforeSwitches));
        for (const TCheckSwitch& row : CheckSwitches) {
            if (row.Option) all.push_back({row.Option + 2, TKeyKind::Flag, row.OffOption ? row.OffOption : ""});
            if (row.Number && row.Number->Option) all.push_back({row.Number->Option + 2, TKeyKind::Number});
        }
        all.insert(all.end(), std::begin(KeysAfterSwitches), std::end(KeysAfterSwitches));
        return all;
    }();
    return keys;
}

const TConfigKey* KeyNamed(std::string_view name) {
    for (const TConfigKey& key : Keys())
        if (name == key.Name) return &key;
    return nullptr;
}

const char* TypeName(TKeyKind kind) {
    switch (kind) {
    case TKeyKind::Flag: return "true or false";
    case TKeyKind::Text: return "a string";
    case TKeyKind::Number: return "an integer";
    case TKeyKind::List: return "an array of strings";
    }
    return "";
}

[[noreturn]] void Refuse(const std::string& file, int line, const std::string& key, const std::string& why) {
    throw EUsage(file + ":" + std::to_string(line) + ": " + key + ": " + why);
}

}  // namespace

std::vector<std::string> CheckConfigKeys() {
    std::vector<std::string> names;
    for (const TConfigKey& key : Keys()) names.emplace_back(key.Name);
    return names;
}

std::vector<TConfigEntry> ReadCheckConfig(const std::string& file) {
    toml::table table;
    try {
        table = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        if (where.line == 0) throw EUsage(file + ": " + std::string(e.description()));
        throw EUsage(file + ":" + std::to_string(where.line) + ": " + std::string(e.description()));
    }
    std::vector<TConfigEntry> entries;
    for (const auto& [name, node] : table) {
        const std::string key(name.str());
        const int line = static_cast<int>(node.source().begin.line);
        const TConfigKey* known = KeyNamed(key);
        if (known == nullptr) Refuse(file, line, key, "unknown key (the keys are the long option names; see --help)");
        TConfigEntry entry{key, line, {}};
        const std::string option = "--" + key;
        switch (known->Kind) {
        case TKeyKind::Flag:
            if (!node.is_boolean()) Refuse(file, line, key, std::string("takes ") + TypeName(known->Kind));
            if (*node.value<bool>()) entry.Arguments.push_back(option);
            else if (*known->Negation != '\0') entry.Arguments.emplace_back(known->Negation);
            break;
        case TKeyKind::Text:
            if (!node.is_string()) Refuse(file, line, key, std::string("takes ") + TypeName(known->Kind));
            entry.Arguments.push_back(option + "=" + *node.value<std::string>());
            break;
        case TKeyKind::Number:
            if (!node.is_integer()) Refuse(file, line, key, std::string("takes ") + TypeName(known->Kind));
            entry.Arguments.push_back(option + "=" + std::to_string(*node.value<int64_t>()));
            break;
        case TKeyKind::List: {
            const toml::array* array = node.as_array();
            if (array == nullptr || !array->is_homogeneous(toml::node_type::string))
                Refuse(file, line, key, std::string("takes ") + TypeName(known->Kind));
            for (const auto& element : *array) entry.Arguments.push_back(option + "=" + *element.value<std::string>());
            break;
        }
        }
        // The option's own rules judge the value: parsed alone, with what a command line needs
        // besides (an output file and a source), so only this key can be at fault.
        for (const std::string& argument : entry.Arguments) {
            try {
                ParseCheckOptions({argument, "-o", "config-check.html", "config-check-source"});
            } catch (const EUsage& e) {
                Refuse(file, line, key, e.what());
            }
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const TConfigEntry& a, const TConfigEntry& b) { return a.Line < b.Line; });
    return entries;
}

namespace {

// The option an argument names: "--exclude=x" and "--exclude" are "--exclude".
std::string OptionOf(const std::string& argument) { return argument.substr(0, argument.find('=')); }

}  // namespace

std::vector<std::string> ArgumentsWithConfig(const std::vector<std::string>& commandLine) {
    std::vector<std::string> given;
    std::string configFile;
    bool noConfig = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const std::string& a = commandLine[i];
        if (a == "--") {
            given.insert(given.end(), commandLine.begin() + static_cast<std::ptrdiff_t>(i), commandLine.end());
            break;
        }
        if (a == "--no-config") {
            noConfig = true;
        } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
            if (a == "--config") {
                if (i + 1 >= commandLine.size()) throw EUsage("option --config needs a value");
                configFile = commandLine[++i];
            } else {
                configFile = a.substr(9);
            }
            if (configFile.empty()) throw EUsage("option --config needs a file name");
        } else {
            given.push_back(a);
        }
    }
    if (configFile.empty() && !noConfig && QFileInfo::exists(QString::fromLatin1(DefaultCheckConfigName)))
        configFile = DefaultCheckConfigName;
    if (configFile.empty() || noConfig) return given;
    if (!QFileInfo(QString::fromStdString(configFile)).isFile()) throw EUsage("--config: " + configFile + ": no such file");

    // A list option of the command line replaces the file's.
    std::vector<std::string> listsGiven;
    for (const std::string& a : given)
        if (const TConfigKey* key = a.rfind("--", 0) == 0 ? KeyNamed(OptionOf(a).substr(2)) : nullptr;
            key != nullptr && key->Kind == TKeyKind::List)
            listsGiven.push_back(OptionOf(a));
    std::vector<std::string> arguments;
    for (const TConfigEntry& entry : ReadCheckConfig(configFile))
        for (const std::string& argument : entry.Arguments)
            if (std::find(listsGiven.begin(), listsGiven.end(), OptionOf(argument)) == listsGiven.end())
                arguments.push_back(argument);
    arguments.insert(arguments.end(), given.begin(), given.end());
    return arguments;
}

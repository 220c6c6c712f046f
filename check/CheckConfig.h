#pragma once
// hrefscout-check's config file: TOML whose keys are the long option names. Each key becomes the
// arguments its option would be given on the command line, so a config file and a command line
// mean the same thing and are checked by the same rules.
#include "CheckOptions.h"

#include <string>
#include <vector>

// The file read when the command line names none: in the current folder.
inline constexpr const char* DefaultCheckConfigName = "hrefscout-check.toml";

// One key of the file, as the arguments of its option.
struct TConfigEntry {
    std::string Key;
    int Line = 0;
    std::vector<std::string> Arguments;  // "--key=value" each (an array: one per element)
};

// Reads the file's keys in the file's order. Throws EUsage naming the file, the line and the key
// for a file that is not TOML, an unknown key, a value of the wrong type, or a value its option
// refuses (the option's own message).
std::vector<TConfigEntry> ReadCheckConfig(const std::string& file);

// Every key a config file may hold, in the order of --help.
std::vector<std::string> CheckConfigKeys();

// The arguments to parse: the config file's (when the command line says --config FILE, or a
// DefaultCheckConfigName in the current folder exists and --no-config is not given) and then the
// command line's, which win: a single value given on both is the command line's, a list option
// given on the command line replaces the file's list. --config and --no-config are taken out.
std::vector<std::string> ArgumentsWithConfig(const std::vector<std::string>& commandLine);

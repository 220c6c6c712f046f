#pragma once
// The settings file every test uses unless it points the program elsewhere: in the private
// home that the test main made, never beside the test binary.
#include <cstdlib>
#include <string>

inline std::string TestSettingsFile() { return std::string(std::getenv("HOME")) + "/hrefscout.ini"; }

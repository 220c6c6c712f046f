#pragma once
// Registers a program with the update-check scheme: its name and build number under the
// current user's "\Software\Verpoll" key, for the scheme's update checker to read.
#include <cstdint>
#include <string>

// The scheme's key, and our author entry within it. The author key names the maintainers in the
// scheme's e-mail-like form; the values say who they are and where the update information lives.
inline const std::string VerpollKey = "\\Software\\Verpoll";
inline const std::string AuthorKey = "maintainers@hrefscout.example.org";
inline const std::string AuthorName = "Hrefscout maintainers";
inline const std::string AuthorDisplayHost = "hrefscout.example.org";
inline const std::string AuthorInfoURL = "https://hrefscout.example.org/verpoll.txt";

// True when it finished without a failure, also when it wrote nothing because the scheme's key
// is absent; false after a failure (values written before it stay).
bool RegisterProgram(const std::string& ProgramName, std::int32_t Build, const std::string& DistinctName);

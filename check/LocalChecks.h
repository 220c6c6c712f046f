#pragma once
// The checks of hrefscout-check that send no request for a link: a local site's files checked
// on disk (a folder means its index.html) and, with --check-fragments, whether a link's
// fragment names a place in its page (a local file's, or a page on the web read with GET once
// for all the fragments that point into it).
#include "CheckSettings.h"
#include "LocalSite.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class TURLRows;
class TURLstat;

class TLocalChecks {
public:
    TLocalChecks(TLocalSite site, bool fragments) : FSite(std::move(site)), FFragments(fragments) {}

    // For TCheckRun::CheckAside: a row whose URL is a local file (file:, or a URL of the site a
    // root folder stands for) is checked on disk and true returned; any other row false.
    bool CheckRow(TURLstat& row);

    // After the run, with fragments on: each OK row of an http(s) page with a fragment is broken
    // (missing_fragment, its status kept) when the page, fetched with GET once however many
    // rows point into it, has no place of that name. A page that cannot be fetched or is no
    // HTML keeps its rows as they are. Returns how many pages were read.
    int CheckPageFragments(TURLRows& rows, const TCheckSettings& s, const std::function<bool()>& stopped);

private:
    // What a file is on disk, looked at once: its state, the file served for it (a folder's
    // index.html) and that file's size.
    struct TFileFacts {
        TLocalFileState State = TLocalFileState::Missing;
        std::string Served;
        int32_t Size = 0;
    };
    const TFileFacts& FactsOf(const std::string& path);
    const std::vector<std::string>& AnchorsOfFile(const std::string& file);

    TLocalSite FSite;
    bool FFragments;
    std::unordered_map<std::string, TFileFacts> FFiles;
    std::unordered_map<std::string, std::vector<std::string>> FFileAnchors;
};

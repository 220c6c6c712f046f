#include "LocalChecks.h"

#include "AsciiText.h"
#include "BrowserHTML.h"
#include "CheckRun.h"
#include "FetchSource.h"
#include "LinkFragments.h"
#include "URLRows.h"
#include "UURLstat.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

#include <sys/stat.h>

namespace {

std::string FragmentOf(const std::string& url) {
    const size_t hash = url.find('#');
    return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

// A page with no Content-Type is read as a browser would sniff it: as HTML.
bool IsHtmlType(const std::string& contentType) {
    std::string type = AsciiLowerCased(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

// A row's failure to a fragment its page lacks: its status stays, its text says what is missing.
void SetMissingFragment(TURLstat& row, const std::string& fragment) {
    row.Failure = TFailureKind::MissingFragment;
    row.StatusText = "Fragment #" + fragment + " not found in the page";
    row.ResponseStored();
    row.SetResult(TCheckResult::Broken);
}

}  // namespace

const std::vector<std::string>& TLocalChecks::AnchorsOfFile(const std::string& file) {
    const auto found = FFileAnchors.find(file);
    if (found != FFileAnchors.end()) return found->second;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FFileAnchors[file] = ::AnchorsOfFile(file, bytes);
}

const TLocalChecks::TFileFacts& TLocalChecks::FactsOf(const std::string& path) {
    const auto found = FFiles.find(path);
    if (found != FFiles.end()) return found->second;
    TFileFacts facts;
    facts.State = CheckLocalFile(path);
    facts.Served = path;
    if (facts.State == TLocalFileState::Readable) {
        // A folder is served as its index.html.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            facts.Served = (path.back() == '/' ? path : path + "/") + "index.html";
            ::stat(facts.Served.c_str(), &st);
        }
        facts.Size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    }
    return FFiles[path] = std::move(facts);
}

bool TLocalChecks::CheckRow(TURLstat& row) {
    const TSiteLink link = ResolveSiteLink(row.URL, "", FSite);
    if (link.Kind != TSiteLink::TKind::LocalFile) return false;
    row.FinalURL.clear();
    row.Size = 0;
    row.LastModified = 0;
    // Many pages link to the same files: each is looked at once in the run.
    const TFileFacts& facts = FactsOf(link.File);
    switch (facts.State) {
    case TLocalFileState::Missing:
        row.StatusCode = 404;
        row.StatusText = "File not found: " + link.File;
        row.Failure = TFailureKind::MissingFile;
        return true;
    case TLocalFileState::Unreadable:
        row.StatusCode = 404;
        row.StatusText = "File cannot be read: " + link.File;
        row.Failure = TFailureKind::UnreadableFile;
        return true;
    case TLocalFileState::Readable: break;
    }
    row.StatusCode = 200;
    row.StatusText = "OK";
    row.Failure = TFailureKind::None;
    row.Size = facts.Size;
    if (FFragments && link.HasFragment && HasCheckedFragments(facts.Served) &&
        !FragmentFound(link.Fragment, AnchorsOfFile(facts.Served))) {
        row.Failure = TFailureKind::MissingFragment;
        row.StatusText = "Fragment #" + link.Fragment + " not found in the page";
    }
    return true;
}

int TLocalChecks::CheckPageFragments(TURLRows& rows, const TCheckSettings& s, const std::function<bool()>& stopped) {
    if (!FFragments) return 0;
    // The rows of each page, by the URL requested for it.
    std::map<std::string, std::vector<TURLstat*>> pages;
    for (int i = 0; i < rows.Count(); ++i) {
        TURLstat* row = rows.Item(i);
        if (row->Result != TCheckResult::OK || !IsCheckedLink(row->URL, true)) continue;
        if (row->URL.find('#') == std::string::npos || FragmentFound(FragmentOf(row->URL), {})) continue;
        if (ResolveSiteLink(row->URL, "", FSite).Kind == TSiteLink::TKind::LocalFile) continue;
        pages[StripFragment(row->URL)].push_back(row);
    }
    std::vector<std::string> urls;
    for (const auto& page : pages) urls.push_back(page.first);
    const std::vector<TFetchOutcome> fetched = FetchSources(urls, s, stopped);
    int read = 0;
    size_t k = 0;
    for (const auto& [url, pageRows] : pages) {
        const TFetchOutcome& outcome = fetched[k++];
        // A page that answered its check but cannot be read now: what it lacks cannot be told.
        if (!outcome.Fetched) continue;
        ++read;
        const TFetchedSource& page = outcome.Page;
        if (!IsHtmlType(page.ContentType)) continue;
        const std::vector<std::string> anchors = PageAnchors(page.Bytes, page.Charset);
        for (TURLstat* row : pageRows) {
            const std::string fragment = FragmentOf(row->URL);
            if (!FragmentFound(fragment, anchors)) SetMissingFragment(*row, fragment);
        }
    }
    return read;
}

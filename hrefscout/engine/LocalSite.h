#pragma once
// Links of local files checked as the site will be served: a relative link is read against its
// own file's location, a root-relative one against the site's root folder, and a link into the
// site's URL (when the folder stands for one) is the local file it names, checked on disk with
// no request sent.
#include <string>
#include <string_view>

struct TLocalSite {
    std::string RootDir;  // --root-dir: the folder "/" stands for; empty: none
    std::string BaseURL;  // --base-url: the URL the root folder (or, alone, every source) stands for
};

struct TSiteLink {
    enum class TKind {
        Remote,        // an http(s) URL to request: URL
        LocalFile,     // a file to check on disk: File, shown as URL (file: or the site's URL)
        RootRelative,  // "/..." with no root folder to read it against: skipped
        Relative,      // relative, and nothing to read it against (standard input): skipped
        Other,         // a URL of another scheme (mailto:, ...): URL
    };
    TKind Kind = TKind::Remote;
    std::string URL;
    std::string File;
    std::string Fragment;  // after "#", as written; empty when none
    bool HasFragment = false;
};

// href as written in sourceFile (an absolute path; empty for standard input). With RootDir and
// BaseURL both given, a file under RootDir stands for BaseURL plus its path there; with BaseURL
// alone every relative link is read against it, as a page fetched from there would be.
TSiteLink ResolveSiteLink(std::string_view href, const std::string& sourceFile, const TLocalSite& site);

// A local file as a server would give it: a folder means its index.html.
enum class TLocalFileState { Readable, Missing, Unreadable };
TLocalFileState CheckLocalFile(const std::string& path);

// "file://" and the absolute path, percent-encoded where a URL needs it.
std::string FileURL(const std::string& absolutePath);
// The percent-decoded path of a file: URL's path part (query and fragment cut).
std::string PathOfFileURL(std::string_view url);

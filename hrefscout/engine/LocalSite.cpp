#include "LocalSite.h"

#include "AsciiText.h"
#include "ResolveURL.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The part before "?" and "#".
std::string_view PathPart(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Whether url lies inside the site whose URL is base (the same scheme, host and port, letter
// case aside, and below base's folder); rest: what follows that folder.
bool InsideSite(std::string_view url, std::string_view base, std::string& rest) {
    const size_t scheme = base.find("://");
    if (scheme == std::string_view::npos) return false;
    const size_t path = std::min(base.size(), base.find('/', scheme + 3));
    const std::string_view origin = base.substr(0, path);
    const std::string_view folder = base.substr(0, base.rfind('/') + 1);
    if (folder.size() < origin.size() || url.size() < folder.size()) return false;
    if (!EqualsNoCase(url.substr(0, origin.size()), origin)) return false;
    if (url.substr(origin.size(), folder.size() - origin.size()) != folder.substr(origin.size())) return false;
    rest = std::string(url.substr(folder.size()));
    return true;
}

// An absolute path with "." and ".." segments and doubled slashes taken out, a trailing slash
// kept; ".." never climbs above "/".
std::string NormalPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        const size_t end = std::min(path.size(), path.find('/', i));
        const std::string_view part = path.substr(i, end - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    const bool folder = !path.empty() && (path.back() == '/' || path.ends_with("/.") || path.ends_with("/..") ||
                                          path == "." || path == "..");
    if (out.empty() || folder) out += '/';
    return out;
}

// The file an href names, read against the folder of the file it stands in.
std::string FileOfHref(std::string_view href, const std::string& sourceFile) {
    const std::string path = PercentDecoded(PathPart(href));
    if (path.empty()) return sourceFile;
    return NormalPath(sourceFile.substr(0, sourceFile.rfind('/') + 1) + path);
}

}  // namespace

std::string FileURL(const std::string& absolutePath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("/-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
        if (plain) {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string PathOfFileURL(std::string_view url) {
    std::string_view rest = url.substr(url.find("://") == std::string_view::npos ? 0 : url.find("://") + 3);
    rest = rest.substr(std::min(rest.size(), rest.find('/')));  // the host part ("" or "localhost")
    return PercentDecoded(PathPart(rest));
}

TSiteLink ResolveSiteLink(std::string_view href, const std::string& sourceFile, const TLocalSite& site) {
    TSiteLink link;
    // The fragment as written; a resolved URL keeps it too.
    if (const size_t hash = href.find('#'); hash != std::string_view::npos) {
        link.HasFragment = true;
        link.Fragment = std::string(href.substr(hash + 1));
    }
    const bool siteMapped = !site.RootDir.empty() && !site.BaseURL.empty();
    const std::string siteURL = site.BaseURL.empty() ? std::string() : ResolveURL("", WithSlash(site.BaseURL));
    const auto local = [&](const std::string& shown, const std::string& file) {
        link.Kind = TSiteLink::TKind::LocalFile;
        link.URL = shown;
        link.File = file;
        return link;
    };
    const auto fromSiteURL = [&](const std::string& url) {
        std::string rest;
        if (siteMapped && InsideSite(url, siteURL, rest))
            return local(url, WithSlash(site.RootDir) + PercentDecoded(PathPart(rest)));
        link.Kind = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ? TSiteLink::TKind::Remote
                                                                                             : TSiteLink::TKind::Other;
        link.URL = url;
        return link;
    };

    if (HasURLScheme(href)) {
        const std::string url = ResolveURL("", href);
        if (StartsWithNoCase(url, "file:")) return local(url, PathOfFileURL(url));
        return fromSiteURL(url.empty() ? std::string(href) : url);
    }
    const bool rootRelative = !href.empty() && (href[0] == '/' || href[0] == '\\') && !(href.size() > 1 && (href[1] == '/' || href[1] == '\\'));
    // The URL the source stands for: under a mapped site its place in the site; a file of its
    // own its file: URL; with a base URL alone (or standard input) that URL.
    std::string base;
    if (!sourceFile.empty() && siteMapped) {
        const std::string root = WithSlash(site.RootDir);
        if (sourceFile.rfind(root, 0) == 0) base = ResolveURL(siteURL, FileURL(sourceFile.substr(root.size())).substr(7));
    }
    if (base.empty() && !site.BaseURL.empty()) base = site.BaseURL;
    if (rootRelative && base.empty()) {
        if (site.RootDir.empty()) {
            link.Kind = TSiteLink::TKind::RootRelative;
            link.URL = std::string(href);
            return link;
        }
        const std::string file = NormalPath(WithSlash(site.RootDir) + PercentDecoded(PathPart(href)));
        return local(FileURL(file) + std::string(href.substr(PathPart(href).size())), file);
    }
    if (base.empty() && !sourceFile.empty()) {
        const std::string file = FileOfHref(href, sourceFile);
        return local(FileURL(file) + std::string(href.substr(PathPart(href).size())), file);
    }
    if (base.empty()) {
        link.Kind = TSiteLink::TKind::Relative;
        link.URL = std::string(href);
        return link;
    }
    const std::string url = ResolveURL(base, href);
    if (url.empty()) {
        link.Kind = TSiteLink::TKind::Relative;
        link.URL = std::string(href);
        return link;
    }
    if (StartsWithNoCase(url, "file:")) return local(url, PathOfFileURL(url));
    return fromSiteURL(url);
}

TLocalFileState CheckLocalFile(const std::string& path) {
    struct stat st {};
    std::string file = path;
    if (stat(file.c_str(), &st) != 0) return errno == EACCES ? TLocalFileState::Unreadable : TLocalFileState::Missing;
    if (S_ISDIR(st.st_mode)) {
        file = WithSlash(file) + "index.html";
        if (stat(file.c_str(), &st) != 0) return errno == EACCES ? TLocalFileState::Unreadable : TLocalFileState::Missing;
    }
    // Only a regular file is what a server gives; a device, a FIFO or a socket that a link
    // names is never opened (opening a device can act on it, and the link may be anyone's).
    if (!S_ISREG(st.st_mode)) return TLocalFileState::Unreadable;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? TLocalFileState::Missing : TLocalFileState::Unreadable;
    char byte;
    const bool readable = read(fd, &byte, 1) >= 0;
    close(fd);
    return readable ? TLocalFileState::Readable : TLocalFileState::Unreadable;
}

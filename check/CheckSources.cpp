#include "CheckSources.h"

#include "AsciiText.h"
#include "BookmarkRows.h"
#include "BrowserBookmarks.h"
#include "CheckOptions.h"
#include "FetchSource.h"
#include "PreviousResults.h"
#include "ReplaceFile.h"
#include "Sitemap.h"
#include "URLRows.h"

#include <QLocale>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <filesystem>
#include <system_error>

#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>

namespace {

std::string ReadBytes(const std::string& fileName) {
    std::string text;
    if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Standard input is read once, whole, and handed to the reader of its type (a page unless
// --source-type says otherwise).
const std::string& StandardInputText() {
    static const std::string text = [] {
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes.append(buffer, n);
        if (std::ferror(stdin)) throw EInOutError(errno);
        return bytes;
    }();
    return text;
}

TSkippedLinks ReadStandardInput(TURLRows& rows, const TReadOptions& read, const TReaderEvents& events) {
    const std::string& text = StandardInputText();
    QTemporaryDir dir;
    if (!dir.isValid()) throw EInOutError(EIO, dir.errorString().toStdString());
    const std::string page = dir.path().toStdString() + "/standard-input.html";
    ReplaceFileWith(page, text, 0600);
    return FindURLs(page, rows, read, events);
}

// A file name ending in ".txt", in any case.
bool IsTextFileName(const std::string& name) {
    const size_t dot = name.find_last_of("./");
    return dot != std::string::npos && name[dot] == '.' && AsciiUpperCased(name.substr(dot)) == ".TXT";
}

std::vector<QRegularExpression> Patterns(const std::vector<std::string>& texts, const char* option) {
    std::vector<QRegularExpression> patterns;
    for (const std::string& text : texts) {
        QRegularExpression re(QString::fromStdString(text));
        if (!re.isValid())
            throw EUsage(std::string(option) + ": '" + text + "' is no regular expression (" +
                         re.errorString().toStdString() + ")");
        re.optimize();
        patterns.push_back(std::move(re));
    }
    return patterns;
}

// The events of a reading for the run: no window to report to, a format fault kept for the
// line on standard error, a signal that stops the reading.
TReaderEvents EventsOf(const TSourceReading& how, std::vector<QString>& readerErrors,
                       std::unique_ptr<TBookmarkNode>& tree) {
    TReaderEvents events;
    events.Stopped = how.Stopped;
    events.ErrorBox = [&readerErrors](const QString& text) { readerErrors.push_back(text); };
    if (how.KeepTrees) events.BookmarkTree = [&tree](std::unique_ptr<TBookmarkNode> t) { tree = std::move(t); };
    return events;
}

// How the run reads a source: its https and browser switches, against the base URL given.
TReadOptions ReadOptionsOf(const TSourceReading& how) {
    TReadOptions read;
    read.HttpsLinks = how.Settings->HttpsLinks;
    read.BrowserHTML = how.Settings->BrowserHTML;
    read.BaseURL = how.BaseURL;
    read.RootNames = how.RootNames;
    return read;
}

// A file's links as a local site's: each read against the file's own place.
void ReadAsLocalSite(const std::string& file, const TSourceReading& how, TReadOptions& read) {
    read.LocalSite = true;
    read.Site = LocalSiteOf(how);
    read.SourceFile = std::filesystem::absolute(file).lexically_normal().string();
    // The page readers read against the file's place; a Markdown document or a text file keeps
    // the base URL its links are read against.
}

bool IsPageName(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    return EqualsNoCase(ext, ".html") || EqualsNoCase(ext, ".htm");
}

// Every page below a folder, sorted; links to folders are not followed (a loop would never end).
std::vector<std::string> PagesBelow(const std::string& folder) {
    std::vector<std::string> pages;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && IsPageName(it->path())) pages.push_back(it->path().string());
    }
    if (error) throw EInOutError(error.value(), folder + ": " + error.message());
    if (pages.empty()) throw EInOutError(ENOENT, folder + ": no .html or .htm file below it");
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Whether the path's segments match the pattern's from pi and si on: "**" any number of whole
// segments, each other segment as fnmatch matches a file name.
bool SegmentsMatch(const std::vector<std::string>& pattern, size_t pi, const std::vector<std::string>& path, size_t si) {
    if (pi == pattern.size()) return si == path.size();
    if (pattern[pi] == "**")
        return SegmentsMatch(pattern, pi + 1, path, si) || (si < path.size() && SegmentsMatch(pattern, pi, path, si + 1));
    return si < path.size() && ::fnmatch(pattern[pi].c_str(), path[si].c_str(), FNM_PERIOD) == 0 &&
           SegmentsMatch(pattern, pi + 1, path, si + 1);
}

std::vector<std::string> Segments(std::string_view path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.size(), path.find('/', at));
        if (slash > at) parts.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// A glob with "**": the files below the folder before its first wildcard whose path matches.
std::vector<std::string> RecursiveGlob(const std::string& glob) {
    const size_t wild = glob.find_first_of("*?[");
    const size_t slash = glob.rfind('/', wild);
    const std::string folder = slash == std::string::npos ? "." : glob.substr(0, slash + 1);
    const std::string rest = slash == std::string::npos ? glob : glob.substr(slash + 1);
    const std::vector<std::string> pattern = Segments(rest);
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string relative = it->path().lexically_relative(folder).string();
        if (SegmentsMatch(pattern, 0, Segments(relative), 0))
            files.push_back(slash == std::string::npos ? relative : it->path().string());
    }
    if (error) throw EInOutError(error.value(), glob + ": " + error.message());
    if (files.empty()) throw EInOutError(ENOENT, glob + ": no file matches");
    std::sort(files.begin(), files.end());
    return files;
}

// The one end of every reading cut short: the reader's first format fault, or a signal. The
// window still offers the rows read before a fault; a script would take the shorter list for
// the whole one (and replace the complete file of an earlier run).
void EndReading(const std::string& name, const TSourceReading& how, const std::vector<QString>& readerErrors) {
    if (!readerErrors.empty()) throw ESourceError(name + ": " + readerErrors.front().simplified().toStdString(), false);
    if (how.Stopped && how.Stopped()) throw ESourceError(name + ": interrupted while reading; nothing written", true);
}

std::string SourceBytes(const std::string& source, const TSourceReading& how) {
    if (SourceKindOf(source) == TSourceKind::URL) return FetchSource(source, *how.Settings, how.Stopped).Bytes;
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) throw EInOutError(errno);
    if (!S_ISREG(st.st_mode)) throw EInOutError(EINVAL, "not a regular file");
    if (st.st_size > MaxSourceBytes) throw EInOutError(EFBIG, "larger than 64 MiB");
    return ReadBytes(source);
}

// A sitemap: a row for each page it lists (and for each page of the sitemaps an index lists,
// one level down), each a start page. Links of other schemes are counted as skipped.
void ReadSitemapSource(const std::string& source, const TSourceReading& how, TURLRows& rows,
                       TSkippedLinks& skipped, std::vector<const TURLstat*>& startPages) {
    const TSitemap top = ReadSitemap(SourceBytes(source, how));
    std::vector<std::string> pages;
    if (!top.Index) {
        pages = top.Locations;
    } else {
        if (top.Locations.size() > MaxSitemaps)
            throw ESitemap("the sitemap index lists more than " + std::to_string(MaxSitemaps) + " sitemaps");
        for (const std::string& location : top.Locations) {
            if (how.Stopped && how.Stopped()) return;
            if (!IsURLSource(location)) throw ESitemap("the sitemap index lists " + location + ", no http(s) URL");
            const TSitemap map = ReadSitemap(FetchSource(location, *how.Settings, how.Stopped).Bytes);
            if (map.Index) throw ESitemap(location + ": a sitemap index inside a sitemap index");
            pages.insert(pages.end(), map.Locations.begin(), map.Locations.end());
        }
    }
    for (std::string& page : pages) {
        if (!IsCheckedLink(page, how.Settings->HttpsLinks)) {
            CountSkippedLink(page, how.Settings->HttpsLinks, skipped);
            continue;
        }
        TURLstat* row = rows.Add();
        row->URL = std::move(page);
        startPages.push_back(row);
    }
}

// Reads one source by its kind; returns its text when asked to keep it.
// A file source by its name: a list of URLs, a page, an item list, a Markdown document, a
// profile; a local site's page against its own place.
void ReadFileSource(const std::string& source, const TSourceReading& how, TURLRows& rows, TSkippedLinks& skipped,
                    const TReaderEvents& events) {
    TReadOptions read = ReadOptionsOf(how);
    // A ".txt" given to the checker is a list of URLs in text; the window reads it as a page.
    read.Type = how.Type != TSourceType::ByName ? how.Type
                : IsTextFileName(source)        ? TSourceType::Text
                                                : TSourceType::ByName;
    if (ReadsAsLocalSite(how)) ReadAsLocalSite(source, how, read);
    skipped += FindURLs(source, rows, read, events);
}

std::string ReadSource(const std::string& source, const TSourceReading& how, TURLRows& rows, TSkippedLinks& skipped,
                       std::vector<QString>& readerErrors, std::vector<const TURLstat*>& startPages,
                       std::unique_ptr<TBookmarkNode>& tree) {
    const TReaderEvents events = EventsOf(how, readerErrors, tree);
    TReadOptions read = ReadOptionsOf(how);
    if (IsSitemapSource(source)) {
        ReadSitemapSource(source, how, rows, skipped, startPages);
        return {};
    }
    switch (SourceKindOf(source)) {
    case TSourceKind::StandardInput:
        read.Type = how.Type == TSourceType::ByName ? TSourceType::HTML : how.Type;
        skipped += ReadStandardInput(rows, read, events);
        return how.KeepTexts ? StandardInputText() : std::string();
    case TSourceKind::URL: {
        if (how.Recursive) {
            TURLstat* row = rows.Add();
            row->URL = source;
            startPages.push_back(row);
            return {};
        }
        TFetchedSource page = FetchSource(source, *how.Settings, how.Stopped);
        // Its links are read against the page's own URL, after redirects.
        read.BaseURL = page.FinalURL;
        read.Charset = page.Charset;
        std::string text = how.KeepTexts ? page.Bytes : std::string();
        skipped += FindURLsInText(std::move(page.Bytes), page.FinalURL, rows, read, events);
        return text;
    }
    case TSourceKind::File:
        ReadFileSource(source, how, rows, skipped, events);
        // A browser's database has no lines to point at.
        return how.KeepTexts && ProfileKindOf(source) == TProfileKind::None ? ReadBytes(source) : std::string();
    }
    return {};
}

// The files of a site are many and each is read alone: their readings run side by side, each
// into rows of its own, and ReadSources takes their rows in the sources' order, so the rows,
// counts and the first failure are those of reading them one after another.
struct TFileReading {
    TURLRows Rows;
    TSkippedLinks Skipped;
    std::vector<QString> Errors;
    std::unique_ptr<TBookmarkNode> Tree;
    std::exception_ptr Failure;
};

bool ReadsAside(const std::string& source) {
    return SourceKindOf(source) == TSourceKind::File && !IsSitemapSource(source) &&
           ProfileKindOf(source) == TProfileKind::None;
}

std::vector<std::unique_ptr<TFileReading>> ReadFilesAside(const std::vector<std::string>& sources, const TSourceReading& how) {
    std::vector<std::unique_ptr<TFileReading>> readings(sources.size());
    std::vector<size_t> files;
    for (size_t i = 0; i < sources.size(); ++i)
        if (ReadsAside(sources[i])) files.push_back(i);
    // A few files read faster than threads start.
    constexpr size_t FewFiles = 8;
    if (files.size() < FewFiles) return readings;
    for (const size_t i : files) readings[i] = std::make_unique<TFileReading>();
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < files.size();) {
            TFileReading& reading = *readings[files[k]];
            if (how.Stopped && how.Stopped()) return;
            try {
                const TReaderEvents events = EventsOf(how, reading.Errors, reading.Tree);
                ReadFileSource(sources[files[k]], how, reading.Rows, reading.Skipped, events);
            } catch (...) {
                reading.Failure = std::current_exception();
            }
        }
    };
    const size_t threads = std::min<size_t>({files.size(), std::max(1u, std::thread::hardware_concurrency()), 16});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return readings;
}

}  // namespace

TSourceKind SourceKindOf(const std::string& source) {
    if (source == "-") return TSourceKind::StandardInput;
    return IsURLSource(source) ? TSourceKind::URL : TSourceKind::File;
}

bool IsSitemapSource(const std::string& source) {
    if (source == "-") return false;
    std::string_view name = source;
    if (IsURLSource(source)) name = name.substr(0, name.find_first_of("?#"));
    auto endsWith = [&name](std::string_view end) {
        return name.size() >= end.size() && EqualsNoCase(name.substr(name.size() - end.size()), end);
    };
    return endsWith(".xml") || endsWith(".xml.gz");
}

std::string SourceName(const std::string& source) { return source == "-" ? "standard input" : source; }

std::vector<std::string> ExpandSources(const std::vector<std::string>& args) {
    std::vector<std::string> sources;
    for (const std::string& a : args) {
        struct stat st {};
        const bool file = SourceKindOf(a) == TSourceKind::File;
        const bool there = file && ::stat(a.c_str(), &st) == 0;
        // A browser's profile folder is a source of its own; any other folder stands for its pages.
        if (there && S_ISDIR(st.st_mode) && ProfileKindOf(a) == TProfileKind::None) {
            for (std::string& page : PagesBelow(a)) sources.push_back(std::move(page));
            continue;
        }
        if (!file || a.find_first_of("*?[") == std::string::npos || there) {
            sources.push_back(a);
            continue;
        }
        if (a.find("**") != std::string::npos) {
            for (std::string& match : RecursiveGlob(a)) sources.push_back(std::move(match));
            continue;
        }
        glob_t g{};
        const int rc = ::glob(a.c_str(), 0, nullptr, &g);
        if (rc == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) sources.push_back(g.gl_pathv[i]);
        ::globfree(&g);
        if (rc == GLOB_NOMATCH) throw EInOutError(ENOENT, a + ": no file matches");
        if (rc != 0) throw EInOutError(EIO, a + ": " + std::strerror(errno));
    }
    return sources;
}

bool TLinkFilter::Wanted(const QString& url) const {
    bool included = Includes.empty();
    for (const QRegularExpression& re : Includes)
        if (re.match(url).hasMatch()) {
            included = true;
            break;
        }
    if (!included) return false;
    for (const QRegularExpression& re : Excludes)
        if (re.match(url).hasMatch()) return false;
    return true;
}

TLinkFilter LinkFilterOf(const std::vector<std::string>& excludes, const std::vector<std::string>& includes) {
    return {Patterns(excludes, "--exclude"), Patterns(includes, "--include")};
}

std::vector<QRegularExpression> ScopePatternsOf(const std::vector<std::string>& texts) {
    return Patterns(texts, "--scope");
}

TReadSources ReadSources(const std::vector<std::string>& sources, const TSourceReading& how, TURLRows& rows) {
    TReadSources read;
    std::vector<std::unique_ptr<TFileReading>> aside = ReadFilesAside(sources, how);
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::string& source = sources[k];
        const std::string name = SourceName(source);
        const int first = rows.Count();
        std::vector<QString> readerErrors;
        std::string text;
        std::unique_ptr<TBookmarkNode> tree;
        try {
            if (TFileReading* done = aside[k].get()) {
                if (done->Failure) std::rethrow_exception(done->Failure);
                rows.TakeRowsOf(done->Rows);
                read.Skipped += done->Skipped;
                readerErrors = std::move(done->Errors);
                tree = std::move(done->Tree);
                aside[k].reset();
                if (how.KeepTexts) text = ReadBytes(source);
            } else {
                text = ReadSource(source, how, rows, read.Skipped, readerErrors, read.StartPages, tree);
            }
        } catch (const std::exception& e) {
            EndReading(name, how, {});
            throw ESourceError(name + ": " + e.what(), false);
        }
        EndReading(name, how, readerErrors);
        if (!how.Filter.Empty()) {
            const int before = rows.Count();
            // A URL source that is a page of the crawl is what was asked for, whatever the filter.
            const bool startRow = how.Recursive && SourceKindOf(source) == TSourceKind::URL && !IsSitemapSource(source);
            std::unordered_set<const TURLstat*> dropped;
            rows.RemoveIf([&](const TURLstat& r) {
                const bool drop = r.Index() >= first && !startRow &&
                                  !how.Filter.Wanted(QString::fromUtf8(r.URL.data(), static_cast<qsizetype>(r.URL.size())));
                if (drop) dropped.insert(&r);
                return drop;
            });
            std::erase_if(read.StartPages, [&](const TURLstat* r) { return dropped.count(r) != 0; });
            read.Excluded += before - rows.Count();
        }
        const int index = rows.AddSource(name);
        for (int i = first; i < rows.Count(); ++i) rows.Item(i)->Source = index;
        read.Sources.push_back({first, name, std::move(tree)});
        if (how.KeepTexts) read.Texts.push_back(std::move(text));
    }
    GiveReadingMemoryBack();
    return read;
}

bool ReadsAsLocalSite(const TSourceReading& how) {
    if (!how.RootDir.empty()) return true;
    return how.LocalSites && how.BaseURL.empty();
}

TLocalSite LocalSiteOf(const TSourceReading& how) {
    TLocalSite site;
    site.RootDir = how.RootDir;
    if (!how.RootDir.empty()) site.BaseURL = how.BaseURL;
    return site;
}

bool ReadPrevious(const std::string& fileName, const TSourceReading& how, TURLRows& rows) {
    TPreviousResults previous;
    try {
        TReaderEvents events;
        events.Stopped = how.Stopped;
        // Every row of the earlier file can match one of the list.
        TReadOptions read;
        read.HttpsLinks = true;
        read.BrowserHTML = how.Settings->BrowserHTML;
        ReadPreviousResults(fileName, read, events, previous);
    } catch (const std::exception& e) {
        throw ESourceError(fileName + ": " + e.what(), false);
    }
    EndReading(fileName, how, {});
    if (previous.Found) TakePreviousValues(rows, previous.Rows);
    return previous.Found;
}

std::unique_ptr<TBookmarkNode> RunBookmarkTree(TReadSources& read, const std::vector<TSourcedRow>& rows,
                                               const TBookmarkRootNames& names) {
    std::vector<TRowSource>& sources = read.Sources;
    if (sources.size() == 1) return std::move(sources.front().Tree);
    auto tree = TBookmarkNode::NewFolder({});
    auto menu = TBookmarkNode::NewFolder(names.Menu, TBookmarkNode::TRoot::Menu);
    for (size_t k = 0; k < sources.size(); ++k) {
        auto folder = TBookmarkNode::NewFolder(sources[k].Name);
        if (sources[k].Tree) {
            // A browser takes a marked toolbar inside another folder for its own toolbar.
            for (auto& root : sources[k].Tree->Children) {
                root->Root = TBookmarkNode::TRoot::None;
                folder->Children.push_back(std::move(root));
            }
            sources[k].Tree.reset();
        } else {
            for (const TSourcedRow& row : rows)
                if (row.Source == sources[k].Name) folder->Children.push_back(BookmarkLinkOf(*row.Record));
        }
        menu->Children.push_back(std::move(folder));
    }
    tree->Children.push_back(std::move(menu));
    return tree;
}

namespace {
bool JapaneseLocale() { return QLocale::system().language() == QLocale::Japanese; }
}  // namespace

TBookmarkRootNames CheckRootNames() { return JapaneseLocale() ? TBookmarkRootNames{} : EnglishBookmarkRootNames(); }

std::string CheckBrokenFolderTitle() { return JapaneseLocale() ? "リンク切れ" : "Broken links"; }

std::vector<TSourcedRow> SourcedRows(const TURLRows& rows, const TReadSources& read) {
    const std::vector<TRowSource>& sources = read.Sources;
    std::vector<TSourcedRow> out(static_cast<size_t>(rows.Count()));
    for (size_t k = 0; k < sources.size(); ++k) {
        const int first = sources[k].First;
        const int end = k + 1 < sources.size() ? sources[k + 1].First : rows.Count();
        std::vector<std::string_view> urls;
        bool linesKnown = true;
        for (int i = first; i < end; ++i) {
            // A reader that knows each link's line (Markdown, plain text) gave it to the row.
            out[static_cast<size_t>(i)] = {rows.Item(i), sources[k].Name, rows.Item(i)->Line};
            urls.push_back(rows.Item(i)->URL);
            linesKnown = linesKnown && rows.Item(i)->Line > 0;
        }
        if (k < read.Texts.size() && !linesKnown) {
            const std::vector<int> lines = LinesOfURLs(read.Texts[k], urls);
            for (int i = first; i < end; ++i)
                if (out[static_cast<size_t>(i)].Line == 0) out[static_cast<size_t>(i)].Line = lines[static_cast<size_t>(i - first)];
        }
    }
    return out;
}

std::string SkippedText(const TSkippedLinks& skipped, int excluded, bool baseURLGiven) {
    std::vector<std::string> parts;
    auto links = [](int n) { return std::to_string(n) + (n == 1 ? " link" : " links"); };
    if (skipped.Relative > 0) {
        const int n = skipped.Relative;
        parts.push_back(std::to_string(n) + (n == 1 ? " relative link" : " relative links") + " skipped" +
                        (baseURLGiven ? "" : ": no base URL (use --base-url)"));
    }
    if (skipped.RootRelative > 0) {
        const int n = skipped.RootRelative;
        parts.push_back(std::to_string(n) + (n == 1 ? " root-relative link" : " root-relative links") +
                        " skipped: use --root-dir");
    }
    if (skipped.Https > 0) {
        const int n = skipped.Https;
        parts.push_back(std::to_string(n) + (n == 1 ? " https link" : " https links") + " skipped: use --https");
    }
    int other = 0;
    std::string schemes;
    for (const auto& [scheme, count] : skipped.Schemes) {
        other += count;
        schemes += (schemes.empty() ? "" : ", ") + scheme + " " + std::to_string(count);
    }
    if (other > 0) parts.push_back(links(other) + " of other schemes skipped (" + schemes + ")");
    if (excluded > 0) parts.push_back(links(excluded) + " skipped by --exclude/--include");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string NothingToCheckLine(const std::string& skippedText, bool httpsLinks) {
    const std::string line = "nothing to check: ";
    if (!skippedText.empty()) return line + skippedText;
    return line + (httpsLinks ? "no http:// or https:// link found" : "no http:// link found (https links are checked only with --https)");
}


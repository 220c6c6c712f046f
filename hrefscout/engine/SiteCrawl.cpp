#include "SiteCrawl.h"

#include "AsciiText.h"
#include "CheckRun.h"
#include "URLRows.h"

#include <unordered_set>

namespace {

// Where the authority of an http(s) URL ends: the path, query or fragment begins there.
size_t AuthorityEnd(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string_view::npos;
    const size_t end = url.find_first_of("/?#", scheme + 3);
    return end == std::string_view::npos ? url.size() : end;
}

bool IsWebURL(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

}  // namespace

std::string OriginOf(std::string_view url) {
    if (!IsWebURL(url)) return {};
    const size_t scheme = url.find("://");
    return AsciiLowerCased(url.substr(0, scheme)) + "://" + HostKeyOf(url);
}

std::string PathAndQueryOf(std::string_view url) {
    const size_t at = AuthorityEnd(url);
    if (at == std::string_view::npos || at >= url.size()) return "/";
    std::string_view rest = url.substr(at);
    rest = rest.substr(0, rest.find('#'));
    if (rest.empty()) return "/";
    return rest[0] == '/' ? std::string(rest) : "/" + std::string(rest);
}

TSiteCrawl::TSiteCrawl(TURLRows& rows, const TCrawlBounds& bounds) : FRows(rows), FBounds(bounds) {}

void TSiteCrawl::AddScopeOf(const std::string& startURL) {
    TScope scope{OriginOf(startURL), PathAndQueryOf(startURL)};
    if (scope.Origin.empty()) return;
    // The folder: up to the last '/' of the path, the query aside.
    scope.Path.erase(scope.Path.find('?') == std::string::npos ? scope.Path.size() : scope.Path.find('?'));
    scope.Path.erase(scope.Path.rfind('/') + 1);
    for (const TScope& s : FScopes)
        if (s.Origin == scope.Origin && s.Path == scope.Path) return;
    FScopes.push_back(std::move(scope));
}

void TSiteCrawl::AddScopePattern(QRegularExpression pattern) { FPatterns.push_back(std::move(pattern)); }

bool TSiteCrawl::InScope(std::string_view url) const {
    if (!IsWebURL(url)) return false;
    const std::string origin = OriginOf(url);
    const std::string path = PathAndQueryOf(url);
    for (const TScope& s : FScopes)
        if (s.Origin == origin && path.compare(0, s.Path.size(), s.Path) == 0) return true;
    if (FPatterns.empty()) return false;
    const QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    for (const QRegularExpression& re : FPatterns)
        if (re.match(text).hasMatch()) return true;
    return false;
}

void TSiteCrawl::SetRobots(const std::string& origin, TRobotsTxt robots) { FRobots[origin] = std::move(robots); }

const TRobotsTxt* TSiteCrawl::RobotsOf(const std::string& origin) const {
    const auto found = FRobots.find(origin);
    return found == FRobots.end() ? nullptr : &found->second;
}

std::string TSiteCrawl::KeyOf(std::string_view url) const {
    // Requests drop the fragment (and without KeepQuery the query): URLs that differ only there
    // are one request. The scheme and host are compared without letter case.
    const std::string whole(url);
    std::string key = FBounds.KeepQuery ? StripFragment(whole) : StripURL(whole);
    const size_t end = AuthorityEnd(key);
    if (end != std::string::npos)
        for (size_t i = 0; i < end; ++i)
            if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
    return key;
}

// The row a link's URL goes to: the one of the URL as requested; with fragments checked, a link
// to a fragment gets a row of the page with that fragment, a new one (next) when it is new.
TSiteCrawl::TRowOfLink TSiteCrawl::RowOfLink(const std::string& url, int next) {
    const std::string key = KeyOf(url);
    const size_t hash = url.find('#');
    if (!FBounds.Fragments || hash == std::string::npos) {
        const auto [found, isNew] = FIndexOfKey.try_emplace(key, next);
        return {found->second, isNew, false};
    }
    const std::string whole = key + url.substr(hash);
    if (const auto found = FIndexOfKey.find(whole); found != FIndexOfKey.end()) return {found->second, false, false};
    const bool pageKnown = !FIndexOfKey.try_emplace(key, next).second;
    FIndexOfKey.emplace(whole, next);
    return {next, true, pageKnown};
}

void TSiteCrawl::AddPlace(TRowCrawl& row, int32_t place, int32_t line) {
    ++row.PlacesSeen;
    if (row.Places.size() < MaxPlaces) row.Places.emplace_back(place, line);
}

std::string_view TSiteCrawl::PlaceName(int32_t place) const {
    if (place >= 0) return FRows.Item(place)->URL;
    const size_t source = static_cast<size_t>(-1 - place);
    return source < FRows.Sources().size() ? std::string_view(FRows.Sources()[source]) : std::string_view();
}

void TSiteCrawl::TakeSourceRows(const std::vector<TSourcedRow>& sourced, const std::vector<bool>& startPages) {
    std::unordered_map<std::string, int32_t> sourceIndex;
    std::unordered_set<const TURLstat*> repeats;
    FCrawl.clear();
    FIndexOfKey.clear();
    for (size_t i = 0; i < sourced.size(); ++i) {
        const TSourcedRow& row = sourced[i];
        const auto [name, added] = sourceIndex.try_emplace(std::string(row.Source), 0);
        if (added) name->second = FRows.AddSource(name->first);
        const bool start = i < startPages.size() && startPages[i];
        const TRowOfLink found = RowOfLink(row.Record->URL, static_cast<int>(FCrawl.size()));
        if (found.New) {
            FCrawl.emplace_back();
            FCrawl.back().Depth = start ? 0 : 1;
            if (found.Variant)
                FCrawl.back().Page = 0;
            else if (InScope(row.Record->URL))
                ++FPagesQueued;
        } else {
            repeats.insert(row.Record);
        }
        TRowCrawl& crawl = FCrawl[static_cast<size_t>(found.Index)];
        if (start) crawl.Depth = 0;
        // A start page stands for itself: its source line names it.
        AddPlace(crawl, -1 - name->second, row.Line);
    }
    if (!repeats.empty()) FRows.RemoveIf([&](const TURLstat& r) { return repeats.count(&r) != 0; });
}

TCheckRun::TPageRead TSiteCrawl::ReadsPage(int index) {
    using R = TCheckRun::TPageRead;
    if (index < 0 || static_cast<size_t>(index) >= FCrawl.size()) return R::No;
    TRowCrawl& row = FCrawl[static_cast<size_t>(index)];
    if (row.Page >= 0) return row.Page == 1 ? R::Yes : R::No;
    const std::string& url = FRows.Item(index)->URL;
    if (!InScope(url)) {
        row.Page = 0;
        return R::No;
    }
    const std::string origin = OriginOf(url);
    const TRobotsTxt* robots = RobotsOf(origin);
    const bool deep = FBounds.MaxDepth >= 0 && row.Depth > FBounds.MaxDepth;
    if (!robots && FetchRobots && !deep) {
        if (FRobotsAsked.insert(origin).second) FetchRobots(origin);
        return R::NotYet;
    }
    row.Page = 0;
    --FPagesQueued;
    if (deep) return R::No;
    if (robots && !robots->Allowed(PathAndQueryOf(url))) {
        ++FPagesDisallowed;
        return R::No;
    }
    if (FPagesRead >= FBounds.MaxPages) {
        ++FPagesOverLimit;
        return R::No;
    }
    ++FPagesRead;
    row.Page = 1;
    return R::Yes;
}

TSiteCrawl::TPageLinks TSiteCrawl::LinksOfPage(std::string_view body, const std::string& finalURL,
                                               const std::string& charsetLabel, bool httpsLinks) {
    TPageLinks page;
    page.Skipped = ReadBrowserHTML(
                       body, finalURL, httpsLinks, [&page](TBrowserLink&& link) { page.Links.push_back(std::move(link)); },
                       charsetLabel)
                       .Skipped;
    return page;
}

std::vector<int> TSiteCrawl::PageRead(int index, TPageLinks&& page, const std::string& finalURL) {
    std::vector<int> added;
    if (index < 0 || static_cast<size_t>(index) >= FCrawl.size()) return added;
    // A page redirected out of the scope is another site's: checked, never followed.
    if (!InScope(finalURL)) return added;
    const int depth = FCrawl[static_cast<size_t>(index)].Depth;
    FSkipped += page.Skipped;
    for (TBrowserLink& link : page.Links) {
        // The reader knows the line of each link's element, relative links too.
        const int line = link.Line;
        if (Wanted && !Wanted(link.URL)) {
            ++FExcluded;
            continue;
        }
        const TRowOfLink found = RowOfLink(link.URL, FRows.Count());
        if (found.New) {
            TURLstat* row = FRows.Add();
            row->URL = std::move(link.URL);
            row->Title = std::move(link.Title);
            row->Line = line;
            FCrawl.emplace_back();
            FCrawl.back().Depth = depth + 1;
            if (found.Variant)
                FCrawl.back().Page = 0;
            else if (InScope(row->URL))
                ++FPagesQueued;
            added.push_back(found.Index);
        }
        AddPlace(FCrawl[static_cast<size_t>(found.Index)], index, line);
    }
    return added;
}

std::vector<TSourcedRow> TSiteCrawl::SourcedRows() const {
    std::vector<TSourcedRow> out(static_cast<size_t>(FRows.Count()));
    for (size_t i = 0; i < out.size(); ++i) {
        TSourcedRow& row = out[i];
        row.Record = FRows.Item(static_cast<int>(i));
        if (i >= FCrawl.size()) continue;
        const TRowCrawl& crawl = FCrawl[i];
        for (const auto& [place, line] : crawl.Places) row.Places.push_back({PlaceName(place), line});
        if (!row.Places.empty()) {
            row.Source = row.Places.front().Source;
            row.Line = row.Places.front().Line;
        }
    }
    return out;
}

#include "BookmarkRows.h"

#include "CharacterReferences.h"
#include "URLRows.h"
#include "UURLstat.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The URL as a bookmark file's attribute holds it, its character references decoded: what the
// tree's reader made of it.
std::string DecodedURL(const std::string& url) {
    if (url.find('&') == std::string::npos) return url;
    return DecodeCharacterReferences(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))).toStdString();
}

std::string TitleText(const TURLstat& record) {
    if (record.TitleKind == TTitleKind::Text) return record.Title;
    return DecodeCharacterReferences(QString::fromUtf8(record.Title.data(), static_cast<qsizetype>(record.Title.size())))
        .toStdString();
}

}  // namespace

TSkippedLinks AddBookmarkRows(const TBookmarkNode& tree, TURLRows& rows, bool httpsLinks) {
    TSkippedLinks skipped;
    ForEachBookmark(tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        if (!IsCheckedLink(link.URL, httpsLinks)) {
            CountSkippedLink(link.URL, httpsLinks, skipped);
            return;
        }
        TURLstat* record = rows.Add();
        record->TitleKind = TTitleKind::Text;
        record->SetTitle(link.Title);
        record->SetURL(link.URL);
        record->Folder = FolderPathText(folders);
        record->Added = link.Added;
    });
    return skipped;
}

void SetBookmarkFolders(const TBookmarkNode& tree, TURLRows& rows, int firstRow) {
    struct TLink {
        std::string URL, Folder;
        int64_t Added;
    };
    std::vector<TLink> links;
    ForEachBookmark(tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
        links.push_back({link.URL, FolderPathText(folders), link.Added});
    });
    size_t next = 0;
    for (int i = firstRow; i < rows.Count(); ++i) {
        TURLstat* record = rows.Item(i);
        const std::string url = DecodedURL(record->URL);
        // The tree holds every link, the rows only those that made one: the links between are
        // passed over. A row whose link is not found further on takes no folder and moves
        // nothing, so that one odd row does not shift the rows after it.
        for (size_t k = next; k < links.size(); ++k) {
            if (links[k].URL != url && links[k].URL != record->URL) continue;
            record->Folder = links[k].Folder;
            record->Added = links[k].Added;
            next = k + 1;
            break;
        }
    }
}

std::unique_ptr<TBookmarkNode> BookmarkLinkOf(const TURLstat& record) {
    auto link = std::make_unique<TBookmarkNode>();
    link->Kind = TBookmarkNode::TKind::Link;
    link->Title = TitleText(record);
    link->URL = DecodedURL(record.URL);
    link->Added = record.Added;
    return link;
}

TBookmarkVerdict BookmarkVerdictOf(const TURLstat& record, const TVerdictRules& rules) {
    TBookmarkVerdict verdict;
    verdict.Broken = Verdict(record, rules) == TCheckResult::Broken;
    if (!verdict.Broken && record.PermanentRedirect && !record.FinalURL.empty()) verdict.MovedTo = record.FinalURL;
    return verdict;
}

std::string CleanedBookmarks(const TBookmarkNode* tree, const TURLRows& rows, const TBookmarkCleaning& cleaning,
                             const TVerdictRules& rules, const TBookmarkRootNames& names) {
    std::unordered_map<std::string, const TURLstat*> byURL;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat* record = rows.Item(i);
        byURL.try_emplace(record->URL, record);
        byURL.try_emplace(DecodedURL(record->URL), record);
    }
    std::unique_ptr<TBookmarkNode> flat;
    if (tree == nullptr) {
        flat = TBookmarkNode::NewFolder(std::string());
        auto menu = TBookmarkNode::NewFolder(names.Menu, TBookmarkNode::TRoot::Menu);
        for (int i = 0; i < rows.Count(); ++i) {
            menu->Children.push_back(BookmarkLinkOf(*rows.Item(i)));
        }
        flat->Children.push_back(std::move(menu));
        tree = flat.get();
    }
    return WriteNetscapeBookmarks(*tree, cleaning, [&](const TBookmarkNode& link) {
        const auto found = byURL.find(link.URL);
        return found == byURL.end() ? TBookmarkVerdict{} : BookmarkVerdictOf(*found->second, rules);
    });
}

void WriteCleanedBookmarks(const TResultRows& rows, TResultFile& f) {
    const TBookmarkCopy& copy = rows.Bookmarks;
    f.Write(CleanedBookmarks(copy.Tree, rows.Rows, copy.Cleaning, copy.Rules, copy.Names));
    f.Close();
}

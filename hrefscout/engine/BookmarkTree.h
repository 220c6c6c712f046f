#pragma once
// A bookmark collection as a tree of folders, links and separators, in the browser's order: read
// from a browser profile (BrowserBookmarks.h) or from a bookmark file in the form browsers export
// and import (<!DOCTYPE NETSCAPE-Bookmark-file-1>), and written back in that form as a cleaned
// copy: the same tree, with what a check found applied to its links.
#include "Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EBookmarkSource : public Exception {
public:
    using Exception::Exception;
};

struct TBookmarkNode {
    enum class TKind { Folder, Link, Separator };
    // The browser's own folders: the menu (whose contents an export writes at its top level),
    // the toolbar, the other (unfiled) bookmarks and the mobile ones.
    enum class TRoot { None, Menu, Toolbar, Other, Mobile };
    TKind Kind = TKind::Link;
    TRoot Root = TRoot::None;
    std::string Title;         // UTF-8 plain text
    std::string URL;           // links only
    int64_t Added = 0;         // Unix seconds; 0 unknown
    int64_t LastModified = 0;  // Unix seconds; 0 unknown
    // As an export carries them (ICON a data: URL, the others plain values); empty when none.
    std::string IconURI, Icon, Tags, ShortcutURL;
    std::vector<std::unique_ptr<TBookmarkNode>> Children;  // folders only

    static std::unique_ptr<TBookmarkNode> NewFolder(std::string title, TRoot root = TRoot::None);
};

// The names the browser's own folders get in folder paths, in the window's language.
struct TBookmarkRootNames {
    std::string Menu = "ブックマークメニュー", Toolbar = "ブックマークツールバー", Other = "他のブックマーク",
                Mobile = "モバイルのブックマーク";
};
TBookmarkRootNames EnglishBookmarkRootNames();

// Calls visit for every link of the tree in order, with its folder path (the folders' titles
// from the top, the untitled top itself left out).
void ForEachBookmark(const TBookmarkNode& tree,
                     const std::function<void(const TBookmarkNode& link, const std::vector<std::string>& folders)>& visit);
// The path's parts joined by "/".
std::string FolderPathText(const std::vector<std::string>& folders);

// Whether the bytes are a bookmark file in the export form: its doctype at the start, after any
// byte-order mark and blanks.
bool IsNetscapeBookmarkFile(std::string_view bytes);

// Reads an exported bookmark file as a browser's import does (an HTML5 parse): its top level is
// the menu (named by its <H1>, else names.Menu); a folder marked PERSONAL_TOOLBAR_FOLDER or
// UNFILED_BOOKMARKS_FOLDER at the top level is the toolbar or the other bookmarks, beside the
// menu. Titles are plain text (character references decoded). Bytes are read as UTF-8.
std::unique_ptr<TBookmarkNode> ReadNetscapeBookmarks(std::string_view bytes, const TBookmarkRootNames& names);

// What a check found for one link of the tree.
struct TBookmarkVerdict {
    bool Broken = false;
    // The target of a permanent redirect (301, 308) to put in the link's place; empty: keep it.
    std::string MovedTo;
};

enum class TBrokenBookmarks { Move, Drop, Keep };

struct TBookmarkCleaning {
    TBrokenBookmarks Broken = TBrokenBookmarks::Move;
    bool FollowPermanentRedirects = false;
    std::string BrokenFolderTitle = "リンク切れ";
};

// The tree in the export form as browsers write it (UTF-8): folder and link order, dates,
// icons, tags and keywords as they came, titles as HTML text. Broken links (verdict) are moved
// into one folder at the top that keeps their folder paths as sub-folders, dropped, or kept where
// they are; with FollowPermanentRedirects a moved link takes its new URL.
std::string WriteNetscapeBookmarks(const TBookmarkNode& tree, const TBookmarkCleaning& cleaning,
                                   const std::function<TBookmarkVerdict(const TBookmarkNode& link)>& verdict);

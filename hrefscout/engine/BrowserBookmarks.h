#pragma once
// Bookmarks straight from a browser's profile, never written: a Firefox-family places.sqlite
// (read from a copy of the database and its write-ahead log, so a running browser and its lock
// are left alone) and a Chromium-family "Bookmarks" file. Both give the browser's own tree, in
// the browser's order, with each root under a name of the program's.
#include "BookmarkTree.h"

#include <string>
#include <vector>

enum class TProfileKind { None, Firefox, Chromium };

// What path holds: a places.sqlite, a Chromium "Bookmarks" file, or a profile folder that holds
// one of them (None otherwise). The file's own content decides, not only its name.
TProfileKind ProfileKindOf(const std::string& path);
// The file of the bookmarks behind path (the path itself, or the file in its profile folder).
std::string ProfileBookmarkFile(const std::string& path);

// The tree of the profile's bookmarks: a folder without a title whose children are the roots
// (menu, toolbar, other, mobile for Firefox; bar, other, mobile for Chromium), empty roots left
// out. Tags and the browser's smart folders' contents are not bookmarks and are not in it.
// Throws EBookmarkSource with a clear message when the file cannot be read.
std::unique_ptr<TBookmarkNode> ReadFirefoxBookmarks(const std::string& placesFile, const TBookmarkRootNames& names);
std::unique_ptr<TBookmarkNode> ReadChromiumBookmarks(const std::string& bookmarksFile, const TBookmarkRootNames& names);
std::unique_ptr<TBookmarkNode> ReadProfileBookmarks(const std::string& path, const TBookmarkRootNames& names);

// The profiles of the current user's browsers that have bookmarks: "Firefox — default-release",
// "Chromium — Default", ... with the file to read.
struct TBrowserProfile {
    std::string Label;
    std::string File;
    TProfileKind Kind = TProfileKind::None;
};
// home: the user's home folder; configHome: $XDG_CONFIG_HOME or home/.config.
std::vector<TBrowserProfile> FindBrowserProfiles(const std::string& home, const std::string& configHome);

#pragma once
// Between a bookmark tree (BookmarkTree.h) and the rows: the links of a tree as rows, each with
// its folder path and date added; the folder paths of rows another reader made from the same
// bookmark file; and the cleaned copy of the tree with what the rows' last check found.
#include "BookmarkTree.h"
#include "ResultRows.h"
#include "UFindURLs.h"
#include "USaveList.h"
#include "UURLstat.h"

#include <memory>
#include <string>

class TURLRows;

// Appends a row for every link of the tree whose URL makes one (IsCheckedLink), in the tree's
// order: its title (as text), URL, folder path and date added. The links that make none are
// counted as a reading counts them.
TSkippedLinks AddBookmarkRows(const TBookmarkNode& tree, TURLRows& rows, bool httpsLinks);

// Gives the rows from firstRow on, which a reader made of the same bookmark file in its order,
// the folder paths of the tree's links: each row takes the next link of the tree with its URL
// (a row that matches none keeps no folder). A reader's URL may still hold the file's character
// references ("&amp;"), which the tree's have decoded.
void SetBookmarkFolders(const TBookmarkNode& tree, TURLRows& rows, int firstRow);

// A link of the tree for a row that came from no tree: its title as text, its URL with the
// character references a reader may have left in it decoded, its date added.
std::unique_ptr<TBookmarkNode> BookmarkLinkOf(const TURLstat& record);

// What the rows found for a link of the tree: broken when a row of its URL is broken under the
// rules; moved to the row's final URL when every redirect on the way was a permanent one.
TBookmarkVerdict BookmarkVerdictOf(const TURLstat& record, const TVerdictRules& rules);

// The cleaned copy in the export form: the tree when the source had one, else one folder of all
// rows (titled as the menu, in the rows' order). Links no row holds are kept as they are.
std::string CleanedBookmarks(const TBookmarkNode* tree, const TURLRows& rows, const TBookmarkCleaning& cleaning,
                             const TVerdictRules& rules, const TBookmarkRootNames& names);

// The cleaned copy of rows.Bookmarks.Tree (CleanedBookmarks) written to f, which it closes: the
// result format's writer.
void WriteCleanedBookmarks(const TResultRows& rows, TResultFile& f);

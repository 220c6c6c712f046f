#pragma once
// Whether a link's fragment ("page.html#usage") names a place in its page, found as a browser
// finds it: the fragment as written, then percent-decoded, is the id of an element or the name
// of an <a> of the page; "#" alone and "#top" always exist. A Markdown file's places are its
// headings' anchors, as GitHub renders them.
#include <string>
#include <string_view>
#include <vector>

bool FragmentFound(std::string_view fragment, const std::vector<std::string>& anchors);

// Whether a local file's fragments are checked: an HTML page (.html, .htm, .xhtml), a folder
// (its index.html) or a Markdown file (.md, .markdown); any letter case.
bool HasCheckedFragments(std::string_view path);

// The places of a local file's text (bytes), by its name: a Markdown file's heading anchors,
// else the page's anchors (PageAnchors, BrowserHTML.h).
std::vector<std::string> AnchorsOfFile(std::string_view path, std::string_view bytes);

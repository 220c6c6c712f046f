#pragma once
// The links of a Markdown document as GitHub renders it (cmark-gfm with its autolink and table
// extensions): inline links and images, the uses of reference definitions, <...> autolinks, the
// bare "www." and "https://" autolinks, and the <a href> links of raw HTML blocks and spans.
// Each link keeps its destination as written (a relative one stays relative: the caller knows
// the file it came from), its text as the title and the line it stands on.
#include <string>
#include <string_view>
#include <vector>

struct TMarkdownLink {
    std::string URL;    // the destination as the document gives it, references resolved
    std::string Title;  // the link's text as plain text, white space collapsed
    int Line = 0;       // 1-based line of the document
    bool Image = false;
};

struct TMarkdownDocument {
    std::vector<TMarkdownLink> Links;  // in document order
    // The anchors GitHub gives the document's headings, in document order (see GitHubAnchors).
    std::vector<std::string> Anchors;
};

TMarkdownDocument ReadMarkdown(std::string_view text);

// Turns heading texts into the anchors GitHub makes of them: lower case, every letter, digit,
// "-" and "_" kept, each space a "-", anything else dropped; a repeat gets "-1", "-2", ...
std::vector<std::string> GitHubAnchors(const std::vector<std::string>& headings);

#include "BookmarkTree.h"

#include "AsciiText.h"
#include "GumboArena.h"

#include <charconv>

std::unique_ptr<TBookmarkNode> TBookmarkNode::NewFolder(std::string title, TRoot root) {
    auto folder = std::make_unique<TBookmarkNode>();
    folder->Kind = TKind::Folder;
    folder->Root = root;
    folder->Title = std::move(title);
    return folder;
}

TBookmarkRootNames EnglishBookmarkRootNames() {
    return {"Bookmarks Menu", "Bookmarks Toolbar", "Other Bookmarks", "Mobile Bookmarks"};
}

namespace {

void Visit(const TBookmarkNode& folder, std::vector<std::string>& path,
           const std::function<void(const TBookmarkNode&, const std::vector<std::string>&)>& visit) {
    for (const auto& child : folder.Children) {
        if (child->Kind == TBookmarkNode::TKind::Link) {
            visit(*child, path);
        } else if (child->Kind == TBookmarkNode::TKind::Folder) {
            path.push_back(child->Title);
            Visit(*child, path, visit);
            path.pop_back();
        }
    }
}

}  // namespace

void ForEachBookmark(const TBookmarkNode& tree,
                     const std::function<void(const TBookmarkNode&, const std::vector<std::string>&)>& visit) {
    std::vector<std::string> path;
    Visit(tree, path, visit);
}

std::string FolderPathText(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& part : folders) {
        if (!text.empty()) text += '/';
        text += part;
    }
    return text;
}

bool IsNetscapeBookmarkFile(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const size_t start = bytes.find_first_not_of(" \t\r\n\f");
    return start != std::string_view::npos && StartsWithNoCase(bytes.substr(start), "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
}

namespace {

// The deepest folder nesting read; deeper folders are read as links of the last folder kept, so
// a hostile file costs no more than its size.
constexpr int MaxFolderDepth = 256;

bool IsElement(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

std::string Attribute(const GumboNode* element, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&element->v.element.attributes, name);
    return a ? a->value : std::string();
}

int64_t Seconds(const GumboNode* element, const char* name) {
    const std::string text = Attribute(element, name);
    int64_t n = 0;
    return ParseDecimal(text, n) ? n : 0;
}

void AppendText(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        for (const char* c = node->v.text.text; *c != '\0'; ++c) {
            const bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
            if (!blank) out += *c;
            else if (!out.empty() && out.back() != ' ') out += ' ';
        }
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) AppendText(static_cast<const GumboNode*>(children.data[i]), out);
}

std::string TextOf(const GumboNode* node) {
    std::string text;
    AppendText(node, text);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
}

class TNetscapeReader {
public:
    // A list's entries: <DT> with a heading (a folder, its list inside the <DT> or right after
    // it) or an anchor, and <HR>; whatever else the list holds is looked into for them, as the
    // browsers' importers do with the <p> and stray markup exports carry.
    void ReadList(const GumboNode* list, TBookmarkNode& folder, int depth) {
        const GumboVector& children = list->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            ReadNode(static_cast<const GumboNode*>(children.data[i]),
                     i + 1 < children.length ? static_cast<const GumboNode*>(children.data[i + 1]) : nullptr, folder, depth);
    }

    // One node of a list: next is the node after it, where a folder's list may stand.
    void ReadNode(const GumboNode* node, const GumboNode* next, TBookmarkNode& folder, int depth) {
        if (node->type != GUMBO_NODE_ELEMENT) return;
        if (IsElement(node, GUMBO_TAG_HR)) {
            auto separator = std::make_unique<TBookmarkNode>();
            separator->Kind = TBookmarkNode::TKind::Separator;
            folder.Children.push_back(std::move(separator));
        } else if (IsElement(node, GUMBO_TAG_DT)) {
            ReadEntry(node, next, folder, depth);
        } else if (IsElement(node, GUMBO_TAG_A)) {
            ReadLink(node, folder);
        } else if (!IsElement(node, GUMBO_TAG_DL)) {
            ReadList(node, folder, depth);
        }
    }

    void ReadEntry(const GumboNode* entry, const GumboNode* next, TBookmarkNode& folder, int depth) {
        const GumboVector& children = entry->v.element.children;
        const GumboNode* heading = nullptr;
        const GumboNode* list = nullptr;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(child, GUMBO_TAG_H3) && heading == nullptr) heading = child;
            else if (IsElement(child, GUMBO_TAG_DL) && list == nullptr) list = child;
        }
        if (heading == nullptr) {
            ReadList(entry, folder, depth);
            return;
        }
        if (list == nullptr && next != nullptr && IsElement(next, GUMBO_TAG_DL)) list = next;
        TBookmarkNode* target = &folder;
        if (depth < MaxFolderDepth) {
            auto sub = TBookmarkNode::NewFolder(TextOf(heading));
            sub->Added = Seconds(heading, "add_date");
            sub->LastModified = Seconds(heading, "last_modified");
            if (EqualsNoCase(Attribute(heading, "personal_toolbar_folder"), "true")) sub->Root = TBookmarkNode::TRoot::Toolbar;
            else if (EqualsNoCase(Attribute(heading, "unfiled_bookmarks_folder"), "true")) sub->Root = TBookmarkNode::TRoot::Other;
            target = sub.get();
            folder.Children.push_back(std::move(sub));
        }
        if (list != nullptr) ReadList(list, *target, depth + 1);
        // What follows the folder's list inside its entry (a separator, a stray anchor) belongs
        // to the list the entry stands in.
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child != heading && child != list && !IsElement(child, GUMBO_TAG_DD)) ReadNode(child, nullptr, folder, depth);
        }
    }

    void ReadLink(const GumboNode* anchor, TBookmarkNode& folder) {
        const GumboAttribute* href = gumbo_get_attribute(&anchor->v.element.attributes, "href");
        if (href == nullptr) return;
        auto link = std::make_unique<TBookmarkNode>();
        link->URL = href->value;
        link->Title = TextOf(anchor);
        link->Added = Seconds(anchor, "add_date");
        link->LastModified = Seconds(anchor, "last_modified");
        link->IconURI = Attribute(anchor, "icon_uri");
        link->Icon = Attribute(anchor, "icon");
        link->Tags = Attribute(anchor, "tags");
        link->ShortcutURL = Attribute(anchor, "shortcuturl");
        folder.Children.push_back(std::move(link));
    }
};

const GumboNode* FindFirst(const GumboNode* node, GumboTag tag) {
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        if (n->v.element.tag == tag) return n;
        const GumboVector& children = n->v.element.children;
        for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TBookmarkNode> ReadNetscapeBookmarks(std::string_view bytes, const TBookmarkRootNames& names) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    TGumboArena arena;
    const GumboOutput* const output = arena.Parse(bytes);
    const GumboNode* h1 = FindFirst(output->root, GUMBO_TAG_H1);
    auto menu = TBookmarkNode::NewFolder(h1 != nullptr && !TextOf(h1).empty() ? TextOf(h1) : names.Menu, TBookmarkNode::TRoot::Menu);
    if (h1 != nullptr) {
        menu->Added = Seconds(h1, "add_date");
        menu->LastModified = Seconds(h1, "last_modified");
    }
    if (const GumboNode* list = FindFirst(output->root, GUMBO_TAG_DL)) TNetscapeReader().ReadList(list, *menu, 0);
    // The toolbar and the other bookmarks stand beside the menu, as a browser imports them.
    auto tree = TBookmarkNode::NewFolder({});
    std::vector<std::unique_ptr<TBookmarkNode>> beside;
    auto& items = menu->Children;
    for (auto it = items.begin(); it != items.end();) {
        if ((*it)->Kind == TBookmarkNode::TKind::Folder && (*it)->Root != TBookmarkNode::TRoot::None) {
            beside.push_back(std::move(*it));
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    if (!menu->Children.empty()) tree->Children.push_back(std::move(menu));
    for (auto& folder : beside) tree->Children.push_back(std::move(folder));
    return tree;
}

namespace {

std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A URL in an attribute: the quote and the angle brackets percent-encoded (no URL needs them
// as they are), "&" as a reference.
std::string AttributeURL(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "%22"; break;
        case '<': out += "%3C"; break;
        case '>': out += "%3E"; break;
        default: out += c;
        }
    }
    return out;
}

class TNetscapeWriter {
public:
    TNetscapeWriter(const TBookmarkCleaning& cleaning, const std::function<TBookmarkVerdict(const TBookmarkNode&)>& verdict)
        : FCleaning(cleaning), FVerdict(verdict) {}

    std::string Write(const TBookmarkNode& tree) {
        const TBookmarkNode* menu = nullptr;
        for (const auto& child : tree.Children)
            if (child->Kind == TBookmarkNode::TKind::Folder && child->Root == TBookmarkNode::TRoot::Menu) menu = child.get();
        FOut += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                "<!-- This is an automatically generated file.\n"
                "     It will be read and overwritten.\n"
                "     DO NOT EDIT! -->\n"
                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                "<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"default-src 'none'; form-action 'none'\">\n"
                "<TITLE>Bookmarks</TITLE>\n";
        FOut += "<H1";
        if (menu != nullptr) Dates(*menu);
        FOut += ">" + HtmlText(menu != nullptr ? menu->Title : std::string("Bookmarks")) + "</H1>\n\n<DL><p>\n";
        // The broken links first, in a folder of their own that keeps their folder paths.
        if (FCleaning.Broken == TBrokenBookmarks::Move) {
            auto broken = TBookmarkNode::NewFolder(FCleaning.BrokenFolderTitle);
            ForEachBookmark(tree, [&](const TBookmarkNode& link, const std::vector<std::string>& folders) {
                if (!Verdict(link).Broken) return;
                TBookmarkNode* folder = broken.get();
                for (const std::string& part : folders) {
                    if (folder->Children.empty() || folder->Children.back()->Kind != TBookmarkNode::TKind::Folder ||
                        folder->Children.back()->Title != part)
                        folder->Children.push_back(TBookmarkNode::NewFolder(part));
                    folder = folder->Children.back().get();
                }
                auto copy = std::make_unique<TBookmarkNode>();
                Copy(link, *copy);
                folder->Children.push_back(std::move(copy));
            });
            if (!broken->Children.empty()) {
                FMovingBroken = false;
                WriteFolder(*broken, 1);
            }
        }
        FMovingBroken = FCleaning.Broken != TBrokenBookmarks::Keep;
        if (menu != nullptr) WriteItems(*menu, 1);
        for (const auto& child : tree.Children) {
            if (child.get() == menu) continue;
            if (child->Kind == TBookmarkNode::TKind::Folder) WriteFolder(*child, 1);
            else WriteItem(*child, 1);
        }
        FOut += "</DL>\n";
        return std::move(FOut);
    }

private:
    static void Copy(const TBookmarkNode& from, TBookmarkNode& to) {
        to.Kind = from.Kind;
        to.Title = from.Title;
        to.URL = from.URL;
        to.Added = from.Added;
        to.LastModified = from.LastModified;
        to.IconURI = from.IconURI;
        to.Icon = from.Icon;
        to.Tags = from.Tags;
        to.ShortcutURL = from.ShortcutURL;
    }

    TBookmarkVerdict Verdict(const TBookmarkNode& link) const { return FVerdict ? FVerdict(link) : TBookmarkVerdict{}; }

    void Indent(int depth) { FOut.append(static_cast<size_t>(depth) * 4, ' '); }

    void Dates(const TBookmarkNode& node) {
        if (node.Added != 0) FOut += " ADD_DATE=\"" + std::to_string(node.Added) + "\"";
        if (node.LastModified != 0) FOut += " LAST_MODIFIED=\"" + std::to_string(node.LastModified) + "\"";
    }

    void WriteItems(const TBookmarkNode& folder, int depth) {
        for (const auto& child : folder.Children) WriteItem(*child, depth);
    }

    void WriteItem(const TBookmarkNode& node, int depth) {
        switch (node.Kind) {
        case TBookmarkNode::TKind::Folder: WriteFolder(node, depth); break;
        case TBookmarkNode::TKind::Separator:
            Indent(depth);
            FOut += "<HR>\n";
            break;
        case TBookmarkNode::TKind::Link: WriteLink(node, depth); break;
        }
    }

    void WriteFolder(const TBookmarkNode& folder, int depth) {
        Indent(depth);
        FOut += "<DT><H3";
        Dates(folder);
        if (folder.Root == TBookmarkNode::TRoot::Toolbar) FOut += " PERSONAL_TOOLBAR_FOLDER=\"true\"";
        if (folder.Root == TBookmarkNode::TRoot::Other) FOut += " UNFILED_BOOKMARKS_FOLDER=\"true\"";
        FOut += ">" + HtmlText(folder.Title) + "</H3>\n";
        Indent(depth);
        FOut += "<DL><p>\n";
        WriteItems(folder, depth + 1);
        Indent(depth);
        FOut += "</DL><p>\n";
    }

    void WriteLink(const TBookmarkNode& link, int depth) {
        const TBookmarkVerdict verdict = Verdict(link);
        if (verdict.Broken && FMovingBroken) return;
        const std::string& url = FCleaning.FollowPermanentRedirects && !verdict.MovedTo.empty() ? verdict.MovedTo : link.URL;
        Indent(depth);
        FOut += "<DT><A HREF=\"" + AttributeURL(url) + "\"";
        Dates(link);
        if (!link.IconURI.empty()) FOut += " ICON_URI=\"" + AttributeURL(link.IconURI) + "\"";
        if (!link.Icon.empty()) FOut += " ICON=\"" + AttributeURL(link.Icon) + "\"";
        if (!link.ShortcutURL.empty()) FOut += " SHORTCUTURL=\"" + HtmlText(link.ShortcutURL) + "\"";
        if (!link.Tags.empty()) FOut += " TAGS=\"" + HtmlText(link.Tags) + "\"";
        FOut += ">" + HtmlText(link.Title) + "</A>\n";
    }

    const TBookmarkCleaning& FCleaning;
    const std::function<TBookmarkVerdict(const TBookmarkNode&)>& FVerdict;
    std::string FOut;
    bool FMovingBroken = false;
};

}  // namespace

std::string WriteNetscapeBookmarks(const TBookmarkNode& tree, const TBookmarkCleaning& cleaning,
                                   const std::function<TBookmarkVerdict(const TBookmarkNode&)>& verdict) {
    return TNetscapeWriter(cleaning, verdict).Write(tree);
}

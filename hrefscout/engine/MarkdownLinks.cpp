#include "MarkdownLinks.h"

#include "AsciiText.h"
#include "GumboArena.h"

#include <QString>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Appends text to out with every run of white space as one blank.
void AppendCollapsed(std::string& out, std::string_view text) {
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (!blank) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The plain text of an inline node's content: its texts and code spans, breaks as blanks.
void AppendPlainText(cmark_node* node, std::string& out) {
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            AppendCollapsed(out, cmark_node_get_literal(child));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            AppendCollapsed(out, " ");
            break;
        default:
            AppendPlainText(child, out);
        }
    }
}

void AppendGumboText(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        AppendCollapsed(out, node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
    for (unsigned i = 0; i < children.length; ++i) AppendGumboText(static_cast<const GumboNode*>(children.data[i]), out);
}

// The <a href> links of a piece of raw HTML, first line firstLine; iterative, so deep nesting
// costs no stack.
void ReadHTMLPiece(std::string_view html, int firstLine, std::vector<TMarkdownLink>& links) {
    TGumboArena arena;
    const GumboOutput* const output = arena.Parse(html);
    if (!output) return;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_A && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href")) {
                TMarkdownLink link;
                link.URL = href->value;
                AppendGumboText(node, link.Title);
                link.Title = Trimmed(std::move(link.Title));
                link.Line = firstLine + static_cast<int>(std::max(1u, element.start_pos.line)) - 1;
                links.push_back(std::move(link));
            }
        }
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
}

bool IsOpeningAnchor(std::string_view tag) {
    return tag.size() > 3 && (tag[1] == 'a' || tag[1] == 'A') &&
           (tag[2] == ' ' || tag[2] == '\t' || tag[2] == '\n' || tag[2] == '\r' || tag[2] == '\f' || tag[2] == '/');
}

bool IsClosingAnchor(std::string_view tag) {
    return tag.size() >= 4 && tag[0] == '<' && tag[1] == '/' && (tag[2] == 'a' || tag[2] == 'A') &&
           (tag[3] == '>' || tag[3] == ' ' || tag[3] == '\t' || tag[3] == '\n');
}

int CountNewlines(const char* text) {
    return text == nullptr ? 0 : static_cast<int>(std::count(text, text + strlen(text), '\n'));
}

class TMarkdownWalk {
public:
    explicit TMarkdownWalk(TMarkdownDocument& document) : FDocument(document) {}

    void Walk(cmark_node* root) {
        std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(root), cmark_iter_free);
        std::vector<std::string> headings;
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            if (event != CMARK_EVENT_ENTER) continue;
            cmark_node* node = cmark_iter_get_node(iter.get());
            const cmark_node_type type = cmark_node_get_type(node);
            if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) EnterBlock(node);
            switch (type) {
            case CMARK_NODE_HEADING: {
                std::string text;
                AppendPlainText(node, text);
                headings.push_back(Trimmed(std::move(text)));
                break;
            }
            case CMARK_NODE_LINK:
            case CMARK_NODE_IMAGE: {
                TMarkdownLink link;
                link.URL = cmark_node_get_url(node);
                AppendPlainText(node, link.Title);
                link.Title = Trimmed(std::move(link.Title));
                link.Line = Line();
                link.Image = type == CMARK_NODE_IMAGE;
                FDocument.Links.push_back(std::move(link));
                break;
            }
            case CMARK_NODE_HTML_BLOCK:
                ReadHTMLPiece(cmark_node_get_literal(node), FBlockLine, FDocument.Links);
                break;
            case CMARK_NODE_HTML_INLINE:
                InlineHTML(node);
                FBreaks += CountNewlines(cmark_node_get_literal(node));
                break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                ++FBreaks;
                break;
            case CMARK_NODE_CODE:
                FBreaks += CountNewlines(cmark_node_get_literal(node));
                break;
            default: break;
            }
        }
        FDocument.Anchors = GitHubAnchors(headings);
    }

private:
    // The parser knows the lines of blocks; an inline's line is its block's first line plus the
    // line breaks before it in the block (the positions it gives some inlines are not reliable).
    void EnterBlock(cmark_node* node) {
        const int line = cmark_node_get_start_line(node);
        if (line > 0) FBlockLine = line;
        FBreaks = 0;
    }
    int Line() const { return FBlockLine + FBreaks; }

    // An <a href> span: its text runs through the siblings up to the closing tag.
    void InlineHTML(cmark_node* node) {
        const std::string_view tag = cmark_node_get_literal(node);
        if (!IsOpeningAnchor(tag)) return;
        std::string piece(tag);
        for (cmark_node* next = cmark_node_next(node); next != nullptr; next = cmark_node_next(next)) {
            if (cmark_node_get_type(next) == CMARK_NODE_HTML_INLINE && IsClosingAnchor(cmark_node_get_literal(next))) break;
            std::string text;
            if (cmark_node_get_type(next) == CMARK_NODE_TEXT || cmark_node_get_type(next) == CMARK_NODE_CODE)
                text = cmark_node_get_literal(next);
            else if (cmark_node_get_type(next) == CMARK_NODE_SOFTBREAK || cmark_node_get_type(next) == CMARK_NODE_LINEBREAK)
                text = " ";
            else
                AppendPlainText(next, text);
            // As text of the piece: its own markup must not open elements.
            for (const char c : text) {
                if (c == '<') piece += "&lt;";
                else if (c == '&') piece += "&amp;";
                else piece += c;
            }
        }
        std::vector<TMarkdownLink> found;
        ReadHTMLPiece(piece, Line(), found);
        for (auto& link : found) {
            link.Line = Line();
            FDocument.Links.push_back(std::move(link));
        }
    }

    TMarkdownDocument& FDocument;
    int FBlockLine = 1;
    int FBreaks = 0;
};

void RegisterExtensions() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

}  // namespace

TMarkdownDocument ReadMarkdown(std::string_view text) {
    RegisterExtensions();
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser(cmark_parser_new(CMARK_OPT_DEFAULT), cmark_parser_free);
    // The extensions of GitHub's Markdown that change where links are: bare autolinks, and
    // tables and strikethrough, which change how a line's inlines are read.
    for (const char* name : {"autolink", "table", "strikethrough", "tasklist"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), text.data(), text.size());
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(cmark_parser_finish(parser.get()), cmark_node_free);
    TMarkdownDocument document;
    TMarkdownWalk(document).Walk(root.get());
    return document;
}

std::vector<std::string> GitHubAnchors(const std::vector<std::string>& headings) {
    std::vector<std::string> anchors;
    std::map<std::string, int> seen;
    for (const std::string& heading : headings) {
        const QString lower = QString::fromUtf8(heading.data(), static_cast<qsizetype>(heading.size())).toLower();
        QString anchor;
        for (qsizetype i = 0; i < lower.size();) {
            const char32_t cp = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                                    ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                                    : lower.at(i).unicode();
            const qsizetype width = cp > 0xFFFF ? 2 : 1;
            const QChar::Category category = QChar::category(cp);
            const bool word = QChar::isLetterOrNumber(cp) || QChar::isMark(cp) || category == QChar::Punctuation_Connector;
            if (cp == ' ') anchor += u'-';
            else if (word || cp == '-') anchor += lower.mid(i, width);
            i += width;
        }
        std::string base = anchor.toStdString();
        int& count = seen[base];
        anchors.push_back(count == 0 ? base : base + "-" + std::to_string(count));
        ++count;
    }
    return anchors;
}

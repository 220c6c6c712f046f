#include "BrowserHTML.h"

#include "AsciiText.h"
#include "GumboArena.h"
#include "ResolveURL.h"
#include "TextCodec.h"

#include <gumbo.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Visits the nodes below children in document order, without recursion (a deeply nested page
// must not use up the stack); visit(node) tells whether to go into an element's children.
template <class Visit>
void WalkInDocumentOrder(const GumboVector* children, Visit visit) {
    std::vector<std::pair<const GumboVector*, unsigned>> stack;
    stack.emplace_back(children, 0u);
    while (!stack.empty()) {
        auto& [nodes, next] = stack.back();
        if (next >= nodes->length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(nodes->data[next++]);
        if (visit(node) && node->type == GUMBO_NODE_ELEMENT) stack.emplace_back(&node->v.element.children, 0u);
    }
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The text content of an element: its text descendants in order (comments and templates left
// out), as HTML text with its white space collapsed.
std::string TextContent(const GumboNode* element) {
    std::string out;
    bool pendingSpace = false;
    WalkInDocumentOrder(&element->v.element.children, [&](const GumboNode* node) {
        switch (node->type) {
        case GUMBO_NODE_ELEMENT: return true;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            for (const char* p = node->v.text.text; *p; ++p) {
                if (IsHtmlSpace(*p)) {
                    pendingSpace = !out.empty();
                    continue;
                }
                if (pendingSpace) out += ' ';
                pendingSpace = false;
                switch (*p) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                default: out += *p; break;
                }
            }
            return false;
        default: return false;  // comments, template contents
        }
    });
    return out;
}

const char* AttributeValue(const GumboNode* element, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&element->v.element.attributes, name);
    return a ? a->value : nullptr;
}

bool IsHtmlElement(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// An anchor as the tree holds it, before the base URL is known.
struct TRawLink {
    std::string Href;
    std::string Title;
    bool HasSize = false;
    int32_t Size = 0;
    bool HasLastModified = false;
    int32_t LastModified = 0;
    int Line = 0;
};

// Control characters (U+0001 to U+001F but the blanks, and U+007F) stand in a browser's document
// as written; the parser turns them into U+FFFD. So each goes through the parse as a character
// of a private-use plane (U+10FC00 plus its code) and comes back afterwards.
bool IsKeptControl(unsigned char c) {
    return (c >= 0x01 && c <= 0x1F && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F;
}

bool HasKeptControl(std::string_view text) {
    for (char c : text)
        if (IsKeptControl(static_cast<unsigned char>(c))) return true;
    return false;
}

std::string ProtectControls(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsKeptControl(c)) {
            out += ch;
            continue;
        }
        out += "\xF4\x8F";
        out += static_cast<char>(0xB0 + (c >> 6));
        out += static_cast<char>(0x80 + (c & 0x3F));
    }
    return out;
}

void RestoreControls(std::string& text) {
    size_t w = 0;
    for (size_t r = 0; r < text.size();) {
        if (r + 3 < text.size() && text[r] == '\xF4' && text[r + 1] == '\x8F' &&
            (text[r + 2] == '\xB0' || text[r + 2] == '\xB1')) {
            const int c = ((static_cast<unsigned char>(text[r + 2]) - 0xB0) << 6) |
                          (static_cast<unsigned char>(text[r + 3]) - 0x80);
            if (c > 0 && IsKeptControl(static_cast<unsigned char>(c))) {
                text[w++] = static_cast<char>(c);
                r += 4;
                continue;
            }
        }
        text[w++] = text[r++];
    }
    text.resize(w);
}

// The page's text in UTF-8, as the parser takes it: a page in UTF-8 where it lies, any other
// decoded first (into decoded), as a browser does.
std::string_view PageTextUtf8(std::string_view body, const std::string& charset, std::string& decoded) {
    if ((charset.empty() || charset == "UTF-8") && IsValidUtf8(body)) return body;
    decoded = DecodePageToUtf8(body, charset);
    return decoded;
}

}  // namespace

TBrowserHTMLResult ReadBrowserHTML(std::string_view bytes, std::string_view baseURL, bool httpsLinks,
                                   const std::function<void(TBrowserLink&&)>& sink, std::string_view transportCharset,
                                   const TBrowserSite& site) {
    TBrowserHTMLResult result;
    result.Charset = SourceCharsetOf(bytes, transportCharset);
    const std::string_view body = bytes.substr(result.Charset.BomLength);

    std::vector<TRawLink> raw;
    std::string baseHref;
    bool baseSeen = false;
    {
        std::string decoded;
        std::string_view text = PageTextUtf8(body, result.Charset.Name, decoded);
        const bool controls = HasKeptControl(text);
        if (controls) {
            decoded = ProtectControls(text);
            text = decoded;
        }
        TGumboArena arena;  // the tree goes with it, at the end of this block
        const GumboOutput* const output = arena.Parse(text);
        if (!output) return result;

        // The elements in document order; template contents are inert.
        WalkInDocumentOrder(&output->document->v.document.children, [&](const GumboNode* node) {
            if (node->type != GUMBO_NODE_ELEMENT) return false;
            if (IsHtmlElement(node, GUMBO_TAG_BASE) && !baseSeen) {
                if (const char* href = AttributeValue(node, "href")) {
                    baseSeen = true;
                    baseHref = href;
                    if (controls) RestoreControls(baseHref);
                }
            }
            if (IsHtmlElement(node, GUMBO_TAG_A)) {
                if (const char* href = AttributeValue(node, "href")) {
                    TRawLink link;
                    link.Href = href;
                    link.Title = TextContent(node);
                    link.Line = static_cast<int>(node->v.element.start_pos.line);
                    if (const char* size = AttributeValue(node, "content_length"))
                        link.HasSize = ParseSignedDecimal(std::string_view(size), link.Size);
                    if (const char* date = AttributeValue(node, "last_modified"))
                        link.HasLastModified =
                            ParseSignedDecimal(std::string_view(date), link.LastModified) && link.LastModified != 0;
                    if (controls) {
                        RestoreControls(link.Href);
                        RestoreControls(link.Title);
                    }
                    raw.push_back(std::move(link));
                }
            }
            return true;
        });
    }

    // The document's base URL: its first <base href>, read against the given base. As in a
    // browser, a data: or javascript: one is no base (the given one stays).
    std::string base(baseURL);
    if (baseSeen) {
        const std::string resolved = ResolveURL(base, baseHref);
        if (!resolved.empty() && !StartsWithNoCase(resolved, "data:") && !StartsWithNoCase(resolved, "javascript:"))
            base = resolved;
    }

    const bool cp932 = result.Charset.Name == "CP932";
    for (TRawLink& r : raw) {
        std::string url;
        if (site.Resolve) {
            // A local file's links as the site reads them; under a <base href> as a browser does.
            const std::string based = !baseSeen || base.empty() ? std::string() : ResolveURL(base, r.Href);
            url = site.Resolve(based.empty() ? r.Href : based, result.Skipped);
            if (url.empty()) continue;
        } else {
            url = ResolveURL(base, r.Href);
        }
        if (url.empty()) {
            ++result.Skipped.Relative;
            continue;
        }
        if (!site.Resolve && !IsCheckedLink(url, httpsLinks)) {
            CountSkippedLink(url, httpsLinks, result.Skipped);
            continue;
        }
        TBrowserLink link;
        link.URL = std::move(url);
        link.Title = cp932 ? EncodeCP932ForHtml(r.Title) : std::move(r.Title);
        link.HasSize = r.HasSize;
        link.Size = r.Size;
        link.HasLastModified = r.HasLastModified;
        link.LastModified = r.LastModified;
        link.Line = r.Line;
        if (sink) sink(std::move(link));
        r = TRawLink();  // what is handed on need not be held twice
    }
    return result;
}

bool IsOwnResultFile(std::string_view bytes) {
    // Both writers put their title within the first lines.
    const std::string_view head = bytes.substr(0, 2048);
    return head.find("<TITLE>Hrefscout ") != std::string_view::npos ||
           head.find("<TITLE>Bookmarks for Hrefscout Result</TITLE>") != std::string_view::npos;
}

std::vector<std::string> PageAnchors(std::string_view bytes, std::string_view transportCharset) {
    const TSourceCharset charset = SourceCharsetOf(bytes, transportCharset);
    std::string decoded;
    std::string_view text = PageTextUtf8(bytes.substr(charset.BomLength), charset.Name, decoded);
    std::vector<std::string> anchors;
    TGumboArena arena;
    const GumboOutput* const output = arena.Parse(text);
    if (!output) return anchors;
    WalkInDocumentOrder(&output->document->v.document.children, [&](const GumboNode* node) {
        if (node->type != GUMBO_NODE_ELEMENT) return false;
        if (const char* id = AttributeValue(node, "id")) anchors.emplace_back(id);
        if (IsHtmlElement(node, GUMBO_TAG_A))
            if (const char* name = AttributeValue(node, "name")) anchors.emplace_back(name);
        return true;
    });
    return anchors;
}

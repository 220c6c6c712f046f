#include "PageText.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements whose content is not text a reader sees.
bool IsHiddenContent(GumboTag tag) {
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_NOEMBED ||
           tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_XMP;
}

// Elements whose content the tokenizer reads as raw text up to their own end tag: a window
// that ends inside one must open the next window inside it again.
const char* ReopenTagOf(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT: return "<script>";
    case GUMBO_TAG_STYLE: return "<style>";
    case GUMBO_TAG_TEXTAREA: return "<textarea>";
    case GUMBO_TAG_TITLE: return "<title>";
    case GUMBO_TAG_XMP: return "<xmp>";
    case GUMBO_TAG_IFRAME: return "<iframe>";
    case GUMBO_TAG_NOEMBED: return "<noembed>";
    case GUMBO_TAG_NOFRAMES: return "<noframes>";
    default: return nullptr;
    }
}

const GumboVector* ChildrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
    return nullptr;
}

// The walk of one parsed window: the text runs that start before the cut, in document order.
struct TWindowWalk {
    size_t Cut;
    std::vector<std::string_view> Runs;

    void Walk(const GumboNode* node, bool hidden) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            if (!hidden && node->v.text.start_pos.offset < Cut) Runs.emplace_back(node->v.text.text);
            return;
        case GUMBO_NODE_COMMENT:
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            hidden = hidden || IsHiddenContent(node->v.element.tag);
            break;
        case GUMBO_NODE_DOCUMENT:
            break;
        }
        const GumboVector* children = ChildrenOf(node);
        for (unsigned i = 0; children && i < children->length; ++i)
            Walk(static_cast<const GumboNode*>(children->data[i]), hidden);
    }
};

// The largest start offset, in [from, to), of an element that stands in the source; 0 when none.
size_t LastElementStart(const GumboNode* node, size_t from, size_t to) {
    size_t best = 0;
    if ((node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
        node->v.element.original_tag.length > 0) {
        const size_t at = node->v.element.start_pos.offset;
        if (at >= from && at < to) best = at;
    }
    const GumboVector* children = ChildrenOf(node);
    for (unsigned i = 0; children && i < children->length; ++i)
        best = std::max(best, LastElementStart(static_cast<const GumboNode*>(children->data[i]), from, to));
    return best;
}

// The node that starts last in the source: the one a window's end is inside. (The rightmost
// node of the tree is not it: at the end of the input the parser adds a body after a head
// whose style ran to the end.)
void LastInSource(const GumboNode* node, const GumboNode*& last, size_t& lastAt) {
    size_t at = 0;
    bool inSource = false;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        inSource = node->v.element.original_tag.length > 0;
        at = node->v.element.start_pos.offset;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
        inSource = true;
        at = node->v.text.start_pos.offset;
    }
    if (inSource && (!last || at >= lastAt)) {
        last = node;
        lastAt = at;
    }
    const GumboVector* children = ChildrenOf(node);
    for (unsigned i = 0; children && i < children->length; ++i)
        LastInSource(static_cast<const GumboNode*>(children->data[i]), last, lastAt);
}

}  // namespace

TPageText::TPageText() : FHash(QCryptographicHash::Sha256) {}

void TPageText::Feed(std::string_view bytes) {
    if (FBodyBytes + bytes.size() > MaxBody) {
        bytes = bytes.substr(0, MaxBody - FBodyBytes);
        FBodyCut = true;
    }
    FBodyBytes += bytes.size();
    FPending.append(bytes);
    while (FPending.size() >= 2 * Window) ParseWindow(false);
}

void TPageText::Finish() {
    if (!FDigest.empty()) return;
    while (!FPending.empty()) ParseWindow(true);
    FDigest = "sha256:" + FHash.result().toHex().toStdString();
}

void TPageText::ParseWindow(bool last) {
    // The window: the reopening tag, then at most two window sizes of body. Its end depends on
    // the bytes alone, never on how they arrived, so the same body always gives the same text.
    const size_t take = last ? std::min(FPending.size(), 2 * Window) : 2 * Window;
    std::string input = FReopen;
    const size_t base = input.size();
    input.append(FPending, 0, take);
    FArena.Reset();
    const GumboOutput* const output = FArena.Parse(input);

    // Cut where an element starts in the second half: the tokenizer is between tags there, so
    // the next window starts cleanly. Without one the window is taken whole, and the next opens
    // inside the raw-text element or comment this one ends in.
    size_t cut = input.size();
    const bool wholeWindow = last && take == FPending.size();
    if (!wholeWindow) {
        const size_t at = LastElementStart(output->document, base + Window, input.size());
        if (at > base) cut = at;
    }
    TWindowWalk walk{cut, {}};
    walk.Walk(output->document, false);
    for (std::string_view run : walk.Runs) AddLine(run);

    FReopen.clear();
    if (cut == input.size() && !wholeWindow) {
        const GumboNode* end = nullptr;
        size_t endAt = 0;
        LastInSource(output->document, end, endAt);
        if (end && end->type == GUMBO_NODE_COMMENT) {
            const GumboStringPiece& original = end->v.text.original_text;
            const std::string_view source(original.data, original.length);
            if (source.size() < 7 || source.substr(source.size() - 3) != "-->") FReopen = "<!--";
        } else if (end) {
            for (const GumboNode* n = end; n; n = n->parent) {
                if (n->type != GUMBO_NODE_ELEMENT) continue;
                if (const char* tag = ReopenTagOf(n->v.element.tag); tag && n->v.element.original_end_tag.length == 0) {
                    FReopen = tag;
                    break;
                }
            }
        }
    }
    FPending.erase(0, cut - base);
}

void TPageText::AddLine(std::string_view text) {
    // Collapse every run of white space to one space and drop it at both ends.
    std::string line;
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    if (line.empty()) return;
    const std::string_view separator = FFirstLine ? std::string_view() : std::string_view("\n");
    FFirstLine = false;
    FHash.addData(QByteArrayView(separator.data(), static_cast<qsizetype>(separator.size())));
    FHash.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    if (FTextCut) return;
    if (FText.size() + separator.size() + line.size() > MaxKeptText) {
        FTextCut = true;
        return;
    }
    FText.append(separator);
    FText.append(line);
}

std::string PageTextDigest(std::string_view html) {
    TPageText text;
    text.Feed(html);
    text.Finish();
    return text.Digest();
}

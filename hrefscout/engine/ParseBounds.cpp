#include "ParseBounds.h"

#include "AsciiText.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

using namespace parse_bounds;

// From this depth on, an end tag that closes nothing is left out.
constexpr size_t DeepStack = 128;

constexpr uint64_t NameHash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 1099511628211ull;
    }
    return h;
}

// What the tree construction does with an element of a name, as far as the model needs it.
enum : uint32_t {
    Void = 1u << 0,         // never open: <br>, <img>, ...
    RawText = 1u << 1,      // content read as text up to its end tag: <style>, <title>, ...
    ScriptData = 1u << 2,   // <script>: as RawText, with the escapes of script data
    PlainText = 1u << 3,    // <plaintext>: the rest of the page is its text
    Structure = 1u << 4,    // <html>, <head>, <body>, <frameset>: never nest in a body
    Special = 1u << 5,      // stops the walk of an end tag of another name
    Boundary = 1u << 6,     // ends a scope: <table>, <td>, <template>, ...
    ClosesP = 1u << 7,      // closes an open <p> first
    Formatting = 1u << 8,   // kept in the list of formatting elements and rebuilt
    Marker = 1u << 9,       // the list of formatting elements starts again inside it
    Breakout = 1u << 10,    // leaves foreign content (SVG, MathML)
    Heading = 1u << 11,
};

struct TNameFlags {
    std::string_view Name;
    uint32_t Flags;
};

constexpr TNameFlags NameTable[] = {
    {"a", Formatting},
    {"address", Special | ClosesP},
    {"applet", Special | Boundary | Marker},
    {"area", Void | Special},
    {"article", Special | ClosesP},
    {"aside", Special | ClosesP},
    {"b", Formatting | Breakout},
    {"base", Void | Special},
    {"basefont", Void | Special},
    {"bgsound", Void | Special},
    {"big", Formatting | Breakout},
    {"blockquote", Special | ClosesP | Breakout},
    {"body", Structure | Special | Breakout},
    {"br", Void | Special | Breakout},
    {"button", Special},
    {"caption", Special | Boundary | Marker},
    {"center", Special | ClosesP | Breakout},
    {"code", Formatting | Breakout},
    {"col", Void | Special},
    {"colgroup", Special},
    {"dd", Special | ClosesP | Breakout},
    {"details", Special | ClosesP},
    {"dialog", ClosesP},
    {"dir", Special | ClosesP},
    {"div", Special | ClosesP | Breakout},
    {"dl", Special | ClosesP | Breakout},
    {"dt", Special | ClosesP | Breakout},
    {"em", Formatting | Breakout},
    {"embed", Void | Special | Breakout},
    {"fieldset", Special | ClosesP},
    {"figcaption", Special | ClosesP},
    {"figure", Special | ClosesP},
    {"font", Formatting},
    {"footer", Special | ClosesP},
    {"form", Special | ClosesP},
    {"frame", Void | Special},
    {"frameset", Structure | Special},
    {"h1", Special | ClosesP | Breakout | Heading},
    {"h2", Special | ClosesP | Breakout | Heading},
    {"h3", Special | ClosesP | Breakout | Heading},
    {"h4", Special | ClosesP | Breakout | Heading},
    {"h5", Special | ClosesP | Breakout | Heading},
    {"h6", Special | ClosesP | Breakout | Heading},
    {"head", Structure | Special | Breakout},
    {"header", Special | ClosesP},
    {"hgroup", Special | ClosesP},
    {"hr", Void | Special | ClosesP | Breakout},
    {"html", Structure | Special | Boundary},
    {"i", Formatting | Breakout},
    {"iframe", RawText | Special},
    {"image", Void},
    {"img", Void | Special | Breakout},
    {"input", Void | Special},
    {"keygen", Void | Special},
    {"li", Special | ClosesP | Breakout},
    {"link", Void | Special},
    {"listing", Special | ClosesP | Breakout},
    {"main", Special | ClosesP},
    {"marquee", Special | Boundary | Marker},
    {"menu", Special | ClosesP | Breakout},
    {"meta", Void | Special | Breakout},
    {"nav", Special | ClosesP},
    {"nobr", Formatting | Breakout},
    {"noembed", RawText | Special},
    {"noframes", RawText | Special},
    {"noscript", Special},  // the parser reads it as markup, as with scripts off
    {"object", Special | Boundary | Marker},
    {"ol", Special | ClosesP | Breakout},
    {"p", Special | ClosesP | Breakout},
    {"param", Void | Special},
    {"plaintext", PlainText | Special | ClosesP},
    {"pre", Special | ClosesP | Breakout},
    {"ruby", Breakout},
    {"s", Formatting | Breakout},
    {"script", ScriptData | Special},
    {"search", Special | ClosesP},
    {"section", Special | ClosesP},
    {"select", Special},
    {"small", Formatting | Breakout},
    {"source", Void | Special},
    {"span", Breakout},
    {"strike", Formatting | Breakout},
    {"strong", Formatting | Breakout},
    {"style", RawText | Special},
    {"sub", Breakout},
    {"summary", Special | ClosesP},
    {"sup", Breakout},
    {"table", Special | Boundary | ClosesP | Breakout},
    {"tbody", Special},
    {"td", Special | Boundary | Marker},
    {"template", Special | Boundary | Marker},
    {"textarea", RawText | Special},
    {"tfoot", Special},
    {"th", Special | Boundary | Marker},
    {"thead", Special},
    {"title", RawText | Special},
    {"tr", Special},
    {"track", Void | Special},
    {"tt", Formatting | Breakout},
    {"u", Formatting | Breakout},
    {"ul", Special | ClosesP | Breakout},
    {"var", Breakout},
    {"wbr", Void | Special},
    {"xmp", RawText | Special | ClosesP},
};

uint32_t FlagsOf(uint64_t name) {
    static const std::unordered_map<uint64_t, uint32_t> table = [] {
        std::unordered_map<uint64_t, uint32_t> t;
        for (const TNameFlags& n : NameTable) t.emplace(NameHash(n.Name), n.Flags);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

constexpr uint64_t HA = NameHash("a"), HAddress = NameHash("address"), HButton = NameHash("button"),
                   HCaption = NameHash("caption"), HColgroup = NameHash("colgroup"), HDd = NameHash("dd"),
                   HDiv = NameHash("div"), HDt = NameHash("dt"), HFont = NameHash("font"), HForm = NameHash("form"),
                   HLi = NameHash("li"), HMath = NameHash("math"), HNobr = NameHash("nobr"),
                   HOptgroup = NameHash("optgroup"), HOption = NameHash("option"), HP = NameHash("p"),
                   HRb = NameHash("rb"), HRp = NameHash("rp"), HRt = NameHash("rt"), HRtc = NameHash("rtc"),
                   HRuby = NameHash("ruby"), HSelect = NameHash("select"), HSvg = NameHash("svg"),
                   HTable = NameHash("table"), HTbody = NameHash("tbody"), HTd = NameHash("td"),
                   HTfoot = NameHash("tfoot"), HTh = NameHash("th"), HThead = NameHash("thead"),
                   HTr = NameHash("tr"), HForeignObject = NameHash("foreignObject"), HDesc = NameHash("desc"),
                   HTitle = NameHash("title"), HMi = NameHash("mi"), HMo = NameHash("mo"), HMn = NameHash("mn"),
                   HMs = NameHash("ms"), HMtext = NameHash("mtext"), HScript = NameHash("script"),
                   HTemplate = NameHash("template"), HInput = NameHash("input"), HKeygen = NameHash("keygen"),
                   HTextarea = NameHash("textarea"), HBr = NameHash("br"),
                   HAnnotationXml = NameHash("annotation-xml");

// Attributes kept past MaxAttributes, the first of each name: those the reading takes (an
// anchor's href and the sizes and dates of the program's own files) and those that steer the
// tree construction (a hidden <input>'s type, <font>'s leaving of foreign content, ...).
constexpr std::string_view KeptAttributes[] = {"href", "content_length", "last_modified", "type",
                                               "encoding", "color", "face", "size"};
constexpr uint32_t EncodingAttribute = 1u << 4;
constexpr uint32_t FontBreakoutAttributes = (1u << 5) | (1u << 6) | (1u << 7);

int KeptAttributeIndex(std::string_view name) {
    for (size_t i = 0; i < std::size(KeptAttributes); ++i)
        if (EqualsNoCase(name, KeptAttributes[i])) return static_cast<int>(i);
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class TSpace : uint8_t { Html, Svg, Math };

// One element of the model's stack of open elements. An element that leaves the stack from its
// middle (a formatting element closed around a block) stays as a dead entry until the ones
// above it go.
struct TOpen {
    uint64_t Name = 0;
    uint32_t Flags = 0;
    TSpace Space = TSpace::Html;
    bool ForeignContent = false;  // its children are foreign content
    bool Live = true;
    // The index of the nearest entry at or below this one of each kind, -1 for none.
    int32_t NearestSpecial = -1;
    int32_t NearestBoundary = -1;
    int32_t NearestButtonBoundary = -1;
    int32_t NearestListStop = -1;  // special, other than <address>, <div>, <p>
    int32_t NearestMarker = -1;
    size_t FormattingMark = 0;     // a marker: the length of the formatting list at its start
};

enum class TStart { Keep, Drop, Raw };

class TBounder {
public:
    explicit TBounder(std::string_view text) : T(text) {}

    bool Run(std::string& bounded) {
        while (P < T.size()) {
            const size_t lt = T.find('<', P);
            if (lt == std::string_view::npos) break;
            P = lt;
            ReadMarkup();
        }
        if (!FEdited) return false;
        FOut.append(T.substr(FCopied));
        bounded = std::move(FOut);
        return true;
    }

private:
    std::string_view T;
    size_t P = 0;

    std::string FOut;
    size_t FCopied = 0;
    bool FEdited = false;

    struct TSpan {
        size_t From, To;
    };
    std::vector<TSpan> FCutAttributes;

    std::vector<TOpen> FStack;
    size_t FDepth = 0;  // live entries
    std::unordered_map<uint64_t, std::vector<int32_t>> FOpenAt;  // live entries by name, lowest first
    std::unordered_map<uint64_t, size_t> FLeftOut;  // start tags left out whose end tag is still to come

    // The list of formatting elements: names in order, with which are still in it.
    struct TFormatting {
        uint64_t Name;
        bool Live;
    };
    std::vector<TFormatting> FFormatting;
    size_t FFormattingLive = 0;
    std::unordered_map<uint64_t, std::vector<size_t>> FFormattingAt;

    char At(size_t i) const { return i < T.size() ? T[i] : '\0'; }

    void Cut(size_t from, size_t to, std::string_view with) {
        FOut.append(T.substr(FCopied, from - FCopied));
        FOut.append(with);
        FCopied = to;
        FEdited = true;
    }

    void SkipPast(std::string_view end) {
        const size_t e = T.find(end, P);
        P = e == std::string_view::npos ? T.size() : e + end.size();
    }

    void ReadMarkup() {
        const char c = At(P + 1);
        if (IsAlpha(c)) return ReadTag(false);
        if (c == '/') {
            if (IsAlpha(At(P + 2))) return ReadTag(true);
            P += 2;
            if (At(P) == '>') {
                ++P;
                return;
            }
            return SkipPast(">");  // a bogus comment
        }
        if (c == '!') {
            if (T.compare(P, 4, "<!--") == 0) return ReadComment();
            if (InForeignContent() && T.compare(P, 9, "<![CDATA[") == 0) {
                P += 9;
                return SkipPast("]]>");
            }
            P += 2;
            return SkipPast(">");  // a doctype or a bogus comment
        }
        if (c == '?') return SkipPast(">");
        ++P;
    }

    void ReadComment() {
        size_t q = P + 4;
        if (At(q) == '>') {
            P = q + 1;
            return;
        }
        if (At(q) == '-' && At(q + 1) == '>') {
            P = q + 2;
            return;
        }
        for (;;) {
            const size_t d = T.find("--", q);
            if (d == std::string_view::npos) {
                P = T.size();
                return;
            }
            if (At(d + 2) == '>') {
                P = d + 3;
                return;
            }
            if (At(d + 2) == '!' && At(d + 3) == '>') {
                P = d + 4;
                return;
            }
            q = d + 1;
        }
    }

    // From "<" (or "</") to past the tag's ">"; a tag that the text ends in is no tag.
    void ReadTag(bool endTag) {
        const size_t start = P;
        size_t q = P + (endTag ? 2 : 1);
        const size_t nameStart = q;
        while (q < T.size() && !IsSpace(T[q]) && T[q] != '/' && T[q] != '>') ++q;
        const std::string_view name = T.substr(nameStart, q - nameStart);

        FCutAttributes.clear();
        uint32_t kept = 0;  // KeptAttributes seen, by index
        size_t count = 0;
        bool selfClosing = false;
        for (;;) {
            while (q < T.size() && IsSpace(T[q])) ++q;
            if (q >= T.size()) {
                P = T.size();
                return;
            }
            if (T[q] == '/') {
                if (At(q + 1) == '>') {
                    selfClosing = true;
                    q += 2;
                    break;
                }
                ++q;
                continue;
            }
            if (T[q] == '>') {
                ++q;
                break;
            }
            // An attribute: its name (the first character whatever it is), then "=" and a value.
            const size_t attrStart = q++;
            while (q < T.size() && !IsSpace(T[q]) && T[q] != '/' && T[q] != '>' && T[q] != '=') ++q;
            const std::string_view attrName = T.substr(attrStart, q - attrStart);
            size_t r = q;
            while (r < T.size() && IsSpace(T[r])) ++r;
            if (At(r) == '=') {
                ++r;
                while (r < T.size() && IsSpace(T[r])) ++r;
                if (At(r) == '"' || At(r) == '\'') {
                    const size_t close = T.find(T[r], r + 1);
                    if (close == std::string_view::npos) {
                        P = T.size();
                        return;
                    }
                    q = close + 1;
                } else {
                    q = r;
                    while (q < T.size() && !IsSpace(T[q]) && T[q] != '>') ++q;
                }
            }
            ++count;
            const int index = KeptAttributeIndex(attrName);
            const bool first = index >= 0 && !(kept & (1u << index));
            if (index >= 0) kept |= 1u << index;
            if (count > MaxAttributes && !first) FCutAttributes.push_back({attrStart, q});
        }

        const uint64_t hash = NameHash(name);
        const TStart what = endTag ? (EndTag(hash) ? TStart::Drop : TStart::Keep)
                                   : StartTag(hash, selfClosing, kept);
        if (what == TStart::Drop) {
            Cut(start, q, {});
        } else {
            // A blank in place of each attribute keeps the ones around it apart.
            for (const TSpan& s : FCutAttributes) Cut(s.From, s.To, " ");
        }
        P = q;
        if (what == TStart::Raw) SkipRawText(name, FlagsOf(hash));
    }

    // Whether "</name" begins at q, followed by what ends a tag name.
    bool IsEndTagAt(size_t q, std::string_view name) const {
        if (At(q) != '<' || At(q + 1) != '/' || T.size() - q - 2 < name.size()) return false;
        if (!EqualsNoCase(T.substr(q + 2, name.size()), name)) return false;
        const char c = At(q + 2 + name.size());
        return c == '\0' || IsSpace(c) || c == '/' || c == '>';
    }

    bool IsStartTagAt(size_t q, std::string_view name) const {
        if (At(q) != '<' || T.size() - q - 1 < name.size()) return false;
        if (!EqualsNoCase(T.substr(q + 1, name.size()), name)) return false;
        const char c = At(q + 1 + name.size());
        return IsSpace(c) || c == '/' || c == '>';
    }

    // Past an element's text content, to its end tag (which is read as a tag).
    void SkipRawText(std::string_view name, uint32_t flags) {
        if (flags & PlainText) {
            P = T.size();
            return;
        }
        if (flags & ScriptData) return SkipScriptData();
        for (;;) {
            const size_t e = T.find("</", P);
            if (e == std::string_view::npos) {
                P = T.size();
                return;
            }
            P = e;
            if (IsEndTagAt(e, name)) return;
            P = e + 2;
        }
    }

    // Script data, with "<!--" that escapes and "<script>" inside an escape that escapes twice.
    void SkipScriptData() {
        enum { Data, Escaped, DoubleEscaped } state = Data;
        size_t q = P;
        while (q < T.size()) {
            const char c = T[q];
            if (state != Data && c == '-' && At(q + 1) == '-') {
                while (At(q) == '-') ++q;
                if (At(q) == '>') {
                    state = Data;
                    ++q;
                }
                continue;
            }
            if (c == '<') {
                if (state != DoubleEscaped && IsEndTagAt(q, "script")) {
                    P = q;
                    return;
                }
                if (state == Data && T.compare(q, 4, "<!--") == 0) {
                    state = Escaped;
                    q += 2;  // at the "--", which may already be followed by ">"
                    continue;
                }
                if (state == Escaped && IsStartTagAt(q, "script")) {
                    state = DoubleEscaped;
                    q += 7;
                    continue;
                }
                if (state == DoubleEscaped && IsEndTagAt(q, "script")) {
                    state = Escaped;
                    q += 8;
                    continue;
                }
            }
            ++q;
        }
        P = T.size();
    }

    // ---- the model of the open elements

    bool InForeignContent() const { return !FStack.empty() && FStack.back().ForeignContent; }

    int32_t OpenAt(uint64_t name) const {
        const auto it = FOpenAt.find(name);
        return it == FOpenAt.end() || it->second.empty() ? -1 : it->second.back();
    }

    int32_t Top() const { return static_cast<int32_t>(FStack.size()) - 1; }
    const TOpen* Current() const { return FStack.empty() ? nullptr : &FStack.back(); }
    // Whether an entry of a kind lies above the one at pos (the field names the kind).
    bool Above(int32_t pos, int32_t TOpen::*nearest) const { return !FStack.empty() && FStack.back().*nearest > pos; }

    void Push(uint64_t name, uint32_t flags, TSpace space, bool foreignContent) {
        TOpen e;
        e.Name = name;
        e.Flags = flags;
        e.Space = space;
        e.ForeignContent = foreignContent;
        const int32_t at = static_cast<int32_t>(FStack.size());
        const TOpen* below = Current();
        auto nearest = [&](bool is, int32_t TOpen::*field) { return is ? at : below ? below->*field : -1; };
        e.NearestSpecial = nearest(flags & Special, &TOpen::NearestSpecial);
        e.NearestBoundary = nearest(flags & Boundary, &TOpen::NearestBoundary);
        e.NearestButtonBoundary =
            nearest((flags & Boundary) || (name == HButton && space == TSpace::Html), &TOpen::NearestButtonBoundary);
        e.NearestListStop =
            nearest((flags & Special) && !(space == TSpace::Html && (name == HAddress || name == HDiv || name == HP)),
                    &TOpen::NearestListStop);
        e.NearestMarker = nearest(flags & Marker, &TOpen::NearestMarker);
        e.FormattingMark = FFormatting.size();
        FStack.push_back(e);
        FOpenAt[name].push_back(at);
        ++FDepth;
    }

    // Takes the entries from pos up off the stack.
    void PopTo(int32_t pos) {
        while (Top() >= pos && !FStack.empty()) {
            const TOpen& e = FStack.back();
            if (e.Live) {
                FOpenAt[e.Name].pop_back();
                --FDepth;
            }
            if (e.Flags & Marker) ClearFormattingTo(e.FormattingMark);
            FStack.pop_back();
        }
        while (!FStack.empty() && !FStack.back().Live) FStack.pop_back();
    }

    // The element at pos, the topmost of its name, leaves the stack from below others.
    void TakeOut(int32_t pos) {
        TOpen& e = FStack[static_cast<size_t>(pos)];
        e.Live = false;
        FOpenAt[e.Name].pop_back();
        --FDepth;
    }

    void ClearFormattingTo(size_t length) {
        while (FFormatting.size() > length) {
            const TFormatting& f = FFormatting.back();
            if (f.Live) {
                FFormattingAt[f.Name].pop_back();
                --FFormattingLive;
            }
            FFormatting.pop_back();
        }
    }

    void AddFormatting(uint64_t name) {
        FFormattingAt[name].push_back(FFormatting.size());
        FFormatting.push_back({name, true});
        ++FFormattingLive;
    }

    // Whether the list holds an element of the name after its last marker.
    bool InFormattingList(uint64_t name) const {
        const auto it = FFormattingAt.find(name);
        if (it == FFormattingAt.end() || it->second.empty()) return false;
        const TOpen* c = Current();
        const size_t mark =
            c && c->NearestMarker >= 0 ? FStack[static_cast<size_t>(c->NearestMarker)].FormattingMark : 0;
        return it->second.back() >= mark;
    }

    // An end tag of a formatting element (the adoption agency, as far as the stack goes): out of
    // the list, and off the stack with what is above it, or from under a block that stays.
    void EndFormatting(uint64_t name) {
        const int32_t pos = OpenAt(name);
        if (pos >= 0 && Above(pos, &TOpen::NearestBoundary)) return;  // not in scope: ignored
        auto& at = FFormattingAt[name];
        if (!at.empty()) {
            FFormatting[at.back()].Live = false;
            at.pop_back();
            --FFormattingLive;
        }
        if (pos < 0) return;
        if (Above(pos, &TOpen::NearestSpecial))
            TakeOut(pos);
        else
            PopTo(pos);
    }

    void ClosePInButtonScope() {
        const int32_t pos = OpenAt(HP);
        if (pos >= 0 && !Above(pos, &TOpen::NearestButtonBoundary)) PopTo(pos);
    }

    TStart LeaveOut(uint64_t name) {
        ++FLeftOut[name];
        return TStart::Drop;
    }

    // attributes: the KeptAttributes the tag has, by index.
    TStart StartTag(uint64_t name, bool selfClosing, uint32_t attributes) {
        const bool fontBreakout = (attributes & FontBreakoutAttributes) != 0;
        const uint32_t flags = FlagsOf(name);
        if (InForeignContent() && !(flags & Breakout) && !(name == HFont && fontBreakout))
            return ForeignStartTag(name, selfClosing, (attributes & EncodingAttribute) != 0);
        // What is left out changes nothing in the model: it is decided before anything closes.
        if (!(flags & (Structure | Void | RawText | ScriptData | PlainText)) && name != HA) {
            if (FDepth >= MaxOpenElements) return LeaveOut(name);
            if ((flags & Formatting) && FFormattingLive >= MaxOpenFormatting) return LeaveOut(name);
        }
        while (InForeignContent()) PopTo(Top());
        if (const int32_t select = OpenAt(HSelect); select >= 0 && !Above(select, &TOpen::NearestBoundary)) {
            // Inside a <select> only a few tags count; the others (and the text elements among
            // them) are ignored, so the tokenizer reads on as markup.
            const bool tablePart = name == HTable || name == HCaption || name == HTbody || name == HThead ||
                                   name == HTfoot || name == HTr || name == HTd || name == HTh;
            if (name == HInput || name == HKeygen || name == HTextarea || (tablePart && OpenAt(HTable) >= 0))
                PopTo(select);
            else if (name != HOption && name != HOptgroup && name != HSelect && name != HScript && name != HTemplate)
                return TStart::Keep;
        }
        if (flags & (Structure | Void)) {
            if (flags & ClosesP) ClosePInButtonScope();
            return TStart::Keep;
        }
        if (flags & (RawText | ScriptData | PlainText)) {
            if (flags & ClosesP) ClosePInButtonScope();
            return TStart::Raw;
        }

        const int32_t tablePos = OpenAt(HTable);
        if (name == HTd || name == HTh || name == HTr || name == HTbody || name == HThead || name == HTfoot ||
            name == HCaption || name == HColgroup) {
            if (tablePos < 0) return TStart::Keep;  // no table: the tag is ignored
            int32_t context = tablePos;
            if (name == HTd || name == HTh || name == HTr)
                for (uint64_t section : {HTbody, HThead, HTfoot}) context = std::max(context, OpenAt(section));
            if (name == HTd || name == HTh) context = std::max(context, OpenAt(HTr));
            PopTo(context + 1);
        } else if (name == HTable) {
            if (tablePos >= 0 && tablePos > std::max({OpenAt(HTd), OpenAt(HTh), OpenAt(HCaption)})) PopTo(tablePos);
        } else if (name == HLi || name == HDd || name == HDt) {
            const int32_t pos = name == HLi ? OpenAt(HLi) : std::max(OpenAt(HDd), OpenAt(HDt));
            if (pos >= 0 && !Above(pos, &TOpen::NearestListStop)) PopTo(pos);
        } else if (name == HOption || name == HOptgroup) {
            if (Current() && Current()->Name == HOption) PopTo(Top());
        } else if (name == HButton) {
            const int32_t pos = OpenAt(HButton);
            if (pos >= 0 && !Above(pos, &TOpen::NearestBoundary)) PopTo(pos);
        } else if (name == HSelect) {
            const int32_t pos = OpenAt(HSelect);
            if (pos >= 0) {
                PopTo(pos);
                return TStart::Keep;  // a <select> in a <select> closes it
            }
        } else if (name == HForm) {
            if (OpenAt(HForm) >= 0) return TStart::Keep;  // ignored inside a form
        } else if (name == HA || name == HNobr) {
            if (name == HA ? InFormattingList(HA) : OpenAt(HNobr) >= 0) EndFormatting(name);
        } else if (name == HRb || name == HRtc || name == HRp || name == HRt) {
            const int32_t pos = OpenAt(HRuby);
            if (pos >= 0) PopTo(pos + 1);
        }
        if (flags & ClosesP) ClosePInButtonScope();
        if ((flags & Heading) && Current() && (FlagsOf(Current()->Name) & Heading) && Current()->Space == TSpace::Html)
            PopTo(Top());

        if (name == HSvg || name == HMath) {
            if (!selfClosing) Push(name, 0, name == HSvg ? TSpace::Svg : TSpace::Math, true);
            return TStart::Keep;
        }
        Push(name, flags, TSpace::Html, false);
        if (flags & Formatting) AddFormatting(name);
        return TStart::Keep;
    }

    TStart ForeignStartTag(uint64_t name, bool selfClosing, bool encoding) {
        if (selfClosing) return TStart::Keep;
        if (FDepth >= MaxOpenElements) return LeaveOut(name);
        const TSpace space = Current()->Space;
        const bool integrationPoint =
            (space == TSpace::Svg && (name == HForeignObject || name == HDesc || name == HTitle)) ||
            (space == TSpace::Math && (name == HMi || name == HMo || name == HMn || name == HMs || name == HMtext ||
                                          (name == HAnnotationXml && encoding)));
        Push(name, integrationPoint ? Special | Boundary : 0, space, !integrationPoint);
        return TStart::Keep;
    }

    // Whether the end tag goes: its start tag was left out, or it closes nothing on a deep
    // stack (where the parser would walk the open elements for it).
    bool EndTag(uint64_t name) {
        if (auto it = FLeftOut.find(name); it != FLeftOut.end() && it->second > 0) {
            --it->second;
            return true;
        }
        return !CloseByEndTag(name) && FDepth >= DeepStack;
    }

    // Whether an end tag changes the tree.
    bool CloseByEndTag(uint64_t name) {
        const int32_t pos = OpenAt(name);
        if (InForeignContent() && pos >= 0 && FStack[static_cast<size_t>(pos)].Space != TSpace::Html) {
            PopTo(pos);
            return true;
        }
        const uint32_t flags = FlagsOf(name);
        // </p> and </br> make elements of their own; </body>, </html> and </form> end more
        // than an element.
        if ((flags & Structure) || name == HP || name == HBr || name == HForm) {
            if (name == HP && pos >= 0 && !Above(pos, &TOpen::NearestButtonBoundary)) PopTo(pos);
            return true;
        }
        if (flags & Formatting) {
            if (pos < 0 && !InFormattingList(name)) return false;
            EndFormatting(name);
            return true;
        }
        if (pos < 0) return false;
        if (name == HTable || name == HTbody || name == HThead || name == HTfoot || name == HTr || name == HTd ||
            name == HTh || name == HCaption) {
            // In table scope: only a table or a template above it stops it.
            if (pos < OpenAt(HTable) || pos < OpenAt(HTemplate)) return false;
        } else if (Above(pos, (flags & Special) ? &TOpen::NearestBoundary : &TOpen::NearestSpecial)) {
            return false;
        }
        PopTo(pos);
        return true;
    }
};

}  // namespace

bool BoundMarkupForParse(std::string_view text, std::string& bounded) { return TBounder(text).Run(bounded); }

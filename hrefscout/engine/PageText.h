#pragma once
// The text of a page, for telling whether a page changed: what an HTML5 parser finds as text,
// without markup, scripts, styles and comments, each text run with its white space collapsed and
// on a line of its own, so that a page indented anew or wrapped differently has the same text.
// The body is fed in pieces as it arrives and is never held whole: it is parsed in windows of a
// few KiB cut where an element starts, and a window that ends inside a script, a style or a
// comment opens the next one inside it again. The digest covers at most MaxBody bytes of body.
#include <cstddef>
#include <string>
#include <string_view>

#include <QCryptographicHash>

#include "GumboArena.h"

class TPageText {
public:
    static constexpr size_t MaxBody = 8u << 20;        // bytes of body digested
    static constexpr size_t MaxKeptText = 256u << 10;  // bytes of text kept for showing changes

    TPageText();

    // Takes the next piece of the body. Bytes beyond MaxBody are not read; BodyCut() says so.
    void Feed(std::string_view bytes);
    // The body is complete: parses what is left and makes the digest.
    void Finish();

    // "sha256:" and 64 hex digits of the text; empty before Finish.
    const std::string& Digest() const { return FDigest; }
    // The first MaxKeptText bytes of the text, lines separated by '\n'.
    const std::string& Text() const { return FText; }
    bool BodyCut() const { return FBodyCut; }
    bool TextCut() const { return FTextCut; }

    // The window size: a window is parsed once it holds twice this many bytes.
    static constexpr size_t Window = 16u << 10;

private:
    void ParseWindow(bool last);
    void AddLine(std::string_view text);

    std::string FPending;    // body bytes not parsed yet
    std::string FReopen;     // the tag that reopens the element a window ended inside
    size_t FBodyBytes = 0;
    bool FBodyCut = false;
    bool FTextCut = false;
    bool FFirstLine = true;
    std::string FText;
    std::string FDigest;
    QCryptographicHash FHash;
    TGumboArena FArena;      // the window being parsed; reset for the next
};

// The digest of a whole page at once.
std::string PageTextDigest(std::string_view html);

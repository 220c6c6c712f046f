#pragma once
// One reading of URL references (RFC 3986 section 5, as browsers read http and https URLs: in
// them a backslash counts as a slash, and "http:x" and "http:/x" name a host), in two forms:
//   ResolveURL        a link's URL as a browser makes it from an href value: leading and
//                     trailing blanks and control bytes dropped, tabs and line breaks removed,
//                     the scheme and host in lower case (a host that is not ASCII in its IDNA
//                     form), a port that is the scheme's default dropped, and the bytes that
//                     cannot stand in a URL (blanks, controls, quotes, angle brackets, bytes
//                     above 0x7E) percent-encoded;
//   ResolveReference  the URL a reference names, its bytes kept as they came (what a
//                     redirect's Location names: the request that follows encodes them).
// Dot segments are removed in both.
#include <string>
#include <string_view>

// True when the text begins with a scheme and ':' (an absolute URL).
bool HasURLScheme(std::string_view text);

// The URL that href names, read against base (an absolute URL, or empty for none). Empty when
// href is relative and base cannot serve as a base: then no URL is known.
std::string ResolveURL(std::string_view base, std::string_view href);

// The URL that ref names, read against base; a reference with a scheme that is not one of the
// browsers' special ones (mailto:, ftp is special) stays as it is. Empty when no URL results.
std::string ResolveReference(std::string_view base, std::string_view ref);

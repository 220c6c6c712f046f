#pragma once
// A link's URL as a browser makes it from an href value: leading and trailing blanks and
// control bytes dropped, tabs and line breaks removed, resolved against a base URL (RFC 3986,
// dot segments removed; in http and https URLs a backslash counts as a slash), the scheme and
// host in lower case (a host that is not ASCII in its IDNA form), and the bytes that cannot
// stand in a URL (blanks, controls, quotes, angle brackets, bytes above 0x7E) percent-encoded.
#include <string>
#include <string_view>

// True when the text begins with a scheme and ':' (an absolute URL).
bool HasURLScheme(std::string_view text);

// The URL that href names, read against base (an absolute URL, or empty for none). Empty when
// href is relative and base cannot serve as a base: then no URL is known.
std::string ResolveURL(std::string_view base, std::string_view href);

#pragma once
// The one reading of where a URL's host and port stand, for every unit that needs them.
//
//   scheme://[userinfo@]host[:port][/path][?query][#fragment]
//
// The authority runs from after "://" (from the start when there is none) to the first '/',
// '?' or '#' (or '\' in an http or https URL, as browsers read them). The user information ends at its last '@' and may hold ':'; it is dropped. A host
// in brackets is an IP literal (IPv6): its colons are its own, and only ':' right after the
// closing bracket starts the port. Otherwise the port follows the first ':' (a host name holds
// none).
#include <cstddef>
#include <string_view>

struct TUrlAuthority {
    std::string_view Scheme;  // before "://"; empty when the URL has none
    std::string_view Host;    // without the brackets of a literal
    std::string_view Port;    // the text after ':'; empty when there is none or it is empty
    bool Bracketed = false;   // the host was written in brackets
    // False when a bracketed host lacks its ']' or something other than ':' follows it.
    bool WellFormed = true;
    std::size_t End = 0;      // where the authority ends in the URL (the path starts)
};

TUrlAuthority SplitUrlAuthority(std::string_view url);

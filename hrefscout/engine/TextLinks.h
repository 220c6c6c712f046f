#pragma once
// The http:// and https:// URLs of a plain text, as a linkifier finds them: a URL runs to the
// next blank, control character, quote or angle bracket; trailing punctuation and closing
// brackets without their opening one in the URL are not part of it.
#include <string>
#include <string_view>
#include <vector>

struct TTextLink {
    std::string URL;
    int Line = 0;  // 1-based
};

std::vector<TTextLink> FindTextLinks(std::string_view text);

#pragma once
// A sitemap (<urlset>) or a sitemap index (<sitemapindex>), plain or gzip-compressed, read with
// an XML parser: the <loc> of each <url> (pages) or of each <sitemap> (further sitemaps).
#include "Exception.h"

#include <string>
#include <string_view>
#include <vector>

class ESitemap : public Exception {
public:
    using Exception::Exception;
};

struct TSitemap {
    bool Index = false;             // a sitemap index: Locations are sitemaps
    std::vector<std::string> Locations;
};

// The bytes as they came (gzip when they begin with its magic number). maxBytes bounds the
// unpacked size. Throws ESitemap naming what is wrong (not XML, neither root, too large).
TSitemap ReadSitemap(std::string_view bytes, size_t maxBytes = 64u << 20);

// Gzip-compressed bytes unpacked, at most maxBytes; throws ESitemap when they are damaged or larger.
std::string Gunzip(std::string_view bytes, size_t maxBytes);

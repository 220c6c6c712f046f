// The one URL resolver in its two forms: a link's URL as a browser makes it, and the URL a
// redirect's Location names with its bytes kept.
#include "ResolveURL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A zero byte in a link is a byte like any control byte: percent-encoded as itself.
TEST(ResolveURL, AZeroByteIsEncodedAsItself) {
    EXPECT_EQ(ResolveURL("http://h/d/", std::string("a\0b", 3)), "http://h/d/a%00b");
    EXPECT_EQ(ResolveReference("http://h/d/", std::string("a\0b", 3)), std::string("http://h/d/a\0b", 14));
}

// The port a scheme has when none is written is dropped, as browsers drop it; any other stays.
TEST(ResolveURL, DropsTheSchemesDefaultPort) {
    const struct {
        const char* base;
        const char* href;
        const char* url;
    } cases[] = {
        {"", "http://h:80/", "http://h/"},
        {"", "https://h:443/a", "https://h/a"},
        {"", "HTTP://H:80", "http://h/"},
        {"", "http://h:080/", "http://h/"},
        {"", "http://h:/x", "http://h/x"},
        {"", "http://user:pw@h:80/x", "http://user:pw@h/x"},
        {"", "http://[::1]:80/x", "http://[::1]/x"},
        {"", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"", "http://h:443/", "http://h:443/"},
        {"", "https://h:80/", "https://h:80/"},
        {"", "http://h:8080/", "http://h:8080/"},
        {"", "http://h:08080/", "http://h:8080/"},
        {"", "ftp://h:21/f", "ftp://h/f"},
        {"http://h:80/dir/", "x", "http://h/dir/x"},
        {"http://h/", "//g:80/y", "http://g/y"},
        {"", "http://h:8o/", "http://h:8o/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.href);
        const std::string url = ResolveURL(c.base, c.href);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(ResolveURL(url, url), url) << "read back";
    }
}

// A Location is read against the URL that was asked for, as a browser reads a reference; its
// bytes stay as they came (the request that follows percent-encodes what cannot go on the wire).
TEST(ResolveReference, ReadsALocationKeepingItsBytes) {
    const struct {
        const char* base;
        const char* ref;
        const char* url;
    } cases[] = {
        {"http://h:81/dir/a", "b?q=1", "http://h:81/dir/b?q=1"},
        {"http://h/dir/b?q=1", "../c", "http://h/c"},
        {"http://h/dir/a", "/x/./y/../z", "http://h/x/z"},
        {"http://h/dir/a?q", "?r", "http://h/dir/a?r"},
        {"http://h/dir/a?q", "", "http://h/dir/a?q"},
        {"http://h/dir/a?q", "#f", "http://h/dir/a?q#f"},
        {"http://h/a", "//Other.Test:8080/e", "http://Other.Test:8080/e"},
        {"https://h/a", "//g/e", "https://g/e"},
        {"http://h/a", "HTTPS://G.test/Up", "https://G.test/Up"},
        {"http://h/a", "http://g:80/x", "http://g:80/x"},
        {"http://h/a", "/p?q={a}|'b' \"c\"", "http://h/p?q={a}|'b' \"c\""},
        {"http://h/a", "/caf\xC3\xA9 x", "http://h/caf\xC3\xA9 x"},
        {"http://h/a", "/%7e%2F", "http://h/%7e%2F"},
        {"http://h/d/a", "\\back\\slash", "http://h/back/slash"},
        {"http://h/a", "ftp://g/f", "ftp://g/f"},
        {"http://h/a", "mailto:x@y", "mailto:x@y"},
        {"http://h/a", "http:///x", "http://x/"},
        {"http://h/a", "http:///", ""},
        {"http://[::1]:8/a", "b", "http://[::1]:8/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
        EXPECT_EQ(ResolveReference(c.base, c.ref), c.url);
    }
}

}  // namespace

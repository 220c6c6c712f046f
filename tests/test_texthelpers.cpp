// The shared text helpers: ASCII case folding, decimal numbers read whole, and the one reading
// of a URL's host and port that the check run's host key and the HTTP client share.
#include "AsciiText.h"
#include "CheckRun.h"
#include "UrlAuthority.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// '@', '[', '`' and '{' stand directly before and after the two letter ranges, so a range one too
// wide shows here. Bytes from 0x80 up must pass unchanged.
TEST(AsciiText, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLowerCased("AbC-Z@[`{\x93\xfa\xc3\x84"), "abc-z@[`{\x93\xfa\xc3\x84");
    EXPECT_EQ(AsciiUpperCased("aBc-z@[`{\x93\xfa\xc3\xa4"), "ABC-Z@[`{\x93\xfa\xc3\xa4");
    EXPECT_TRUE(EqualsNoCase("Content-Length", "content-LENGTH"));
    // 0x84 and 0xa4 differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would
    // make them equal.
    EXPECT_FALSE(EqualsNoCase("\xc3\x84", "\xc3\xa4")) << "bytes of a multi-byte character never fold";
    EXPECT_FALSE(EqualsNoCase("ab", "abc"));
    EXPECT_TRUE(StartsWithNoCase("HTTPS://x", "https://"));
    // The text is shorter than the prefix, so the comparison must stop at its end.
    EXPECT_FALSE(StartsWithNoCase("http:", "http://"));
}

TEST(AsciiText, PercentSequencesDecoded) {
    const std::pair<const char*, std::string> cases[] = {
        {"a%20b", "a b"}, {"%E6%97%85", "\xE6\x97\x85"}, {"%e6%97%85", "\xE6\x97\x85"}, {"100%", "100%"},
        {"%4", "%4"},     {"%zz%41", "%zzA"},               {"%%41", "%A"},                 {"%00x", std::string("\0x", 2)},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(PercentDecoded(text), decoded) << text;
}

TEST(AsciiText, DecimalNumbersReadWhole) {
    // No sign, space or trailing character is accepted, and a number beyond the type's range is
    // refused rather than wrapped or clamped.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } digitsOnly[] = {
        {"0", true, 0},           {"007", true, 7},        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0}, {"", false, 0},          {"+1", false, 0},
        {"-1", false, 0},         {" 1", false, 0},        {"1 ", false, 0},
        {"1x", false, 0},         {"0x10", false, 0},      {"99999999999999999999", false, 0},
    };
    for (const auto& c : digitsOnly) {
        // -7 is not among the expected values, so it shows that a failed read leaves the caller's
        // variable untouched.
        int32_t v = -7;
        EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    // One sign at most, with at least one digit after it. INT32_MIN has no positive counterpart in
    // 32 bits, so reading the digits as a positive int32_t and negating would miss it.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } signedCases[] = {
        {"+5", true, 5},          {"-5", true, -5},         {"-2147483648", true, INT32_MIN},
        {"-2147483649", false, 0}, {"+", false, 0},          {"-", false, 0},
        {"+-5", false, 0},        {"-+5", false, 0},        {"--5", false, 0},
        {"5-", false, 0},         {"", false, 0},
    };
    for (const auto& c : signedCases) {
        int32_t v = -7;
        EXPECT_EQ(ParseSignedDecimal(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    // The limit follows the type of the output variable: 65535 is the largest uint16_t.
    uint16_t port = 0;
    EXPECT_TRUE(ParseDecimal("65535", port));
    EXPECT_FALSE(ParseDecimal("65536", port));
}

TEST(UrlAuthority, HostAndPortOfEveryForm) {
    // The last '@' ends the user information, so "a@b:1@c:2" gives host c and port 2. The port is
    // plain text that is not checked here: "a:b:c" has port "b:c" and still counts as well formed.
    const struct {
        const char* url;
        const char* host;
        const char* port;
        // wellFormed is false for a bracket that is not closed, or one followed by something other
        // than a port, as in "[::1]x".
        bool bracketed, wellFormed;
        size_t end;
    } cases[] = {
        {"http://example.com/a", "example.com", "", false, true, 18},
        {"http://example.com:8080/a", "example.com", "8080", false, true, 23},
        {"http://example.com:/", "example.com", "", false, true, 19},
        {"http://example.com", "example.com", "", false, true, 18},
        {"http://example.com?q=a:b", "example.com", "", false, true, 18},
        {"http://example.com#x:1", "example.com", "", false, true, 18},
        {"http://user:pw@example.com:81/", "example.com", "81", false, true, 29},
        {"http://us:er@pw:x@example.com/", "example.com", "", false, true, 29},
        {"http://a@b:1@c:2/", "c", "2", false, true, 16},
        {"http://[::1]/", "::1", "", true, true, 12},
        {"http://[::1]:8080/", "::1", "8080", true, true, 17},
        {"http://[2001:db8::7]:81", "2001:db8::7", "81", true, true, 23},
        {"http://u:p@[fe80::1]:9/", "fe80::1", "9", true, true, 22},
        {"http://[::1/", "::1", "", true, false, 11},
        {"http://[::1]x/", "::1", "", true, false, 13},
        {"http://a:b:c/", "a", "b:c", false, true, 12},
        {"example.com:99/x", "example.com", "99", false, true, 14},
        // In http and https a backslash is a slash, as browsers read them; elsewhere it is not.
        {"http://a.example\\@b.example/", "a.example", "", false, true, 16},
        {"HTTPS://a.example:8443\\x", "a.example", "8443", false, true, 22},
        {"ftp://a.example\\@b.example/", "b.example", "", false, true, 26},
        {"http://", "", "", false, true, 7},
    };
    for (const auto& c : cases) {
        // Names the URL in a failure message, as the checks below show only the differing values.
        SCOPED_TRACE(c.url);
        const TUrlAuthority a = SplitUrlAuthority(c.url);
        EXPECT_EQ(a.Host, c.host);
        EXPECT_EQ(a.Port, c.port);
        EXPECT_EQ(a.Bracketed, c.bracketed);
        EXPECT_EQ(a.WellFormed, c.wellFormed);
        EXPECT_EQ(a.End, c.end);
    }
}

// The check run's host key reads the URL as the client does: a ':' in the user information or
// inside an IPv6 literal is no port.
TEST(UrlAuthority, TheHostKeyFollowsTheSameReading) {
    // The key is the host in lower case, a colon and the port, with 80 or 443 filled in by scheme.
    // IPv6 hosts get their brackets back, since "2001:db8::7:81" would not show where the port
    // starts.
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://us:er@Example.com/", "example.com:80"},
        {"https://us:er@Example.com/", "example.com:443"},
        {"http://[2001:DB8::7]/", "[2001:db8::7]:80"},
        {"http://[2001:db8::7]:81/", "[2001:db8::7]:81"},
        {"https://u:p@[fe80::1]/", "[fe80::1]:443"},
        {"http://a@b:1@c:2/", "c:2"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostKeyOf(c.url), c.key) << c.url;
}

}  // namespace

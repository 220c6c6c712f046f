#include "ResolveURL.h"

#include "AsciiText.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSlash(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The length of the scheme before its ':', or 0 when the text has none.
size_t SchemeLength(std::string_view s) {
    if (s.empty() || !IsLetter(s[0])) return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return i;
        if (!(IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) return 0;
    }
    return 0;
}

// Schemes whose URLs always have a host and in which a backslash is a slash.
bool IsSpecial(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" || scheme == "wss";
}

// What the browser drops from an href before reading it.
std::string Cleaned(std::string_view href) {
    size_t b = 0, e = href.size();
    while (b < e && static_cast<unsigned char>(href[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(href[e - 1]) <= 0x20) --e;
    std::string out;
    out.reserve(e - b);
    for (size_t i = b; i < e; ++i)
        if (href[i] != '\t' && href[i] != '\n' && href[i] != '\r') out += href[i];
    return out;
}

struct TParts {
    std::string Scheme;  // lower case; empty in a relative reference
    bool HasAuthority = false;
    std::string Authority;
    std::string Path;
    bool HasQuery = false;
    std::string Query;
    bool HasFragment = false;
    std::string Fragment;
};

// Splits what follows the scheme (or a whole relative reference).
TParts Split(std::string_view s, bool special, bool absolute) {
    TParts t;
    size_t p = 0;
    const size_t n = s.size();
    if (special && absolute) {
        // "http:example.com", "http:/x", "http:\\x" all name a host, as browsers read them.
        while (p < n && IsSlash(s[p], true)) ++p;
        t.HasAuthority = true;
    } else if (n >= 2 && IsSlash(s[0], special) && IsSlash(s[1], special)) {
        p = 2;
        t.HasAuthority = true;
    }
    if (t.HasAuthority) {
        const size_t b = p;
        while (p < n && !IsSlash(s[p], special) && s[p] != '?' && s[p] != '#') ++p;
        t.Authority.assign(s.substr(b, p - b));
    }
    const size_t pathStart = p;
    while (p < n && s[p] != '?' && s[p] != '#') ++p;
    t.Path.assign(s.substr(pathStart, p - pathStart));
    if (special)
        for (char& c : t.Path)
            if (c == '\\') c = '/';
    if (p < n && s[p] == '?') {
        const size_t b = ++p;
        while (p < n && s[p] != '#') ++p;
        t.HasQuery = true;
        t.Query.assign(s.substr(b, p - b));
    }
    if (p < n && s[p] == '#') {
        t.HasFragment = true;
        t.Fragment.assign(s.substr(p + 1));
    }
    return t;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            size_t end = in.find('/', in[0] == '/' ? 1 : 0);
            if (end == std::string_view::npos) end = in.size();
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

// RFC 3986, 5.2.3.
std::string Merge(const TParts& base, std::string_view refPath) {
    if (base.HasAuthority && base.Path.empty()) return "/" + std::string(refPath);
    const size_t slash = base.Path.rfind('/');
    if (slash == std::string::npos) return std::string(refPath);
    return base.Path.substr(0, slash + 1) + std::string(refPath);
}

void Encode(std::string& out, std::string_view part, std::string_view extra) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || extra.find(ch) != std::string_view::npos) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
}

// The port a scheme has when none is written.
std::string_view DefaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

// The parts of an authority: user information up to its '@', the host (brackets and all for an
// IPv6 literal), and the port after its ':' (hasPort even when it is empty).
struct TAuthority {
    std::string_view UserInfo;  // with its '@'
    std::string_view Host;
    bool HasPort = false;
    std::string_view Port;
};

TAuthority SplitAuthority(std::string_view authority) {
    TAuthority a;
    const size_t at = authority.rfind('@');
    const size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
    a.UserInfo = authority.substr(0, hostStart);
    size_t colon = std::string_view::npos;
    if (hostStart < authority.size() && authority[hostStart] == '[') {
        const size_t close = authority.find(']', hostStart);
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.find(':', hostStart);
    }
    const size_t hostEnd = colon == std::string_view::npos ? authority.size() : colon;
    a.Host = authority.substr(hostStart, hostEnd - hostStart);
    if (colon != std::string_view::npos) {
        a.HasPort = true;
        a.Port = authority.substr(colon + 1);
    }
    return a;
}

// The port as a browser writes it: a number without leading zeros, none at all when it is the
// scheme's default or empty. A port that is no number stays as it came.
std::string NormalPort(std::string_view scheme, std::string_view port) {
    if (!AllDigits(port)) return std::string(port);
    while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
    if (port == DefaultPort(scheme)) return {};
    return std::string(port);
}

// The host in lower case; a name that is not ASCII in its IDNA ("xn--") form when it has one.
std::string NormalHost(std::string_view scheme, std::string_view authority) {
    const TAuthority parts = SplitAuthority(authority);
    std::string host(parts.Host);
    bool ascii = true;
    for (size_t i = 0; i < host.size(); ++i) {
        // A percent escape keeps its hex digits in upper case, as Encode writes them, so that a
        // URL this made reads back the same.
        if (host[i] == '%' && i + 2 < host.size() && HexDigit(host[i + 1]) >= 0 && HexDigit(host[i + 2]) >= 0) {
            host[i + 1] = AsciiUpper(host[i + 1]);
            host[i + 2] = AsciiUpper(host[i + 2]);
            i += 2;
            continue;
        }
        host[i] = AsciiLower(host[i]);
        if (static_cast<unsigned char>(host[i]) >= 0x80) ascii = false;
    }
    if (!ascii) {
        const QByteArray ace = QUrl::toAce(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
        if (!ace.isEmpty()) host.assign(ace.constData(), static_cast<size_t>(ace.size()));
    }
    std::string out;
    Encode(out, parts.UserInfo, "");
    Encode(out, host, "");
    const std::string port = parts.HasPort ? NormalPort(scheme, parts.Port) : std::string();
    if (!port.empty()) {
        out += ':';
        Encode(out, port, "");
    }
    return out;
}

// Whether an authority names no host (only user information and a port, or nothing).
bool EmptyHost(std::string_view authority) {
    const size_t at = authority.rfind('@');
    const std::string_view host = authority.substr(at == std::string_view::npos ? 0 : at + 1);
    return host.empty() || host[0] == ':';
}

// The URL of the parts; empty when an http(s) URL would have no host, which browsers refuse.
std::string Compose(const TParts& t) {
    if (IsSpecial(t.Scheme) && (!t.HasAuthority || EmptyHost(t.Authority))) return {};
    std::string out = t.Scheme + ":";
    if (t.HasAuthority) out += "//" + NormalHost(t.Scheme, t.Authority);
    std::string path = t.Path;
    if (t.HasAuthority && IsSpecial(t.Scheme) && path.empty()) path = "/";
    Encode(out, path, "`{}");
    if (t.HasQuery) {
        out += '?';
        Encode(out, t.Query, IsSpecial(t.Scheme) ? "'" : "");
    }
    if (t.HasFragment) {
        out += '#';
        Encode(out, t.Fragment, "`");
    }
    return out;
}

// The URL of the parts as they are; empty when an http(s) URL would have no host.
std::string ComposeVerbatim(const TParts& t) {
    if (IsSpecial(t.Scheme) && (!t.HasAuthority || EmptyHost(t.Authority))) return {};
    std::string out = t.Scheme + ":";
    if (t.HasAuthority) out += "//" + t.Authority;
    out += t.HasAuthority && IsSpecial(t.Scheme) && t.Path.empty() ? std::string("/") : t.Path;
    if (t.HasQuery) out += '?' + t.Query;
    if (t.HasFragment) out += '#' + t.Fragment;
    return out;
}

// Reads ref against base (both as they are). Either the parts of the URL they make, or (with
// verbatim set) ref is a URL of a scheme that is not ours to rewrite. False when no URL results.
bool Resolve(std::string_view base, std::string_view ref, TParts& t, bool& verbatim) {
    verbatim = false;
    const size_t baseSchemeLen = SchemeLength(base);
    TParts b;
    bool haveBase = false;
    if (baseSchemeLen > 0) {
        const std::string scheme = AsciiLowerCased(base.substr(0, baseSchemeLen));
        b = Split(base.substr(baseSchemeLen + 1), IsSpecial(scheme), true);
        b.Scheme = scheme;
        // A base is a URL as the browser reads it: its dot segments are gone even where a
        // reference keeps the base's path ("?q", "#f", "").
        b.Path = RemoveDotSegments(b.Path);
        // Only a base with a host can serve relative links (not "mailto:", "about:blank" or a
        // bare "http:").
        haveBase = b.HasAuthority && !b.Authority.empty();
    }

    TParts r;
    const size_t schemeLen = SchemeLength(ref);
    if (schemeLen > 0) {
        const std::string scheme = AsciiLowerCased(ref.substr(0, schemeLen));
        const std::string_view rest = ref.substr(schemeLen + 1);
        const bool special = IsSpecial(scheme);
        // "http:page.html" on an http page is relative to it, as browsers read it.
        if (special && haveBase && scheme == b.Scheme && (rest.empty() || !IsSlash(rest[0], true))) {
            r = Split(rest, true, false);
        } else if (!special) {
            verbatim = true;  // mailto:, javascript:, ... are not ours to rewrite
            return true;
        } else {
            t = Split(rest, true, true);
            t.Scheme = scheme;
            t.Path = RemoveDotSegments(t.Path);
            return true;
        }
    } else {
        r = Split(ref, haveBase && IsSpecial(b.Scheme), false);
    }

    if (!haveBase) return false;
    t.Scheme = b.Scheme;
    if (r.HasAuthority) {
        t.HasAuthority = true;
        t.Authority = r.Authority;
        t.Path = RemoveDotSegments(r.Path);
        t.HasQuery = r.HasQuery;
        t.Query = r.Query;
    } else {
        t.HasAuthority = b.HasAuthority;
        t.Authority = b.Authority;
        if (r.Path.empty()) {
            t.Path = b.Path;
            t.HasQuery = r.HasQuery || b.HasQuery;
            t.Query = r.HasQuery ? r.Query : b.Query;
        } else {
            t.Path = RemoveDotSegments(r.Path[0] == '/' ? r.Path : Merge(b, r.Path));
            t.HasQuery = r.HasQuery;
            t.Query = r.Query;
        }
    }
    t.HasFragment = r.HasFragment;
    t.Fragment = r.Fragment;
    return true;
}

}  // namespace

bool HasURLScheme(std::string_view text) { return SchemeLength(text) > 0; }

std::string ResolveURL(std::string_view base, std::string_view href) {
    const std::string ref = Cleaned(href);
    TParts t;
    bool verbatim = false;
    if (!Resolve(Cleaned(base), ref, t, verbatim)) return {};
    return verbatim ? ref : Compose(t);
}

std::string ResolveReference(std::string_view base, std::string_view ref) {
    TParts t;
    bool verbatim = false;
    if (!Resolve(base, ref, t, verbatim)) return {};
    return verbatim ? std::string(ref) : ComposeVerbatim(t);
}

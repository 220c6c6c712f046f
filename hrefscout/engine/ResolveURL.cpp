#include "ResolveURL.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cctype>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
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

// The host in lower case; a name that is not ASCII in its IDNA ("xn--") form when it has one.
std::string NormalHost(std::string_view authority) {
    const size_t at = authority.rfind('@');
    const size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
    size_t hostEnd = authority.size();
    if (hostStart < authority.size() && authority[hostStart] != '[') {
        const size_t colon = authority.find(':', hostStart);
        if (colon != std::string_view::npos) hostEnd = colon;
    }
    std::string host(authority.substr(hostStart, hostEnd - hostStart));
    bool ascii = true;
    for (size_t i = 0; i < host.size(); ++i) {
        // A percent escape keeps its hex digits in upper case, as Encode writes them, so that a
        // URL this made reads back the same.
        if (host[i] == '%' && i + 2 < host.size() && std::isxdigit(static_cast<unsigned char>(host[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(host[i + 2]))) {
            host[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(host[i + 1])));
            host[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(host[i + 2])));
            i += 2;
            continue;
        }
        host[i] = LowerAscii(host[i]);
        if (static_cast<unsigned char>(host[i]) >= 0x80) ascii = false;
    }
    if (!ascii) {
        const QByteArray ace = QUrl::toAce(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
        if (!ace.isEmpty()) host.assign(ace.constData(), static_cast<size_t>(ace.size()));
    }
    std::string out;
    Encode(out, authority.substr(0, hostStart), "");
    Encode(out, host, "");
    Encode(out, authority.substr(hostEnd), "");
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
    if (t.HasAuthority) out += "//" + NormalHost(t.Authority);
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

}  // namespace

bool HasURLScheme(std::string_view text) { return SchemeLength(text) > 0; }

std::string ResolveURL(std::string_view base, std::string_view href) {
    const std::string ref = Cleaned(href);
    const std::string cleanBase = Cleaned(base);

    const size_t baseSchemeLen = SchemeLength(cleanBase);
    TParts b;
    bool haveBase = false;
    if (baseSchemeLen > 0) {
        std::string scheme = cleanBase.substr(0, baseSchemeLen);
        for (char& c : scheme) c = LowerAscii(c);
        b = Split(std::string_view(cleanBase).substr(baseSchemeLen + 1), IsSpecial(scheme), true);
        b.Scheme = scheme;
        // A base is a URL as the browser reads it: its dot segments are gone even where a
        // reference keeps the base's path ("?q", "#f", "").
        b.Path = RemoveDotSegments(b.Path);
        // Only a base with a host can serve relative links (not "mailto:", "about:blank" or a
        // bare "http:").
        haveBase = b.HasAuthority && !b.Authority.empty();
    }

    TParts r;
    size_t schemeLen = SchemeLength(ref);
    if (schemeLen > 0) {
        std::string scheme = ref.substr(0, schemeLen);
        for (char& c : scheme) c = LowerAscii(c);
        const std::string_view rest = std::string_view(ref).substr(schemeLen + 1);
        const bool special = IsSpecial(scheme);
        // "http:page.html" on an http page is relative to it, as browsers read it.
        if (special && haveBase && scheme == b.Scheme && (rest.empty() || !IsSlash(rest[0], true))) {
            schemeLen = 0;
            r = Split(rest, true, false);
        } else if (!special) {
            return ref;  // mailto:, javascript:, ... are not ours to rewrite
        } else {
            r = Split(rest, true, true);
            r.Scheme = scheme;
            r.Path = RemoveDotSegments(r.Path);
            return Compose(r);
        }
    } else {
        r = Split(ref, haveBase && IsSpecial(b.Scheme), false);
    }

    if (!haveBase) return {};
    TParts t;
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
    return Compose(t);
}

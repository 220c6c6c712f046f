#pragma once
// Why an HTTP request got no answer. A failed request still reads as status 404 with the
// failure's text; this is what the failure was, whatever the text.
#include <cstdint>

enum class TFailureKind : uint8_t {
    None,              // an answer came (or nothing was asked)
    Refused,           // the connection was refused
    Unresolved,        // the host name did not resolve
    Timeout,           // no activity for too long, or the whole request took too long
    TLS,               // the TLS handshake or certificate check failed
    CutShort,          // the peer closed or reset before the response head ended
    Aborted,           // stopped on request
    TooManyRedirects,  // the last answer still redirected when the redirect limit was spent (it stands)
    InvalidURL,        // the URL (or the proxy setting) cannot be requested
    HeadTooLarge,      // the response head passed the client's limit
    Network,           // any other failure of the connection
    BadResponse,       // an answer no one can read right: framing that contradicts itself, an
                       // unasked protocol switch
    ExcludedAddress,   // the host's address is of a kind the request was told to leave alone
    // Set by the checks that send no request, never by the client:
    MissingFile,       // a local file a link names is not there
    UnreadableFile,    // it is there but cannot be read
    MissingFragment,   // the page is there, but no element of it has the link's fragment
};

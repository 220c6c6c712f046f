#pragma once
// The body of an HTTP/1.x answer: how its end is known, decided once from the head, and the
// chunked transfer coding taken apart. Pure code over bytes, so both can be tested and fuzzed
// without a connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct THttpResponseHead;

// How the end of a body is known (RFC 9112 section 6.3).
//   None     no body: the answer to HEAD, a 1xx, 204 or 304 answer;
//   Length   Content-Length bytes;
//   Chunked  the last chunk and its trailer (Transfer-Encoding ending in chunked, which wins
//            over any Content-Length);
//   Close    the peer's close (another transfer coding, or neither header);
//   Invalid  Content-Length not a number or given with values that differ, and no
//            Transfer-Encoding: nobody can tell where this answer ends and the next begins,
//            so it is no answer, and its connection carries nothing more.
enum class TBodyFraming { None, Length, Chunked, Close, Invalid };

struct TBodyFrame {
    TBodyFraming Framing = TBodyFraming::None;
    int64_t Length = 0;  // with Length
};

TBodyFrame FrameOf(const THttpResponseHead& head, bool headRequest);

// Takes the chunked coding off a body that arrives in pieces of any size. Each call takes bytes
// from the front of `bytes` and gives the next piece of the body (a view into those bytes,
// possibly empty); call again while it says More and bytes are left. At End the bytes still in
// `bytes` are beyond the body (what the connection carries next). Broken: the framing is no
// chunked coding (a size that is no hex number or beyond any body we would read, a chunk
// longer than its size, a line longer than MaxLine); nothing more is taken.
class TChunkedDecoder {
public:
    enum class TStep { More, End, Broken };
    static constexpr std::size_t MaxLine = 4096;  // a chunk-size or trailer line

    TStep Take(std::string_view& bytes, std::string_view& piece);

private:
    enum class TState { SizeLine, Data, DataEnd, Trailer, Done, Broken };
    TStep Line(std::string_view line);

    TState FState = TState::SizeLine;
    int64_t FLeft = 0;   // of the current chunk's data
    std::string FLine;   // a line as it arrives, up to its LF
};

// The framing of an answer's body as its head decides it, the head's framing values read once,
// and the chunked coding taken apart whatever the pieces the bytes come in.
#include "HttpBody.h"
#include "HttpResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(ParseHttpResponseHead, FramingValuesOfTheHead) {
    const struct {
        const char* Name;
        std::string Head;
        int64_t BodyLength;
        bool LengthInvalid, HasTransferEncoding, Chunked, ConnectionClose, Http11;
        int32_t RecordSize;
    } cases[] = {
        {"nothing", "HTTP/1.0 200 OK\r\n\r\n", -1, false, false, false, false, false, 0},
        {"HTTP/1.1", "HTTP/1.1 200 OK\r\n\r\n", -1, false, false, false, false, true, 0},
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", 42, false, false, false, false, true, 42},
        {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, false, false, false, false, true, 0},
        {"length beyond 2 GiB frames, no record size", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n",
         3000000000, false, false, false, false, true, 0},
        {"length of 18 digits", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999\r\n\r\n", 999999999999999999,
         false, false, false, false, true, 0},
        {"length of 19 digits is invalid", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000000\r\n\r\n", -1,
         true, false, false, false, true, 0},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\ncontent-length:  7 \r\n\r\n", 7, false,
         false, false, false, true, 7},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n", -1, true,
         false, false, false, true, 0},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", -1, true, false, false,
         false, true, 0},
        {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -1, true, false, false, false, true, 0},
        {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\n", -1, true, false, false, false, true, 0},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", -1, false, true, true, false, true, 0},
        {"chunked last of a list, any case", "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip ,  CHUNKED \r\n\r\n", -1,
         false, true, true, false, true, 0},
        {"chunked not last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", -1, false, true, false,
         false, true, 0},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", -1, false, false, false, true, true, 0},
        {"close among tokens, any case", "HTTP/1.1 200 OK\r\nconnection: Upgrade , CLOSE\r\n\r\n", -1, false, false,
         false, true, true, 0},
        {"close on a line of its own", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", -1,
         false, false, false, true, true, 0},
        {"close then a later keep-alive line", "HTTP/1.1 200 OK\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n",
         -1, false, false, false, true, true, 0},
        {"a token that only contains close", "HTTP/1.1 200 OK\r\nConnection: closed, x-close\r\n\r\n", -1, false,
         false, false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const THttpResponseHead h = ParseHttpResponseHead(c.Head);
        EXPECT_EQ(h.BodyLength, c.BodyLength);
        EXPECT_EQ(h.LengthInvalid, c.LengthInvalid);
        EXPECT_EQ(h.HasTransferEncoding, c.HasTransferEncoding);
        EXPECT_EQ(h.Chunked, c.Chunked);
        EXPECT_EQ(h.ConnectionClose, c.ConnectionClose);
        EXPECT_EQ(h.Http11, c.Http11);
        EXPECT_EQ(h.ContentLength, c.RecordSize);
    }
}

TEST(FrameOf, TheHeadDecidesHowTheBodyEnds) {
    using F = TBodyFraming;
    const struct {
        const char* Name;
        std::string Head;
        bool HeadRequest;
        F Framing;
        int64_t Length;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", false, F::Length, 5},
        {"length beyond 2 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", false, F::Length, 3000000000},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false, F::Chunked, 0},
        {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n",
         false, F::Chunked, 0},
        {"chunked wins over lengths that differ",
         "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 8\r\nTransfer-Encoding: chunked\r\n\r\n", false,
         F::Chunked, 0},
        {"another coding ends with the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, F::Close, 0},
        {"neither header", "HTTP/1.0 200 OK\r\n\r\n", false, F::Close, 0},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\n", false, F::Invalid,
         0},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\n", false, F::Invalid, 0},
        {"an error page has a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n", false, F::Length, 4},
        {"HEAD has none", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true, F::None, 0},
        {"HEAD has none, whatever its lengths say", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
         true, F::None, 0},
        {"204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, F::None, 0},
        {"304", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", false, F::None, 0},
        {"1xx", "HTTP/1.1 103 Early Hints\r\n\r\n", false, F::None, 0},
        {"no status line", "hello\r\n\r\n", false, F::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBodyFrame frame = FrameOf(ParseHttpResponseHead(c.Head), c.HeadRequest);
        EXPECT_EQ(frame.Framing, c.Framing);
        EXPECT_EQ(frame.Length, c.Length);
    }
}

// What the decoder makes of bytes handed over in pieces of `step` bytes (0: all at once).
struct TDecoded {
    std::string Body;
    TChunkedDecoder::TStep Step = TChunkedDecoder::TStep::More;
    std::string Beyond;  // the bytes after the end
};

TDecoded Decode(std::string_view input, std::size_t step) {
    TChunkedDecoder decoder;
    TDecoded out;
    std::size_t at = 0;
    while (at < input.size() && out.Step == TChunkedDecoder::TStep::More) {
        const std::size_t n = step == 0 ? input.size() - at : std::min(step, input.size() - at);
        std::string_view bytes = input.substr(at, n);
        at += n;
        while (!bytes.empty() && out.Step == TChunkedDecoder::TStep::More) {
            std::string_view piece;
            out.Step = decoder.Take(bytes, piece);
            out.Body.append(piece);
        }
        if (out.Step == TChunkedDecoder::TStep::End) out.Beyond = std::string(bytes) + std::string(input.substr(at));
    }
    return out;
}

TEST(TChunkedDecoder, TableOfBodiesInEveryCutOfTheirBytes) {
    using S = TChunkedDecoder::TStep;
    const std::string longLine(TChunkedDecoder::MaxLine + 1, ' ');
    const struct {
        const char* Name;
        std::string Input;
        S Step;
        std::string Body;
        std::string Beyond;
    } cases[] = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", S::End, "hello world", ""},
        {"bare LF lines", "3\nabc\n0\n\n", S::End, "abc", ""},
        {"upper-case hex, extensions, blanks", "A;name=v\r\n0123456789\r\n1 \r\n!\r\n0\r\n\r\n", S::End, "0123456789!", ""},
        {"a trailer", "2\r\nab\r\n0\r\nX-Trailer: 1\r\nY: 2\r\n\r\n", S::End, "ab", ""},
        {"bytes beyond the end stay", "1\r\nx\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n", S::End, "x", "HTTP/1.1 200 OK\r\n"},
        {"the last chunk alone", "0\r\n\r\n", S::End, "", ""},
        {"binary data with line ends in it", "4\r\n\n\r\0\n\r\n0\r\n\r\n"s, S::End, "\n\r\0\n"s, ""},
        {"not yet ended", "5\r\nhello\r\n", S::More, "hello", ""},
        {"in the trailer", "0\r\nX: 1\r\n", S::More, "", ""},
        {"a size that is no number", "zz\r\nhello\r\n0\r\n\r\n", S::Broken, "", ""},
        {"an empty size line", "\r\nhello\r\n", S::Broken, "", ""},
        {"text after the size", "5x\r\nhello\r\n", S::Broken, "", ""},
        {"a chunk longer than its size", "2\r\nhello\r\n0\r\n\r\n", S::Broken, "he", ""},
        {"a size of 15 hex digits", "00000000000000f\r\n", S::More, "", ""},
        {"a size beyond any body", "10000000000000000\r\n", S::Broken, "", ""},
        {"a size line too long", "1;" + longLine + "\r\n", S::Broken, "", ""},
        {"a trailer line too long", "0\r\nX: " + longLine + "\r\n\r\n", S::Broken, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(7)}) {
            SCOPED_TRACE(step);
            const TDecoded d = Decode(c.Input, step);
            EXPECT_EQ(d.Step, c.Step);
            EXPECT_EQ(d.Body, c.Body);
            EXPECT_EQ(d.Beyond, c.Beyond);
        }
    }
}

TEST(TChunkedDecoder, TakesNothingMoreOnceEndedOrBroken) {
    TChunkedDecoder ended;
    std::string_view bytes = "0\r\n\r\nrest";
    std::string_view piece;
    EXPECT_EQ(ended.Take(bytes, piece), TChunkedDecoder::TStep::More);
    EXPECT_EQ(ended.Take(bytes, piece), TChunkedDecoder::TStep::End);
    EXPECT_EQ(bytes, "rest");
    EXPECT_EQ(ended.Take(bytes, piece), TChunkedDecoder::TStep::End);
    EXPECT_EQ(bytes, "rest");
    EXPECT_TRUE(piece.empty());

    TChunkedDecoder broken;
    bytes = "x\r\n1\r\na\r\n";
    EXPECT_EQ(broken.Take(bytes, piece), TChunkedDecoder::TStep::Broken);
    const std::string_view left = bytes;
    EXPECT_EQ(broken.Take(bytes, piece), TChunkedDecoder::TStep::Broken);
    EXPECT_EQ(bytes, left);
    EXPECT_TRUE(piece.empty());
}

}  // namespace

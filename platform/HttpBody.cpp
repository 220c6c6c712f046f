#include "HttpBody.h"

#include "AsciiText.h"
#include "HttpResponse.h"

#include <algorithm>

TBodyFrame FrameOf(const THttpResponseHead& head, bool headRequest) {
    TBodyFrame frame;
    const int status = head.StatusCode;
    if (headRequest || !head.HasStatusLine || (status >= 100 && status <= 199) || status == 204 || status == 304)
        return frame;
    if (head.HasTransferEncoding) {
        frame.Framing = head.Chunked ? TBodyFraming::Chunked : TBodyFraming::Close;
    } else if (head.LengthInvalid) {
        frame.Framing = TBodyFraming::Invalid;
    } else if (head.BodyLength >= 0) {
        frame.Framing = TBodyFraming::Length;
        frame.Length = head.BodyLength;
    } else {
        frame.Framing = TBodyFraming::Close;
    }
    return frame;
}

TChunkedDecoder::TStep TChunkedDecoder::Take(std::string_view& bytes, std::string_view& piece) {
    piece = {};
    if (FState == TState::Done) return TStep::End;
    if (FState == TState::Broken) return TStep::Broken;
    if (FState == TState::Data) {
        const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(FLeft, static_cast<int64_t>(bytes.size())));
        piece = bytes.substr(0, n);
        bytes.remove_prefix(n);
        FLeft -= static_cast<int64_t>(n);
        if (FLeft == 0) FState = TState::DataEnd;
        return TStep::More;
    }
    // A line up to its LF, in as many pieces as it comes.
    const std::size_t lf = bytes.find('\n');
    const std::size_t take = lf == std::string_view::npos ? bytes.size() : lf;
    if (FLine.size() + take > MaxLine) {
        FState = TState::Broken;
        return TStep::Broken;
    }
    FLine.append(bytes.substr(0, take));
    if (lf == std::string_view::npos) {
        bytes = {};
        return TStep::More;
    }
    bytes.remove_prefix(lf + 1);
    std::string_view line(FLine);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const TStep step = Line(line);
    FLine.clear();
    return step;
}

TChunkedDecoder::TStep TChunkedDecoder::Line(std::string_view line) {
    if (FState == TState::DataEnd) {
        if (!line.empty()) {
            FState = TState::Broken;  // the chunk went on past its size
            return TStep::Broken;
        }
        FState = TState::SizeLine;
        return TStep::More;
    }
    if (FState == TState::Trailer) {
        if (!line.empty()) return TStep::More;  // a trailer field: not ours to read
        FState = TState::Done;
        return TStep::End;
    }
    // The size in hex, then perhaps blanks and ";extensions".
    int64_t n = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        const int digit = HexDigit(c);
        if (digit < 0) break;
        if (i >= 15) {  // beyond any body we would read
            FState = TState::Broken;
            return TStep::Broken;
        }
        n = n * 16 + digit;
    }
    const bool rest = i == line.size() || line[i] == ';' || line[i] == ' ' || line[i] == '\t';
    if (i == 0 || !rest) {
        FState = TState::Broken;
        return TStep::Broken;
    }
    FLeft = n;
    FState = n == 0 ? TState::Trailer : TState::Data;
    return TStep::More;
}

// Fuzzes the chunked transfer coding's decoder: whatever the bytes, it ends, the body it gives is
// never longer than its input, and the same bytes cut into other pieces (in two at a point the
// input chooses, and byte by byte) give the same body, the same end and the same bytes beyond it.
#include "HttpBody.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct TDecoded {
    std::string Body;
    TChunkedDecoder::TStep Step = TChunkedDecoder::TStep::More;
    std::string Beyond;
    bool operator==(const TDecoded&) const = default;
};

TDecoded Decode(std::string_view input, std::size_t cut, std::size_t step) {
    TChunkedDecoder decoder;
    TDecoded out;
    std::size_t at = 0;
    while (at < input.size() && out.Step == TChunkedDecoder::TStep::More) {
        std::size_t n = step > 0 ? step : (at < cut ? cut - at : input.size() - at);
        if (n > input.size() - at) n = input.size() - at;
        std::string_view bytes = input.substr(at, n);
        at += n;
        while (!bytes.empty() && out.Step == TChunkedDecoder::TStep::More) {
            std::string_view piece;
            const std::size_t before = bytes.size();
            out.Step = decoder.Take(bytes, piece);
            if (bytes.size() > before || piece.size() > before - bytes.size()) __builtin_trap();
            out.Body.append(piece);
        }
        if (out.Step == TChunkedDecoder::TStep::End) out.Beyond = std::string(bytes) + std::string(input.substr(at));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % (size + 1);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TDecoded whole = Decode(input, input.size(), 0);
    if (whole.Body.size() > input.size()) __builtin_trap();
    if (whole.Step != TChunkedDecoder::TStep::End && !whole.Beyond.empty()) __builtin_trap();
    if (!(Decode(input, cut, 0) == whole)) __builtin_trap();
    if (input.size() <= 4096 && !(Decode(input, 0, 1) == whole)) __builtin_trap();
    return 0;
}

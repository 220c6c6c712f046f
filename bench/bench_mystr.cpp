// ReplaceAll on a long text: blanks to "%20" (the replacement longer) and "%N" to a two-digit
// number (same length, in place). Time should grow in step with the text.
#include "MyStr.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string TextWithBlanks(size_t length) {
    std::string s;
    s.reserve(length);
    while (s.size() < length) s += "http://www.example.com/a path with blanks/%N/page.html ";
    return s;
}

void BM_ReplaceBlanks(benchmark::State& state) {
    const std::string source = TextWithBlanks(static_cast<size_t>(state.range(0)));
    std::string result;
    for (auto _ : state) {
        ReplaceAll(source, " ", "%20", result);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReplaceBlanks)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

void BM_ReplaceSameLength(benchmark::State& state) {
    const std::string source = TextWithBlanks(static_cast<size_t>(state.range(0)));
    std::string result;
    for (auto _ : state) {
        ReplaceAll(source, "%N", "42", result);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReplaceSameLength)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

#include "TerminalProgress.h"

#include <cstdio>
#include <string>

TTerminalProgress::TTerminalProgress(bool on) : FOn(on) { FClock.start(); }

void TTerminalProgress::Show(int done, int total, bool force) {
    if (!FOn) return;
    const qint64 ms = FClock.elapsed();
    if (!force && ms - FLastShown < 100 && done != total) return;
    FLastShown = ms;
    const int width = 30;
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : width;
    const double percent = total > 0 ? 100.0 * done / total : 100.0;
    const double rate = ms > 0 ? done * 1000.0 / static_cast<double>(ms) : 0.0;
    const long long s = ms / 1000;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    std::fprintf(stderr, "\r[%s] %d/%d %3.0f%% %.0f/s %lld:%02lld ", bar.c_str(), done, total, percent, rate, s / 60,
                 s % 60);
    if (FPagesShown) std::fprintf(stderr, "pages %d read, %d queued ", FPagesRead, FPagesQueued);
    std::fflush(stderr);
    FShown = true;
}

void TTerminalProgress::End() {
    if (FShown) std::fputc('\n', stderr);
    FShown = false;
}

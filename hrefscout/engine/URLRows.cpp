/*
 * Keeps each record's stored index equal to its position: adding, dropping and sorting all
 * renumber before the listener is told.
 */
#include "URLRows.h"

#include <algorithm>

TURLRows::~TURLRows() {
    // Records outlive nothing that listens: no notice goes out while they are freed.
    FListener = TListener();
}

TURLstat* TURLRows::Add() {
    FItems.push_back(std::make_unique<TURLstat>());
    TURLstat* record = FItems.back().get();
    record->FRows = this;
    record->FIndex = Count() - 1;
    if (FListener.Added) FListener.Added(*record);
    return record;
}

void TURLRows::Clear() {
    FItems.clear();
    // By now the records are freed, so a listener must not follow pointers it kept.
    if (FListener.Cleared) FListener.Cleared();
}

void TURLRows::RemoveIf(const std::function<bool(const TURLstat&)>& drop) {
    const auto end = std::remove_if(FItems.begin(), FItems.end(),
                                    [&](const std::unique_ptr<TURLstat>& r) { return drop(*r); });
    if (end == FItems.end()) return;
    FItems.erase(end, FItems.end());
    // Only the owning pointers moved, so a TURLstat* to a kept record stays valid; with row 1 of
    // 0, 1, 2 dropped, row 2 becomes 1.
    for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
    if (FListener.Reordered) FListener.Reordered();
}

void TURLRows::Sort(const TCompare& compare) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const std::unique_ptr<TURLstat>& a, const std::unique_ptr<TURLstat>& b) {
                         return compare(*a, *b) < 0;
                     });
    for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
    // Sent even when the order came out unchanged.
    if (FListener.Reordered) FListener.Reordered();
}

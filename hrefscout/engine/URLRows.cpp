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

void TURLRows::TakeRowsOf(TURLRows& other) {
    for (auto& item : other.FItems) {
        item->FRows = this;
        item->FIndex = Count();
        FItems.push_back(std::move(item));
        if (FListener.Added) FListener.Added(*FItems.back());
    }
    other.FItems.clear();
}

void TURLRows::Clear() {
    FItems.clear();
    FSources.clear();
    FSourceIndex.clear();
    if (FListener.Cleared) FListener.Cleared();
}

int TURLRows::AddSource(const std::string& name) {
    // A site's files are thousands of sources: looked up by name, never searched.
    const auto [it, added] = FSourceIndex.emplace(name, static_cast<int>(FSources.size()));
    if (added) FSources.push_back(name);
    return it->second;
}

const std::string& TURLRows::SourceOf(const TURLstat& record) const {
    static const std::string none;
    if (record.Source < 0 || static_cast<size_t>(record.Source) >= FSources.size()) return none;
    return FSources[static_cast<size_t>(record.Source)];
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

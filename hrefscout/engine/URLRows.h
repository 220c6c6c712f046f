#pragma once
// The rows: the URL records in list order, owned here. Readers append to them, the check run
// updates them, writers walk them; whatever shows them (the window's list) listens for changes.
#include "UURLstat.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TURLRows {
public:
    TURLRows() = default;
    TURLRows(const TURLRows&) = delete;
    TURLRows& operator=(const TURLRows&) = delete;
    ~TURLRows();

    int Count() const { return static_cast<int>(FItems.size()); }
    TURLstat* Item(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }

    // Appends an empty record (no title, not checked, no change mark) and returns it.
    TURLstat* Add();
    // Moves every record of other to the end of these rows, in its order; other is left empty.
    void TakeRowsOf(TURLRows& other);
    // Frees every record (and the names of their sources).
    void Clear();
    // The names of the sources rows were read from (file names or URLs), for TURLstat::Source.
    // AddSource returns the index of name, added when it is new.
    int AddSource(const std::string& name);
    const std::vector<std::string>& Sources() const { return FSources; }
    // The name of a row's source; empty when unknown.
    const std::string& SourceOf(const TURLstat& record) const;
    // Frees the records for which drop is true; the others keep their order (Reordered).
    void RemoveIf(const std::function<bool(const TURLstat&)>& drop);
    // Reorders the rows by a comparison returning <0, 0, >0; rows that compare equal keep
    // their order.
    using TCompare = std::function<int(const TURLstat&, const TURLstat&)>;
    void Sort(const TCompare& compare);

    // What shows the rows. Each is optional.
    struct TListener {
        std::function<void(const TURLstat&)> Added;
        std::function<void(const TURLstat&, TRowPart)> Changed;
        std::function<void()> Cleared;
        std::function<void()> Reordered;
    };
    void SetListener(TListener listener) { FListener = std::move(listener); }

private:
    friend class TURLstat;
    void RowChanged(const TURLstat& record, TRowPart part) {
        if (FListener.Changed) FListener.Changed(record, part);
    }
    std::vector<std::unique_ptr<TURLstat>> FItems;
    std::vector<std::string> FSources;
    std::unordered_map<std::string, int> FSourceIndex;  // of FSources
    TListener FListener;
};

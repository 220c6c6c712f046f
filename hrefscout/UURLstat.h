#pragma once
// One record per row of the URL list: what is known about a link. The setters change a field
// and the row's column that shows it in one step.
#include "ListView.h"

#include <cstdint>
#include <string>

class THttpCli;

// The local zone's base bias in days (GMT = local + bias), taken once at start.
extern double TimeZoneBias;
void InitializeUURLstat();

class TURLstat {
public:
    // Appends a row to the main window's URL list and links it with the record.
    TURLstat();
    // Leaves the row in place.
    ~TURLstat();
    TURLstat(const TURLstat&) = delete;
    TURLstat& operator=(const TURLstat&) = delete;

    std::string URL;
    std::string Title;
    int32_t StatusCode = 0;
    std::string StatusText;
    int32_t Size = 0;
    double LastModified = 0;  // GMT; 0 = unknown
    TListItem* ListItem = nullptr;

    void SetTitle(const std::string& text);
    void SetURL(const std::string& text);
    void SetSize(int32_t n);
    void SetLastModified(double d);
    void SetLocalLastModified(double d);
    double LocalLastModified() const;
};

void StoreResponse(TURLstat* record, const THttpCli* client);

// The record of a row.
inline TURLstat* RecordOf(TListItem* item) { return static_cast<TURLstat*>(item->Data()); }

#include "UURLstat.h"

#include "DateTime.h"
#include "HttpCli.h"
#include "ListView.h"
#include "TimeZone.h"
#include "UHTTPDate.h"
#include "main.h"

#include <cmath>

double TimeZoneBias = 0;

void InitializeUURLstat() {
    TimeZoneBias = TimeZoneBaseBiasMinutes() * MinutesPerDayInv;
}

TURLstat::TURLstat() {
    ListItem = Form1->URLListView->Add();
    for (int i = 0; i < 4; ++i) ListItem->AddSubItem(std::string());
    ListItem->SetData(this);
}

TURLstat::~TURLstat() = default;

void TURLstat::SetTitle(const std::string& text) {
    Title = text;
    ListItem->SetCaption(text);
}

void TURLstat::SetURL(const std::string& text) {
    URL = text;
    ListItem->SetSubItem(3, text);
}

void TURLstat::SetSize(int32_t n) {
    Size = n;
    ListItem->SetSubItem(1, n > 0 ? std::to_string(n) : std::string());
}

void TURLstat::SetLastModified(double d) {
    LastModified = d;
    ListItem->SetSubItem(2, d == 0 ? std::string() : FormatDateTimeYMDHN(LocalLastModified()));
}

namespace {
// The bias in whole seconds: zone offsets are whole minutes, so the day fraction rounds back.
long long BiasSeconds() { return std::llround(TimeZoneBias * 86400.0); }
}  // namespace

// Shifted by whole seconds and rebuilt, never by adding TimeZoneBias: a local time from an item
// list must give the very double that the same moment from a Last-Modified header gives, or
// the change mark lights up where nothing changed.
void TURLstat::SetLocalLastModified(double d) { SetLastModified(AddSeconds(d, BiasSeconds())); }

double TURLstat::LocalLastModified() const { return AddSeconds(LastModified, -BiasSeconds()); }

void StoreResponse(TURLstat* record, const THttpCli* client) {
    record->StatusCode = client->StatusCode();
    record->Size = client->ContentLength();
    record->LastModified = HTTPDateToDateTime(client->LastModified());
    record->StatusText = client->ReasonPhrase();
}

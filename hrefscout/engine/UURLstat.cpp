#include "UURLstat.h"

#include "DateTime.h"
#include "HttpCli.h"
#include "TimeZone.h"
#include "UHTTPDate.h"
#include "URLRows.h"

#include <cmath>

double TimeZoneBias = 0;

void InitializeUURLstat() {
    TimeZoneBias = TimeZoneBaseBiasMinutes() * MinutesPerDayInv;
}

void TURLstat::Changed(TRowPart part) {
    if (FRows) FRows->RowChanged(*this, part);
}

void TURLstat::SetTitle(const std::string& text) {
    Title = text;
    Changed(TRowPart::Title);
}

void TURLstat::SetURL(const std::string& text) {
    URL = text;
    Changed(TRowPart::URL);
}

void TURLstat::SetSize(int32_t n) {
    Size = n;
    SizeText = n > 0 ? std::to_string(n) : std::string();
    Changed(TRowPart::Size);
}

void TURLstat::SetLastModified(double d) {
    LastModified = d;
    ShowDate();
}

void TURLstat::ShowDate() {
    DateText = LastModified == 0 ? std::string() : FormatDateTimeYMDHN(LocalLastModified());
    Changed(TRowPart::Date);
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

void TURLstat::SetResultText(const std::string& text) {
    ResultText = text;
    Changed(TRowPart::Result);
}

void TURLstat::ShowSizeAndDate() {
    SizeText = Size != 0 ? std::to_string(Size) : std::string();
    Changed(TRowPart::Size);
    ShowDate();
}

void TURLstat::SetImageIndex(int index) {
    ImageIndex = index;
    Changed(TRowPart::Icon);
}

void TURLstat::SetStateIndex(int index) {
    StateIndex = index;
    Changed(TRowPart::Mark);
}

const std::string& TURLstat::ColumnText(int column) const {
    switch (column) {
    case 0: return Title;
    case 1: return ResultText;
    case 2: return SizeText;
    case 3: return DateText;
    default: return URL;
    }
}

void StoreResponse(TURLstat* record, const THttpCli* client) {
    record->StatusCode = client->StatusCode();
    record->Size = client->ContentLength();
    record->LastModified = HTTPDateToDateTime(client->LastModified());
    record->StatusText = client->ReasonPhrase();
}

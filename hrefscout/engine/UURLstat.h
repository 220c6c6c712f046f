#pragma once
// One record per row of the URL list: what is known about a link and what its row shows. The
// setters change a field and the text that shows it in one step, and tell the rows holding the
// record (URLRows), so that whatever shows the rows follows.
#include <cstdint>
#include <string>

class THttpCli;
class TURLRows;

// The local zone's base bias in days (GMT = local + bias), taken once at start.
extern double TimeZoneBias;
void InitializeUURLstat();

// The part of a row that a change touched: the texts of the five columns and the two pictures.
enum class TRowPart { Title, Result, Size, Date, URL, Icon, Mark };

class TURLstat {
public:
    TURLstat() = default;
    TURLstat(const TURLstat&) = delete;
    TURLstat& operator=(const TURLstat&) = delete;

    std::string URL;
    std::string Title;
    int32_t StatusCode = 0;
    std::string StatusText;
    int32_t Size = 0;
    double LastModified = 0;  // GMT; 0 = unknown

    // What the row shows besides Title and URL. The result text is written only by the check
    // run ("checking", empty after status 200, else the reason phrase or the failure text).
    std::string ResultText;
    std::string SizeText;
    std::string DateText;
    int ImageIndex = 0;   // result icon: 0 not checked, 1 ok, 2 warning, 3 broken, 6 in flight
    int StateIndex = -1;  // change mark: -1 none yet, 4 no change, 5 changed

    void SetTitle(const std::string& text);
    void SetURL(const std::string& text);
    void SetSize(int32_t n);
    void SetLastModified(double d);
    void SetLocalLastModified(double d);
    double LocalLastModified() const;

    void SetResultText(const std::string& text);
    // The size and date columns as a finished check shows them: the size when it is not 0, the
    // local date when there is one.
    void ShowSizeAndDate();
    void SetImageIndex(int index);
    void SetStateIndex(int index);

    // The text of a list column: 0 title, 1 result, 2 size, 3 date, 4 URL.
    const std::string& ColumnText(int column) const;
    // The record's place in its rows; -1 when it belongs to none.
    int Index() const { return FIndex; }

private:
    friend class TURLRows;
    void Changed(TRowPart part);
    void ShowDate();  // the date column from LastModified
    TURLRows* FRows = nullptr;
    int FIndex = -1;
};

void StoreResponse(TURLstat* record, const THttpCli* client);

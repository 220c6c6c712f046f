#include "RowTexts.h"

#include "DateTime.h"

int ResultIconIndex(TCheckResult result) {
    switch (result) {
    case TCheckResult::Unchecked: return 0;
    case TCheckResult::OK: return 1;
    case TCheckResult::Warning: return 2;
    case TCheckResult::Broken: return 3;
    case TCheckResult::Checking: return 6;
    }
    return 0;
}

int MarkIconIndex(TChangeMark mark) {
    switch (mark) {
    case TChangeMark::None: return -1;
    case TChangeMark::Unchanged: return 4;
    case TChangeMark::Changed: return 5;
    }
    return -1;
}

std::string ResultTextOf(const TURLstat& record) {
    switch (record.Result) {
    case TCheckResult::Unchecked: return std::string();
    case TCheckResult::Checking: return "checking";
    // Any status but 200 shows its text, so a 404 row shows StatusText while a 200 row stays blank
    // even if StatusText is set.
    default: return record.StatusCode == 200 ? std::string() : record.StatusText;
    }
}

std::string SizeTextOf(const TURLstat& record) { return record.Size > 0 ? std::to_string(record.Size) : std::string(); }

std::string DateTextOf(const TURLstat& record) {
    return record.LastModified == 0 ? std::string() : FormatDateTimeYMDHN(record.LocalLastModified());
}

std::string ColumnTextOf(const TURLstat& record, int column) {
    switch (column) {
    case 0: return record.Title;
    case 1: return ResultTextOf(record);
    case 2: return SizeTextOf(record);
    case 3: return DateTextOf(record);
    case 5: return record.Folder;
    case 6: return record.FinalURL;
    default: return record.URL;
    }
}

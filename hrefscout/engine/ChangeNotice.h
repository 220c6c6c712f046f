#pragma once
// What a check run found that is worth telling the user after it: the pages that changed and the
// links that broke, as counts and the first few titles, and the texts of a desktop notification
// made from them (summary and body). Made from the rows alone, so that the window's watching and
// the headless checker tell a run in the same words.
#include "UURLstat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TURLRows;

// The most titles a notice names; the rest are counted ("ほか 3件").
inline constexpr int MaxNoticeTitles = 5;
// A title longer than this many characters is shortened with "…".
inline constexpr int MaxNoticeTitleLength = 100;

struct TChangeNotice {
    int Changed = 0;  // rows whose change mark is set (in a value known before) and that did not break
    int Broken = 0;   // rows broken now that were not broken before the run
    // The titles of the first MaxNoticeTitles of those rows, in row order, as the list shows
    // them (a row without a title by its URL), each on one line.
    std::vector<QString> Titles;

    // The rows the notice is about: the task-bar entry's count.
    int Count() const { return Changed + Broken; }
    bool Empty() const { return Count() == 0; }
};

// What a row was before the run: broken or not, and which of its values were known (ChangedBy
// bits: a size, a date, an ETag, a text digest). A change the run found counts only in a value
// known before: the first size or date a row gets (every row of a page read for the first time)
// is no news.
struct TRowBefore {
    bool Broken = false;
    uint8_t Known = ChangedBy::Size | ChangedBy::Date | ChangedBy::ETag | ChangedBy::Content;
};
// A row as it stands, kept at the start of a run.
TRowBefore RowBeforeRun(const TURLstat& row);
using TBeforeRun = std::function<TRowBefore(const TURLstat&)>;

// The notice of the rows as a run left them, against what each was before it (null: nothing
// was broken and everything was known).
TChangeNotice ChangeNoticeSince(const TURLRows& rows, const TBeforeRun& before);

// Whether a row was broken before the run; a row it says no to and that is broken now broke.
using TWasBroken = std::function<bool(const TURLstat&)>;

// The same, with only the broken rows before the run known: every change mark counts. wasBroken
// null: no row was broken before, so every broken row counts as broken in this run.
TChangeNotice ChangeNoticeOf(const TURLRows& rows, const TWasBroken& wasBroken);

// The notification's summary: the counts ("更新 3件, リンク切れ 1件"), after "listName: " when a
// name is given (the list's file name, say). Empty for an empty notice.
QString ChangeNoticeSummary(const TChangeNotice& notice, const QString& listName = QString());
// The notification's body: the titles, one a line, then "ほか N件" for the rows not named.
// Plain text (a notification service that reads markup needs it escaped).
QString ChangeNoticeBody(const TChangeNotice& notice);

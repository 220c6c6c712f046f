#include "ChangeNotice.h"

#include "TextCodec.h"
#include "URLRows.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// A row as the list shows it: its title as text (ShownTitle), or its URL when it
// has none; on one line and of a size a notification shows.
QString NoticeTitleOf(const TURLstat& row) {
    QString title = ShownTitle(row).simplified();
    if (title.isEmpty()) title = DecodeForDisplay(row.URL).simplified();
    if (title.size() > MaxNoticeTitleLength) {
        qsizetype cut = MaxNoticeTitleLength - 1;
        // Never between the two halves of a surrogate pair.
        if (title[cut].isLowSurrogate()) --cut;
        title = title.left(cut) + QChar(0x2026);
    }
    return title;
}

}  // namespace

TRowBefore RowBeforeRun(const TURLstat& row) {
    TRowBefore before;
    before.Broken = row.Result == TCheckResult::Broken;
    // Zero and the empty string stand for "not known", so a row never read before yields no bits.
    before.Known = static_cast<uint8_t>((row.Size != 0 ? ChangedBy::Size : 0) | (row.LastModified != 0 ? ChangedBy::Date : 0) |
                                        (!row.ETag.empty() ? ChangedBy::ETag : 0) |
                                        (!row.ContentDigest.empty() ? ChangedBy::Content : 0));
    return before;
}

TChangeNotice ChangeNoticeSince(const TURLRows& rows, const TBeforeRun& before) {
    TChangeNotice notice;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat& row = *rows.Item(i);
        const TRowBefore was = before ? before(row) : TRowBefore();
        const bool broke = row.Result == TCheckResult::Broken && !was.Broken;
        // A mark without its reasons (set by hand) counts as it stands.
        const bool changed = !broke && row.Mark == TChangeMark::Changed && (row.ChangedBy == 0 || (row.ChangedBy & was.Known) != 0);
        // A row counts once, and breaking wins over changing. A row marked only for its size, when
        // just its date was known before, has no bit in common and is passed over.
        if (!broke && !changed) continue;
        ++(broke ? notice.Broken : notice.Changed);
        if (notice.Titles.size() < static_cast<size_t>(MaxNoticeTitles)) notice.Titles.push_back(NoticeTitleOf(row));
    }
    return notice;
}

TChangeNotice ChangeNoticeOf(const TURLRows& rows, const TWasBroken& wasBroken) {
    return ChangeNoticeSince(rows, [&wasBroken](const TURLstat& row) {
        TRowBefore before;
        before.Broken = wasBroken && wasBroken(row);
        return before;
    });
}

QString ChangeNoticeSummary(const TChangeNotice& notice, const QString& listName) {
    QStringList parts;
    if (notice.Changed > 0) parts << QCoreApplication::translate("ChangeNotice", "更新 %1件").arg(notice.Changed);
    if (notice.Broken > 0) parts << QCoreApplication::translate("ChangeNotice", "リンク切れ %1件").arg(notice.Broken);
    if (parts.isEmpty()) return QString();
    const QString counts = parts.join(QStringLiteral(", "));
    return listName.isEmpty() ? counts : listName + QStringLiteral(": ") + counts;
}

QString ChangeNoticeBody(const TChangeNotice& notice) {
    QStringList lines;
    for (const QString& title : notice.Titles) lines << title;
    // With 8 rows counted and 5 titles kept, the last line speaks of 3.
    const int rest = notice.Count() - static_cast<int>(notice.Titles.size());
    if (rest > 0) lines << QCoreApplication::translate("ChangeNotice", "ほか %1件").arg(rest);
    return lines.join(QLatin1Char('\n'));
}

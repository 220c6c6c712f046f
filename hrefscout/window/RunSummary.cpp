/*
 * Builds the status bar's texts from counts. Each part is translated separately and then joined
 * with commas, so a part can be left out without changing the others. The functions keep no state:
 * the run's counts are taken afresh from the rows at each call.
 */
#include "RunSummary.h"

#include <QCoreApplication>
#include <QStringList>

QString SkippedLinksText(const TSkippedLinks& skipped) {
    QStringList parts;
    if (skipped.Https > 0)
        parts << QCoreApplication::translate("RunSummary", "https %1件（チェック方法で有効にできます）").arg(skipped.Https);
    // Both values go into one arg call, so a percent sign in a scheme's name is not mistaken for
    // the second placeholder.
    for (const auto& [scheme, count] : skipped.Schemes)
        parts << QCoreApplication::translate("RunSummary", "%1 %2件").arg(QString::fromStdString(scheme), QString::number(count));
    if (skipped.Relative > 0) parts << QCoreApplication::translate("RunSummary", "相対リンク %1件").arg(skipped.Relative);
    if (parts.isEmpty()) return QString();
    return QCoreApplication::translate("RunSummary", "対象外: %1").arg(parts.join(QStringLiteral(", ")));
}

QString RunProgressText(int completed, int total) {
    return QString::number(completed) + QStringLiteral(" / ") + QString::number(total);
}

QString RunCountsText(const TURLRows& rows) {
    int ok = 0, warning = 0, broken = 0, unchecked = 0, changed = 0;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat* row = rows.Item(i);
        switch (row->Result) {
        case TCheckResult::OK: ++ok; break;
        case TCheckResult::Warning: ++warning; break;
        case TCheckResult::Broken: ++broken; break;
        case TCheckResult::Unchecked:
        case TCheckResult::Checking: ++unchecked; break;
        }
        // Counted apart from the result: a row that is OK and changed adds to both numbers, so the
        // parts can sum to more than the row count.
        if (row->Mark == TChangeMark::Changed) ++changed;
    }
    QStringList parts;
    parts << QCoreApplication::translate("RunSummary", "正常 %1").arg(ok)
          << QCoreApplication::translate("RunSummary", "注意 %1").arg(warning)
          << QCoreApplication::translate("RunSummary", "リンク切れ %1").arg(broken)
          << QCoreApplication::translate("RunSummary", "更新 %1").arg(changed);
    if (unchecked > 0) parts << QCoreApplication::translate("RunSummary", "未チェック %1").arg(unchecked);
    return parts.join(QStringLiteral(", "));
}

#pragma once
// The texts of the status bar's permanent part: what a load skipped, a run's "n / N", and the
// counts of a finished run.
#include "UFindURLs.h"
#include "URLRows.h"

#include <QString>

// The links a load did not list, by kind: "https 3件（チェック方法で有効にできます）, ftp 1件".
// Empty when nothing was skipped.
QString SkippedLinksText(const TSkippedLinks& skipped);

// A run under way: "27 / 53".
QString RunProgressText(int completed, int total);

// The rows' results: "正常 40, 注意 3, リンク切れ 10, 更新 5" (更新: rows whose size or date
// changed in the run); rows not checked are named only when there are some.
QString RunCountsText(const TURLRows& rows);

#pragma once
// The two windows over a row's check history: the list of its checks (when, status, result,
// what changed) and the changes between the last two texts of a page checked by content.
#include "CheckHistory.h"
#include "TextDiff.h"

#include <QDialog>

#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QTextEdit;
class QTreeWidget;

class THistoryForm : public QDialog {
    Q_OBJECT
public:
    explicit THistoryForm(QWidget* parent = nullptr);
    // Shows the checks of url, newest first.
    void SetChecks(const std::string& url, const std::vector<THistoryCheck>& checks);

    QLabel* URLLabel;
    QTreeWidget* ChecksView;
    QDialogButtonBox* Buttons;
};

class TChangesForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangesForm(QWidget* parent = nullptr);
    // Shows what changed from previous to last; says so when there are not two versions yet.
    void SetTexts(const std::string& url, const std::string& previous, const std::string& last);

    QLabel* URLLabel;
    QLabel* SummaryLabel;
    QTextEdit* ChangesView;
    QDialogButtonBox* Buttons;
};

// The shown name of a stored result ("ok" → 正常, …) and of a stored list of changes
// ("size,content" → サイズ, 内容).
QString ResultName(const std::string& result);
QString ChangeNames(const std::string& changedBy);

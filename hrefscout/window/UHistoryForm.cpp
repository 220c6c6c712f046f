/*
 * Builds two dialogs that show what they are handed: a row's past checks as a list, and two texts
 * of a page as one marked-up comparison. Each constructor lays out its widgets once; SetChecks or
 * SetTexts then fills them, clearing what an earlier call left, so a window can be filled again.
 * Stored words such as "ok" or "size" pass through ResultName and ChangeNames to become display
 * text.
 */
#include "UHistoryForm.h"

#include "TextCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A time of 0 counts as no time and gives an empty cell instead of a date in 1970. Other values
// are seconds since the epoch, shown in the local time zone.
QString LocalTime(int64_t unixSeconds) {
    if (unixSeconds == 0) return QString();
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QLabel* URLLabelFor(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Any word but the three tested here, the empty string included, reads as not checked.
QString ResultName(const std::string& result) {
    if (result == "ok") return QCoreApplication::translate("THistoryForm", "正常");
    if (result == "warning") return QCoreApplication::translate("THistoryForm", "注意");
    if (result == "broken") return QCoreApplication::translate("THistoryForm", "リンク切れ");
    return QCoreApplication::translate("THistoryForm", "未チェック");
}

// The stored order is kept. Empty parts are dropped, so "size,,etag" gives "サイズ, ETag" and an
// empty string gives an empty text. A word without a name here is shown as it stands.
QString ChangeNames(const std::string& changedBy) {
    QStringList names;
    for (const QString& part : QString::fromStdString(changedBy).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("size")) names << QCoreApplication::translate("THistoryForm", "サイズ");
        else if (part == QLatin1String("date")) names << QCoreApplication::translate("THistoryForm", "日時");
        else if (part == QLatin1String("etag")) names << QStringLiteral("ETag");
        else if (part == QLatin1String("content")) names << QCoreApplication::translate("THistoryForm", "内容");
        else names << part;
    }
    return names.join(QStringLiteral(", "));
}

THistoryForm::THistoryForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("履歴"));
    URLLabel = URLLabelFor(this);
    ChecksView = new QTreeWidget(this);
    ChecksView->setRootIsDecorated(false);
    ChecksView->setHeaderLabels({tr("日時"), tr("状態"), tr("結果"), tr("変化")});
    ChecksView->setAccessibleName(tr("チェックの履歴"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The standard Close button has the reject role: a click emits rejected, not accepted, so this
    // is the signal that must close the dialog.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(URLLabel);
    layout->addWidget(ChecksView);
    layout->addWidget(Buttons);
    resize(640, 400);
}

// Nothing is sorted here: the list shows the checks in the order of the vector, so the caller has
// to pass them newest first.
void THistoryForm::SetChecks(const std::string& url, const std::vector<THistoryCheck>& checks) {
    URLLabel->setText(DecodeForDisplay(url));
    ChecksView->clear();
    for (const THistoryCheck& c : checks) {
        // A status code of 0 means there is none to show, and the error text takes its place: 404
        // shows as "404", 0 with an error shows that error.
        QString status = c.StatusCode != 0 ? QString::number(c.StatusCode) : QString::fromStdString(c.Error);
        auto* item = new QTreeWidgetItem(ChecksView, {LocalTime(c.Time), status, ResultName(c.Result), ChangeNames(c.ChangedBy)});
        item->setToolTip(3, ChangeNames(c.ChangedBy));
    }
    if (checks.empty()) new QTreeWidgetItem(ChecksView, {tr("まだチェックしていません")});
    // Done after the rows are in, since the widths are taken from their contents.
    for (int column = 0; column < ChecksView->columnCount(); ++column) ChecksView->resizeColumnToContents(column);
}

TChangesForm::TChangesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("変更点"));
    URLLabel = URLLabelFor(this);
    SummaryLabel = new QLabel(this);
    ChangesView = new QTextEdit(this);
    ChangesView->setReadOnly(true);
    ChangesView->setAccessibleName(tr("変更点"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(URLLabel);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ChangesView);
    layout->addWidget(Buttons);
    resize(720, 480);
}

void TChangesForm::SetTexts(const std::string& url, const std::string& previous, const std::string& last) {
    URLLabel->setText(DecodeForDisplay(url));
    ChangesView->clear();
    // An empty text counts as a version not recorded yet, on either side. The view has been
    // cleared above, so no earlier comparison stays under the message.
    if (previous.empty() || last.empty()) {
        SummaryLabel->setText(tr("比べられる二つの版がまだありません（「ページの内容の変化も調べる」をオンにしてチェックすると記録されます）"));
        return;
    }
    int added = 0, removed = 0;
    QString html = QStringLiteral("<pre style=\"white-space: pre-wrap\">");
    for (const TDiffLine& line : DiffLines(previous, last)) {
        // Escaped because the result is set as HTML: a page line holding "<b>" must show those
        // characters instead of turning the rest bold.
        const QString text = DecodeForDisplay(line.Text).toHtmlEscaped();
        // Marked by sign and by style, not by colour alone.
        switch (line.Kind) {
        // Two spaces stand where other lines have "+ " or "- ", so the texts start at the same
        // place.
        case TDiffLine::Kept: html += QStringLiteral("  ") + text; break;
        case TDiffLine::Added:
            ++added;
            html += QStringLiteral("<span style=\"background:#d7f5d7\"><b>+ ") + text + QStringLiteral("</b></span>");
            break;
        case TDiffLine::Removed:
            ++removed;
            html += QStringLiteral("<span style=\"background:#f8d7d7\"><s>- ") + text + QStringLiteral("</s></span>");
            break;
        }
        html += QLatin1Char('\n');
    }
    html += QStringLiteral("</pre>");
    // Only added and removed lines count: one kept, one removed and two added lines give "追加 2
    // 行、削除 1 行". Equal texts give 0 and 0 with the whole text shown as kept.
    SummaryLabel->setText(tr("追加 %1 行、削除 %2 行").arg(added).arg(removed));
    ChangesView->setHtml(html);
}

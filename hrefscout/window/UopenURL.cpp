#include "UopenURL.h"

#include "MyStr.h"
#include "UConfigForm.h"
#include "URLListModel.h"
#include "URLListView.h"
#include "openbrowser3.h"

#include <QAbstractItemView>
#include <QCoreApplication>

namespace {
std::function<void(const QString&)>& Notice() {
    static std::function<void(const QString&)> notice;
    return notice;
}
}  // namespace

void SetOpenURLNotice(std::function<void(const QString&)> notice) { Notice() = std::move(notice); }

void OpenURL(const std::string& URL) {
    try {
        // The setting is read afresh at every call: the check box in force, on by default.
        if (UseDDESetting()) {
            std::string escaped;
            ReplaceAll(URL, " ", "%20", escaped);
            OpenURLByDDE(escaped);
        } else {
            OpenURLByShell(URL);
        }
    } catch (const EBrowserIsThisProgram& e) {
        if (Notice()) Notice()(QCoreApplication::translate("openbrowser3", e.what()));
    }
}

void OpenSelectedRowURL(const QAbstractItemView* listView) {
    // The row of the model under the list's filter.
    const int row = SelectedRow(listView);
    const QAbstractItemModel* model = ListModel(listView);
    if (row < 0 || !model) return;
    const QModelIndex url = model->index(row, TURLListModel::URLColumn);
    if (!url.isValid()) return;
    OpenURL(url.data(TURLListModel::BytesRole).toByteArray().toStdString());
}

#include "UopenURL.h"

#include "ListView.h"
#include "MyStr.h"
#include "UConfigForm.h"
#include "openbrowser3.h"

void OpenURL(const std::string& URL) {
    // The setting is read afresh at every call: the check box in force, on by default.
    if (UseDDESetting()) {
        std::string escaped;
        ReplaceAll(URL, " ", "%20", escaped);
        OpenURLByDDE(escaped);
    } else {
        OpenURLByShell(URL);
    }
}

void OpenSelectedRowURL(const TListView* listView) {
    const TListItem* item = listView ? listView->Selected() : nullptr;
    if (!item || item->SubItemCount() < 4) return;
    OpenURL(item->SubItem(3));
}

/*
 * Opens links in the user's browser, a space in the address going to DDE as "%20".
 */
#include "UopenURL.h"

#include "ListView.h"
#include "MyStr.h"
#include "openbrowser3.h"

namespace {

// The DDE setting in force; on by default.
bool UseDDE() {
    return true;
}

}  // namespace

void OpenURL(const std::string& URL) {
    if (UseDDE()) {
        std::string escaped;
        ReplaceAll(URL, " ", "%20", escaped);
        OpenURLByDDE(escaped);
    } else {
        OpenURLByShell(URL);
    }
}

void OpenSelectedRowURL(const TListView* listView) {
    const TListItem* item = listView ? listView->Selected() : nullptr;
    // The address is subitem 3, so a row needs four subitems.
    if (!item || item->SubItemCount() < 4) return;
    OpenURL(item->SubItem(3));
}

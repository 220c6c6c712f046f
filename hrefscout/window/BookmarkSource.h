#pragma once
// Bookmarks as a source of the window and a cleaned copy as a result: the Open button's menu of
// the current user's browser profiles, the folder tree of the source opened last (a profile or a
// bookmark file in the export form), and the Save type that writes that tree back with what the
// check found, with its options.
#include "BookmarkTree.h"
#include "BrowserBookmarks.h"
#include "ResultRows.h"

#include <QDialog>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QToolButton;
class TForm1;

// The Save dialog's type of the cleaned copy, after the four result formats.
inline constexpr int BookmarkTreeFilterIndex = 5;

// The cleaned copy's options, asked before it is written.
class TBookmarkSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TBookmarkSaveForm(QWidget* parent = nullptr);
    // Off (the default): broken links are moved into one folder; on: they are left out.
    QCheckBox* DropBrokenCheckBox;
    // Links that moved for good (301, 308) take their new URL.
    QCheckBox* FollowRedirectsCheckBox;
};

class TBookmarkSource : public QObject {
    Q_OBJECT
public:
    explicit TBookmarkSource(TForm1& form);

    // The names of the browser's own folders in the window's language.
    static TBookmarkRootNames RootNames();
    // The current user's profiles with bookmarks ($HOME, $XDG_CONFIG_HOME).
    static std::vector<TBrowserProfile> UserProfiles();

    // The Open button's menu: the file dialog's entry, then the profiles, found anew each time the
    // menu opens; each opens its profile's bookmarks as the source. The button's arrow opens it,
    // and from the keyboard Down or Alt+Down on the button, as on a drop-down list.
    QMenu* OpenMenu;
    QAction* openFileItem;
    void UpdateOpenMenu();

    // The folder tree of the source opened last; null when it had none.
    std::unique_ptr<TBookmarkNode> Tree;

    // What the cleaned copy does with broken links and permanent redirects.
    TBookmarkCleaning Cleaning;
    // Asks for the options (TBookmarkSaveForm); false when the user cancelled.
    bool AskSaveOptions();
    // What the cleaned copy is written from besides the rows: Tree (one folder of all rows
    // when there is none), the options, the broken links' folder and the root folders named
    // in the window's language.
    TBookmarkCopy Copy() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& FForm;
    QToolButton* FOpenButton = nullptr;
};

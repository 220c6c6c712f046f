#include "BrowserBookmarks.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <tuple>

namespace {

QString Local(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool StartsWith(const QByteArray& bytes, const char* prefix) { return bytes.startsWith(prefix); }

QByteArray FirstBytes(const QString& file, qint64 n) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}

bool LooksLikeChromiumBookmarks(const QString& file) {
    const QByteArray head = FirstBytes(file, 4096).trimmed();
    return head.startsWith('{') && head.contains("\"roots\"");
}

bool LooksLikeSQLite(const QString& file) { return StartsWith(FirstBytes(file, 16), "SQLite format 3"); }

// A private connection name per reading, so that readings never share a connection.
QString ConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("hrefscout-places-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

TProfileKind ProfileKindOf(const std::string& path) {
    const QFileInfo info(Local(path));
    if (info.isDir()) {
        const QDir dir(info.filePath());
        if (QFileInfo(dir.filePath(QStringLiteral("places.sqlite"))).isFile() &&
            LooksLikeSQLite(dir.filePath(QStringLiteral("places.sqlite"))))
            return TProfileKind::Firefox;
        if (QFileInfo(dir.filePath(QStringLiteral("Bookmarks"))).isFile() &&
            LooksLikeChromiumBookmarks(dir.filePath(QStringLiteral("Bookmarks"))))
            return TProfileKind::Chromium;
        return TProfileKind::None;
    }
    if (!info.isFile()) return TProfileKind::None;
    if (info.fileName() == QStringLiteral("places.sqlite") && LooksLikeSQLite(info.filePath())) return TProfileKind::Firefox;
    if (info.fileName().startsWith(QStringLiteral("Bookmarks")) && LooksLikeChromiumBookmarks(info.filePath()))
        return TProfileKind::Chromium;
    return TProfileKind::None;
}

std::string ProfileBookmarkFile(const std::string& path) {
    const QFileInfo info(Local(path));
    if (!info.isDir()) return path;
    const QDir dir(info.filePath());
    return Native(dir.filePath(ProfileKindOf(path) == TProfileKind::Firefox ? QStringLiteral("places.sqlite")
                                                                           : QStringLiteral("Bookmarks")));
}

std::unique_ptr<TBookmarkNode> ReadFirefoxBookmarks(const std::string& placesFile, const TBookmarkRootNames& names) {
    const QString source = Local(placesFile);
    if (!QFileInfo(source).isFile()) throw EBookmarkSource(placesFile + ": no such file");
    // The browser may be running: it holds the database locked and keeps its newest changes in
    // the write-ahead log. A copy of both is read, so the browser's files are never opened.
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw EBookmarkSource(placesFile + ": cannot make a temporary folder");
    const QString copy = scratch.filePath(QStringLiteral("places.sqlite"));
    if (!QFile::copy(source, copy)) throw EBookmarkSource(placesFile + ": cannot be read");
    if (QFileInfo(source + QStringLiteral("-wal")).isFile() && !QFile::copy(source + QStringLiteral("-wal"), copy + QStringLiteral("-wal")))
        throw EBookmarkSource(placesFile + "-wal: cannot be read");

    struct TRow {
        int64_t Id = 0, Parent = 0, Place = 0;
        int Type = 0, Position = 0;
        std::string Title, URL, Guid;
        int64_t Added = 0, Modified = 0;
    };
    std::vector<TRow> rows;
    std::map<int64_t, std::string> keywords;
    const QString connection = ConnectionName();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(copy);
        if (!db.open()) error = db.lastError().text();
        else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT b.id, b.parent, b.type, b.position, b.title, p.url, b.guid, b.dateAdded, b.lastModified, b.fk "
                                       "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk")))
                error = q.lastError().text();
            while (error.isEmpty() && q.next()) {
                TRow row;
                row.Id = q.value(0).toLongLong();
                row.Parent = q.value(1).toLongLong();
                row.Type = q.value(2).toInt();
                row.Position = q.value(3).toInt();
                row.Title = q.value(4).toString().toStdString();
                row.URL = q.value(5).toString().toStdString();
                row.Guid = q.value(6).toString().toStdString();
                row.Added = q.value(7).toLongLong() / 1000000;  // microseconds since 1970
                row.Modified = q.value(8).toLongLong() / 1000000;
                row.Place = q.value(9).toLongLong();
                rows.push_back(std::move(row));
            }
            q.finish();
            QSqlQuery k(db);
            if (error.isEmpty() && k.exec(QStringLiteral("SELECT place_id, keyword FROM moz_keywords")))
                while (k.next()) keywords[k.value(0).toLongLong()] = k.value(1).toString().toStdString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty()) throw EBookmarkSource(placesFile + ": not a bookmark database (" + error.toStdString() + ")");

    std::map<int64_t, std::vector<const TRow*>> children;
    std::map<std::string, const TRow*> roots;
    for (const TRow& row : rows) {
        children[row.Parent].push_back(&row);
        if (row.Guid.size() == 12 && row.Guid.find("____") != std::string::npos) roots[row.Guid] = &row;
    }
    // A tag is a folder under the tags root; its entries point at the tagged places.
    std::map<int64_t, std::string> tags;
    if (const auto tagRoot = roots.find("tags________"); tagRoot != roots.end())
        for (const TRow* tag : children[tagRoot->second->Id])
            for (const TRow* entry : children[tag->Id]) {
                std::string& list = tags[entry->Place];
                if (!list.empty()) list += ',';
                list += tag->Title;
            }
    for (auto& [parent, list] : children)
        std::stable_sort(list.begin(), list.end(), [](const TRow* a, const TRow* b) { return a->Position < b->Position; });

    // Folders are walked with a stack of their own, so a deep tree costs no call stack; a parent
    // seen twice (a damaged or hostile file) is not walked again.
    std::map<int64_t, bool> walked;
    const auto fill = [&](TBookmarkNode& top, int64_t topId) {
        std::vector<std::pair<TBookmarkNode*, int64_t>> todo{{&top, topId}};
        while (!todo.empty()) {
            auto [folder, id] = todo.back();
            todo.pop_back();
            if (walked[id]) continue;
            walked[id] = true;
            for (const TRow* row : children[id]) {
                auto node = std::make_unique<TBookmarkNode>();
                node->Title = row->Title;
                node->Added = row->Added;
                node->LastModified = row->Modified;
                if (row->Type == 2) {
                    node->Kind = TBookmarkNode::TKind::Folder;
                    todo.emplace_back(node.get(), row->Id);
                } else if (row->Type == 3) {
                    node->Kind = TBookmarkNode::TKind::Separator;
                } else {
                    node->URL = row->URL;
                    if (node->URL.empty()) continue;
                    if (const auto t = tags.find(row->Place); t != tags.end()) node->Tags = t->second;
                    if (const auto k = keywords.find(row->Place); k != keywords.end()) node->ShortcutURL = k->second;
                }
                folder->Children.push_back(std::move(node));
            }
        }
    };
    auto tree = TBookmarkNode::NewFolder({});
    using TRoot = TBookmarkNode::TRoot;
    const std::tuple<const char*, const std::string*, TRoot> order[] = {{"menu________", &names.Menu, TRoot::Menu},
                                                                         {"toolbar_____", &names.Toolbar, TRoot::Toolbar},
                                                                         {"unfiled_____", &names.Other, TRoot::Other},
                                                                         {"mobile______", &names.Mobile, TRoot::Mobile}};
    for (const auto& [guid, name, kind] : order) {
        const auto root = roots.find(guid);
        if (root == roots.end()) continue;
        auto folder = TBookmarkNode::NewFolder(*name, kind);
        folder->Added = root->second->Added;
        folder->LastModified = root->second->Modified;
        fill(*folder, root->second->Id);
        if (!folder->Children.empty()) tree->Children.push_back(std::move(folder));
    }
    return tree;
}

namespace {

// Chromium counts microseconds since 1601-01-01 00:00 UTC.
int64_t ChromiumTime(const QJsonValue& value) {
    bool ok = false;
    const qint64 micro = value.toString().toLongLong(&ok);
    if (!ok || micro <= 0) return 0;
    return micro / 1000000 - 11644473600LL;
}

void ReadChromiumFolder(const QJsonObject& object, TBookmarkNode& folder, int depth) {
    if (depth > 1000) throw EBookmarkSource("bookmark folders nested too deeply");
    for (const QJsonValue& value : object.value(QStringLiteral("children")).toArray()) {
        const QJsonObject child = value.toObject();
        auto node = std::make_unique<TBookmarkNode>();
        node->Title = child.value(QStringLiteral("name")).toString().toStdString();
        node->Added = ChromiumTime(child.value(QStringLiteral("date_added")));
        node->LastModified = ChromiumTime(child.value(QStringLiteral("date_modified")));
        const QString type = child.value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("folder")) {
            node->Kind = TBookmarkNode::TKind::Folder;
            ReadChromiumFolder(child, *node, depth + 1);
        } else if (type == QStringLiteral("url")) {
            node->URL = child.value(QStringLiteral("url")).toString().toStdString();
        } else {
            continue;
        }
        folder.Children.push_back(std::move(node));
    }
}

}  // namespace

std::unique_ptr<TBookmarkNode> ReadChromiumBookmarks(const std::string& bookmarksFile, const TBookmarkRootNames& names) {
    QFile file(Local(bookmarksFile));
    if (!file.open(QIODevice::ReadOnly)) throw EBookmarkSource(bookmarksFile + ": " + file.errorString().toStdString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject roots = document.object().value(QStringLiteral("roots")).toObject();
    if (document.isNull() || roots.isEmpty())
        throw EBookmarkSource(bookmarksFile + ": not a Chromium bookmark file" +
                              (document.isNull() ? " (" + parseError.errorString().toStdString() + ")" : std::string()));
    auto tree = TBookmarkNode::NewFolder({});
    using TRoot = TBookmarkNode::TRoot;
    const std::tuple<const char*, const std::string*, TRoot> order[] = {
        {"bookmark_bar", &names.Toolbar, TRoot::Toolbar}, {"other", &names.Other, TRoot::Other}, {"synced", &names.Mobile, TRoot::Mobile}};
    for (const auto& [key, name, kind] : order) {
        const QJsonObject root = roots.value(QString::fromLatin1(key)).toObject();
        auto folder = TBookmarkNode::NewFolder(*name, kind);
        folder->Added = ChromiumTime(root.value(QStringLiteral("date_added")));
        folder->LastModified = ChromiumTime(root.value(QStringLiteral("date_modified")));
        ReadChromiumFolder(root, *folder, 0);
        if (!folder->Children.empty()) tree->Children.push_back(std::move(folder));
    }
    return tree;
}

std::unique_ptr<TBookmarkNode> ReadProfileBookmarks(const std::string& path, const TBookmarkRootNames& names) {
    switch (ProfileKindOf(path)) {
    case TProfileKind::Firefox: return ReadFirefoxBookmarks(ProfileBookmarkFile(path), names);
    case TProfileKind::Chromium: return ReadChromiumBookmarks(ProfileBookmarkFile(path), names);
    case TProfileKind::None: break;
    }
    throw EBookmarkSource(path + ": not a browser profile or bookmark file");
}

std::vector<TBrowserProfile> FindBrowserProfiles(const std::string& home, const std::string& configHome) {
    std::vector<TBrowserProfile> found;
    const QDir homeDir(Local(home));
    // Firefox and its family list their profiles in profiles.ini.
    const std::pair<const char*, const char*> firefoxes[] = {
        {"Firefox", ".mozilla/firefox"},
        {"Firefox (Snap)", "snap/firefox/common/.mozilla/firefox"},
        {"Firefox (Flatpak)", ".var/app/org.mozilla.firefox/.mozilla/firefox"},
        {"LibreWolf", ".librewolf"},
    };
    for (const auto& [browser, folder] : firefoxes) {
        const QDir base(homeDir.filePath(QString::fromLatin1(folder)));
        const QString ini = base.filePath(QStringLiteral("profiles.ini"));
        if (!QFileInfo(ini).isFile()) continue;
        QSettings profiles(ini, QSettings::IniFormat);
        for (const QString& group : profiles.childGroups()) {
            if (!group.startsWith(QStringLiteral("Profile"))) continue;
            profiles.beginGroup(group);
            const QString name = profiles.value(QStringLiteral("Name")).toString();
            const QString path = profiles.value(QStringLiteral("Path")).toString();
            const bool relative = profiles.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
            profiles.endGroup();
            const QString places = QDir(relative ? base.filePath(path) : path).filePath(QStringLiteral("places.sqlite"));
            if (!QFileInfo(places).isFile()) continue;
            found.push_back({std::string(browser) + " — " + name.toStdString(), Native(places), TProfileKind::Firefox});
        }
    }
    // The Chromium family keeps one folder per profile: "Default", "Profile 1", ...
    const QDir config(Local(configHome));
    const std::pair<const char*, const char*> chromiums[] = {
        {"Chromium", "chromium"},
        {"Google Chrome", "google-chrome"},
        {"Brave", "BraveSoftware/Brave-Browser"},
        {"Vivaldi", "vivaldi"},
        {"Microsoft Edge", "microsoft-edge"},
    };
    for (const auto& [browser, folder] : chromiums) {
        const QDir base(config.filePath(QString::fromLatin1(folder)));
        if (!base.exists()) continue;
        for (const QString& profile : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString file = QDir(base.filePath(profile)).filePath(QStringLiteral("Bookmarks"));
            if (!QFileInfo(file).isFile()) continue;
            found.push_back({std::string(browser) + " — " + profile.toStdString(), Native(file), TProfileKind::Chromium});
        }
    }
    return found;
}

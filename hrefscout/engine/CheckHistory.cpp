#include "CheckHistory.h"

#include "UURLstat.h"
#include "UnixTime.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

namespace {

// SQLite's result codes for a file that is not a database or whose pages are damaged.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;
// And for a lock held by another connection.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

// URLs, ETags and texts are stored as blobs because they may be in any charset; a passage through
// QString would alter bytes that are not valid UTF-8.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string String(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool IsDamage(const QSqlError& e) {
    bool ok = false;
    // SQLite's extended codes carry the basic code in their low byte: 267 is 256 + 11, so masking
    // leaves 11, a damaged file. An error without a numeric code does not count as damage, and the
    // file is then not moved.
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xFF) == SqliteCorrupt || (code & 0xFF) == SqliteNotADatabase);
}

bool IsBusy(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xFF) == SqliteBusy || (code & 0xFF) == SqliteLocked);
}

QString NewConnectionName() {
    // Qt keeps connections in one table for the whole process, and adding a second under the same
    // name replaces the first. The counter gives each history object its own.
    static std::atomic<int> counter{0};
    return QStringLiteral("hrefscout-history-%1").arg(++counter);
}

}  // namespace

struct TCheckHistory::TStatements {
    explicit TStatements(const QSqlDatabase& db)
        : Upsert(db), Trim(db), Count(db), Insert(db), PutText(db), SetText(db), NewRun(db) {}
    QSqlQuery Upsert, Trim, Count, Insert, PutText, SetText, NewRun;
};

std::string TCheckHistory::DefaultPath() {
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. With HOME=/home/u and no such
    // variable the path is /home/u/.local/share/hrefscout/history.sqlite.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    return base + "/hrefscout/history.sqlite";
}

TCheckHistory::TCheckHistory(const std::string& path, int busyTimeoutMs, bool moveDamagedAside)
    : FPath(path), FConnection(NewConnectionName()), FBusyTimeoutMs(busyTimeoutMs), FMoveDamagedAside(moveDamagedAside) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const QString folder = QFileInfo(file).absolutePath();
    // A folder made here is the user's alone; one that exists keeps its permissions.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) Fail(QStringLiteral("cannot make the folder %1").arg(folder), QString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Open();
}

TCheckHistory::~TCheckHistory() {
    // The order matters: first the statements go, then an unfinished run is rolled back and the
    // database closed, and last the connection is removed. The inner block ends the local handle
    // before that, since Qt warns about a connection removed while still in use.
    FStatements.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(FConnection, false);
        if (db.isOpen()) {
            if (FInRun) db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(FConnection);
}

QString TCheckHistory::Message(const QString& what, const QString& why) const {
    QString message = QStringLiteral("check history %1: %2").arg(QFile::decodeName(QByteArray::fromStdString(FPath)), what);
    if (!why.isEmpty()) message += QStringLiteral(" (") + why + QStringLiteral(")");
    return message;
}

void TCheckHistory::Fail(const QString& what, const QString& why) const {
    throw EHistoryError(Message(what, why).toStdString());
}

namespace {

// Whether db holds tables and none of them is a history's.
bool IsForeignDatabase(const QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT sum(name = 'urls'), count(*) FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")) ||
        !q.next())
        return false;
    return q.value(0).toInt() == 0 && q.value(1).toInt() > 0;
}

}  // namespace

void TCheckHistory::Open() {
    const QString file = QFile::decodeName(QByteArray::fromStdString(FPath));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString damage;
        do {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
            if (!db.isValid()) Fail(QStringLiteral("the SQLite driver of Qt is missing"), QString());
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(FBusyTimeoutMs));
            if (!db.open()) Fail(QStringLiteral("cannot open"), db.lastError().text());
            QSqlQuery probe(db);
            // Reading the schema reads the file's header and first page: a file that is not a
            // database or is damaged there fails here.
            if (probe.exec(QStringLiteral("PRAGMA schema_version")) && probe.next()) {
                probe.finish();
                // Another program's database (tables of its own, none of a history's) is not
                // written at all, not even its journal mode: it is treated as a damaged file.
                if (IsForeignDatabase(db)) {
                    damage = QStringLiteral("a database of another program");
                    break;
                }
                QSqlQuery q(db);
                // Turning a new file's journal into a write-ahead log does not wait for the lock
                // that another run starting on it holds: waited for here, as long as for any.
                QElapsedTimer waited;
                waited.start();
                while (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
                    if (!IsBusy(q.lastError()) || waited.elapsed() >= FBusyTimeoutMs)
                        Fail(QStringLiteral("cannot use a write-ahead log"), q.lastError().text());
                    QThread::msleep(5);
                }
                q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                // The log is copied into the file when the connection closes, not within a
                // commit: a run's end waits only for its own pages to reach the log.
                q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                CreateSchema();
                Prepare(db);
                return;
            }
            const QSqlError error = probe.lastError();
            probe.finish();
            if (!IsDamage(error) || attempt > 0) Fail(QStringLiteral("cannot read"), error.text());
            damage = error.databaseText();
        } while (false);
        MoveAside(damage);
    }
}

void TCheckHistory::MoveAside(const QString& why) {
    FStatements.reset();
    if (QSqlDatabase::contains(FConnection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(FConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FConnection);
    }
    // A file the user named is theirs: it may be anything but a history.
    if (!FMoveDamagedAside)
        throw EHistoryDamaged(Message(QStringLiteral("is not a check history or is damaged; it is left as it is"), why).toStdString());
    // Keep the damaged file for whoever wants to look at it, and start afresh.
    const QString file = QFile::decodeName(QByteArray::fromStdString(FPath));
    const QString aside = file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(file + QString::fromLatin1(suffix));
    if (!QFile::rename(file, aside)) Fail(QStringLiteral("is damaged and cannot be moved aside"), why);
    FDamagedMovedTo = QFile::encodeName(aside).toStdString();
}

QString TCheckHistory::Damage() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        if (IsDamage(q.lastError())) return q.lastError().databaseText();
        Fail(QStringLiteral("cannot read"), q.lastError().text());
    }
    if (!q.next()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    const QString first = q.value(0).toString();
    return first == QStringLiteral("ok") ? QString() : first;
}

int TCheckHistory::UserVersion(QSqlQuery& q) const {
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        Fail(QStringLiteral("cannot read"), q.lastError().text());
    const int version = q.value(0).toInt();
    q.finish();
    return version;
}

bool TCheckHistory::HasColumn(QSqlQuery& q, const char* column) const {
    q.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info('urls') WHERE name = ?"));
    q.addBindValue(QString::fromLatin1(column));
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    const bool has = q.next();
    q.finish();
    return has;
}

void TCheckHistory::CreateSchema() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    // A file with today's tables is only read here: opening it beside a run waits for nothing.
    if (UserVersion(q) >= SchemaVersion) return;
    // Made or brought up to date in one transaction that holds the write lock from its start:
    // runs that start together on a new file wait for each other (as long as for any lock),
    // and the first makes the tables.
    const auto run = [&](const QString& sql) {
        if (q.exec(sql)) return;
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        Fail(QStringLiteral("cannot make its tables"), why);
    };
    run(QStringLiteral("BEGIN IMMEDIATE"));
    const char* const statements[] = {
        // text_seq counts the page's texts kept so far; the last stands in slot text_seq % 2 of
        // texts, the one before in the other slot. text_digest tells a text like the last one
        // without reading it (the page's digest it came with). text_previous and text_last held
        // the texts in files made before; they are moved to texts on opening. last_run is the
        // newest run that checked the URL (0: none since runs are counted).
        "CREATE TABLE IF NOT EXISTS urls ("
        " id INTEGER PRIMARY KEY, url BLOB NOT NULL UNIQUE, checks INTEGER NOT NULL DEFAULT 1,"
        " text_previous BLOB, text_last BLOB, text_seq INTEGER NOT NULL DEFAULT 0, text_digest TEXT,"
        " last_run INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS checks ("
        " id INTEGER PRIMARY KEY, url_id INTEGER NOT NULL REFERENCES urls(id), time INTEGER NOT NULL,"
        " status INTEGER NOT NULL, error TEXT, result TEXT NOT NULL, size INTEGER NOT NULL,"
        " last_modified INTEGER NOT NULL, etag BLOB, digest TEXT, changed_by TEXT)",
        "CREATE INDEX IF NOT EXISTS checks_by_url ON checks(url_id, id)",
        // A page's last two texts, apart from its URL's row: counting a check does not write
        // them again, and a new text replaces only the older one.
        "CREATE TABLE IF NOT EXISTS texts ("
        " url_id INTEGER NOT NULL REFERENCES urls(id), slot INTEGER NOT NULL, text BLOB NOT NULL,"
        " PRIMARY KEY(url_id, slot))",
        // The runs kept, one row each (the run's first check's time): the last KeepRuns of them
        // tell which links Trim keeps.
        "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, time INTEGER NOT NULL)",
    };
    for (const char* sql : statements) run(QString::fromLatin1(sql));
    // Read again under the lock: another run may have brought the file up to date meanwhile.
    const int version = UserVersion(q);
    if (version < 1) {
        // A file made before: its urls gain the text columns, and the texts move to their table.
        if (!HasColumn(q, "text_seq")) {
            run(QStringLiteral("ALTER TABLE urls ADD COLUMN text_seq INTEGER NOT NULL DEFAULT 0"));
            run(QStringLiteral("ALTER TABLE urls ADD COLUMN text_digest TEXT"));
        }
        for (const char* sql :
             {"INSERT OR REPLACE INTO texts(url_id, slot, text) SELECT id, 1, text_previous FROM urls"
              " WHERE text_previous IS NOT NULL AND text_last IS NOT NULL",
              "INSERT OR REPLACE INTO texts(url_id, slot, text) SELECT id, CASE WHEN text_previous IS NULL THEN 1 ELSE 0 END,"
              " text_last FROM urls WHERE text_last IS NOT NULL",
              "UPDATE urls SET text_seq = CASE WHEN text_previous IS NULL THEN 1 ELSE 2 END, text_digest = NULL,"
              " text_previous = NULL, text_last = NULL WHERE text_last IS NOT NULL"})
            run(QString::fromLatin1(sql));
    }
    // Its links were seen before runs were counted: they stay as long as their checks are recent.
    if (version < 2 && !HasColumn(q, "last_run"))
        run(QStringLiteral("ALTER TABLE urls ADD COLUMN last_run INTEGER NOT NULL DEFAULT 0"));
    if (version < SchemaVersion) run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    run(QStringLiteral("COMMIT"));
}

void TCheckHistory::BeginRun() {
    if (FInRun) return;
    // Nothing is written into a file damaged anywhere: it is read through once, at the first
    // write (a reader does not pay for it).
    if (!FWholeFileChecked) {
        const QString damage = Damage();
        if (!damage.isEmpty()) {
            MoveAside(damage);
            Open();
        }
        FWholeFileChecked = true;
    }
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock now, so that a second writer is told at the start of its
    // run (after the busy wait), not in the middle.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        Fail(QStringLiteral("is in use by another program"), q.lastError().text());
    FInRun = true;
}

void TCheckHistory::CommitRun() {
    if (!FInRun) return;
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        FInRun = false;
        FRunId = 0;
        Fail(QStringLiteral("cannot save the run"), why);
    }
    FInRun = false;
    FRunId = 0;
}

void TCheckHistory::RollbackRun() {
    if (!FInRun) return;
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
    FInRun = false;
    FRunId = 0;
}

int64_t TCheckHistory::Trim(int64_t now) {
    if (FInRun) Fail(QStringLiteral("cannot be trimmed during a run"), QString());
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    const auto run = [&](const QString& sql, std::initializer_list<QVariant> values = {}) {
        q.prepare(sql);
        for (const QVariant& value : values) q.addBindValue(value);
        if (q.exec()) return;
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        Fail(QStringLiteral("cannot remove old checks"), why);
    };
    run(QStringLiteral("BEGIN IMMEDIATE"));
    // The oldest of the last KeepRuns runs; none while there are fewer.
    run(QStringLiteral("SELECT id FROM runs ORDER BY id DESC LIMIT 1 OFFSET ?"), {KeepRuns - 1});
    const int64_t oldestKept = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    int64_t removed = 0;
    if (oldestKept > 0) {
        const int64_t recent = now - int64_t{KeepDays} * 86400;
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS trimmed(id INTEGER PRIMARY KEY)"));
        run(QStringLiteral("DELETE FROM temp.trimmed"));
        // A link's newest check is the last in the index of its checks.
        run(QStringLiteral("INSERT INTO temp.trimmed SELECT id FROM urls u WHERE last_run < ? AND"
                           " COALESCE((SELECT time FROM checks WHERE url_id = u.id ORDER BY id DESC LIMIT 1), 0) < ?"),
            {QVariant::fromValue<qint64>(oldestKept), QVariant::fromValue<qint64>(recent)});
        removed = q.numRowsAffected();
        if (removed > 0) {
            for (const char* sql : {"DELETE FROM checks WHERE url_id IN (SELECT id FROM temp.trimmed)",
                                    "DELETE FROM texts WHERE url_id IN (SELECT id FROM temp.trimmed)",
                                    "DELETE FROM urls WHERE id IN (SELECT id FROM temp.trimmed)"})
                run(QString::fromLatin1(sql));
        }
        run(QStringLiteral("DELETE FROM temp.trimmed"));
        run(QStringLiteral("DELETE FROM runs WHERE id < ?"), {QVariant::fromValue<qint64>(oldestKept)});
    }
    run(QStringLiteral("COMMIT"));
    q.finish();
    GiveSpaceBack();
    return removed;
}

// Free pages are used again by the next runs before the file grows: only a good part of the
// file is worth giving back, and that seldom happens once the links kept are steady. The file
// is then rewritten (VACUUM): giving pages back one by one (an incremental vacuum) searches the
// list of free pages for each, far slower on a large history than writing the rest anew.
void TCheckHistory::GiveSpaceBack() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    const auto number = [&](const char* pragma) {
        if (!q.exec(QString::fromLatin1(pragma)) || !q.next()) Fail(QStringLiteral("cannot read"), q.lastError().text());
        const int64_t n = q.value(0).toLongLong();
        q.finish();
        return n;
    };
    const int64_t pages = number("PRAGMA page_count");
    const int64_t free = number("PRAGMA freelist_count");
    if (free * 4 < pages || free * number("PRAGMA page_size") < MinFreeBytes) return;
    if (!q.exec(QStringLiteral("VACUUM"))) Fail(QStringLiteral("cannot give free space back"), q.lastError().text());
}

void TCheckHistory::Prepare(const QSqlDatabase& db) {
    FStatements = std::make_unique<TStatements>(db);
    TStatements& st = *FStatements;
    const bool ok =
        st.Upsert.prepare(QStringLiteral("INSERT INTO urls(url, last_run) VALUES(?, ?) ON CONFLICT(url) DO UPDATE SET"
                                         " checks = checks + 1, last_run = excluded.last_run"
                                         " RETURNING id, checks, text_seq, text_digest")) &&
        st.Trim.prepare(QStringLiteral("DELETE FROM checks WHERE id IN (SELECT id FROM checks WHERE url_id = ?"
                                       " ORDER BY id LIMIT ?)")) &&
        st.Count.prepare(QStringLiteral("UPDATE urls SET checks = ? WHERE id = ?")) &&
        st.Insert.prepare(QStringLiteral("INSERT INTO checks(url_id, time, status, error, result, size,"
                                         " last_modified, etag, digest, changed_by)"
                                         " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        st.PutText.prepare(QStringLiteral("INSERT OR REPLACE INTO texts(url_id, slot, text) VALUES(?, ?, ?)")) &&
        st.SetText.prepare(QStringLiteral("UPDATE urls SET text_seq = ?, text_digest = ? WHERE id = ?")) &&
        st.NewRun.prepare(QStringLiteral("INSERT INTO runs(time) VALUES(?)"));
    if (!ok) Fail(QStringLiteral("cannot prepare its statements"), db.lastError().text());
}

TCheckHistory::TURLRow TCheckHistory::URLRow(const std::string& url, int64_t time) {
    TStatements& st = *FStatements;
    // The run is counted with its first check: a run that checks nothing is none.
    if (FRunId == 0) {
        st.NewRun.bindValue(0, QVariant::fromValue<qint64>(time));
        if (!st.NewRun.exec()) Fail(QStringLiteral("cannot write"), st.NewRun.lastError().text());
        FRunId = st.NewRun.lastInsertId().toLongLong();
    }
    st.Upsert.bindValue(0, Bytes(url));
    st.Upsert.bindValue(1, QVariant::fromValue<qint64>(FRunId));
    if (!st.Upsert.exec() || !st.Upsert.next()) Fail(QStringLiteral("cannot write"), st.Upsert.lastError().text());
    TURLRow row;
    row.Id = st.Upsert.value(0).toLongLong();
    const int64_t id = row.Id;
    const int64_t checks = st.Upsert.value(1).toLongLong();
    row.TextSeq = st.Upsert.value(2).toLongLong();
    row.TextDigest = st.Upsert.value(3).toString();
    st.Upsert.finish();
    if (checks > MaxChecksPerURL) {
        // The count already includes the check about to be added: dropping the oldest beyond
        // the bound leaves room for it.
        st.Trim.bindValue(0, QVariant::fromValue<qint64>(id));
        st.Trim.bindValue(1, QVariant::fromValue<qint64>(checks - MaxChecksPerURL));
        if (!st.Trim.exec()) Fail(QStringLiteral("cannot write"), st.Trim.lastError().text());
        st.Count.bindValue(0, QVariant::fromValue<qint64>(MaxChecksPerURL));
        st.Count.bindValue(1, QVariant::fromValue<qint64>(id));
        if (!st.Count.exec()) Fail(QStringLiteral("cannot write"), st.Count.lastError().text());
    }
    return row;
}

void TCheckHistory::Add(const std::string& url, const THistoryCheck& check, const std::string* text) {
    const bool own = !FInRun;
    if (own) BeginRun();
    try {
        const TURLRow row = URLRow(url, check.Time);
        const int64_t id = row.Id;
        TStatements& st = *FStatements;
        QSqlQuery& q = st.Insert;
        q.bindValue(0, QVariant::fromValue<qint64>(id));
        q.bindValue(1, QVariant::fromValue<qint64>(check.Time));
        q.bindValue(2, check.StatusCode);
        q.bindValue(3, QString::fromStdString(check.Error));
        q.bindValue(4, QString::fromStdString(check.Result));
        q.bindValue(5, QVariant::fromValue<qint64>(check.Size));
        q.bindValue(6, QVariant::fromValue<qint64>(check.LastModified));
        q.bindValue(7, Bytes(check.ETag));
        q.bindValue(8, QString::fromStdString(check.Digest));
        q.bindValue(9, QString::fromStdString(check.ChangedBy));
        if (!q.exec()) Fail(QStringLiteral("cannot write"), q.lastError().text());
        if (text) {
            KeepText(row, *text, check.Digest);
        }
    } catch (...) {
        if (own) RollbackRun();
        throw;
    }
    if (own) CommitRun();
}

namespace {
// The columns of a check, in the order ChecksOf selects them.
THistoryCheck CheckOfRow(const QSqlQuery& q) {
    THistoryCheck c;
    c.Time = q.value(0).toLongLong();
    c.StatusCode = q.value(1).toInt();
    c.Error = q.value(2).toString().toStdString();
    c.Result = q.value(3).toString().toStdString();
    c.Size = q.value(4).toLongLong();
    c.LastModified = q.value(5).toLongLong();
    c.ETag = String(q.value(6));
    c.Digest = q.value(7).toString().toStdString();
    c.ChangedBy = q.value(8).toString().toStdString();
    return c;
}
}  // namespace

std::vector<THistoryCheck> TCheckHistory::ChecksOf(const std::string& url, bool newestOnly) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT c.time, c.status, c.error, c.result, c.size, c.last_modified, c.etag,"
                             " c.digest, c.changed_by FROM checks c JOIN urls u ON u.id = c.url_id"
                             " WHERE u.url = ? ORDER BY c.id DESC") +
              (newestOnly ? QStringLiteral(" LIMIT 1") : QString()));
    q.addBindValue(Bytes(url));
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    std::vector<THistoryCheck> checks;
    while (q.next()) checks.push_back(CheckOfRow(q));
    return checks;
}

std::vector<THistoryCheck> TCheckHistory::Checks(const std::string& url) const { return ChecksOf(url, false); }

std::optional<THistoryCheck> TCheckHistory::LastCheck(const std::string& url) const {
    return std::move(LastChecks({url}).front());
}

std::vector<std::optional<THistoryCheck>> TCheckHistory::LastChecks(const std::vector<std::string>& urls) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    // In one read transaction (when no run's is open): each statement on its own takes and gives
    // back the file's lock, two system calls a link.
    const bool ownTransaction = !FInRun && urls.size() > 1 && db.transaction();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto fail = [&] {
        const QString why = q.lastError().text();
        if (ownTransaction) db.rollback();
        Fail(QStringLiteral("cannot read"), why);
    };
    const QString columns = QStringLiteral("c.time, c.status, c.error, c.result, c.size, c.last_modified, c.etag,"
                                           " c.digest, c.changed_by");
    std::vector<std::optional<THistoryCheck>> checks(urls.size());
    // A list about as long as the history reads every link's newest check in one pass, many
    // times faster than a lookup per link; a short list looks its links up.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM urls")) || !q.next()) fail();
    const int64_t known = q.value(0).toLongLong();
    q.finish();
    if (urls.size() > 1 && static_cast<uint64_t>(known) <= 4 * urls.size()) {
        std::unordered_map<std::string_view, size_t> wanted;
        wanted.reserve(urls.size());
        for (size_t i = 0; i < urls.size(); ++i) wanted.emplace(urls[i], i);
        if (!q.exec(QStringLiteral("SELECT ") + columns +
                    QStringLiteral(", u.url FROM urls u JOIN checks c ON c.id ="
                                   " (SELECT max(id) FROM checks WHERE url_id = u.id)")))
            fail();
        while (q.next()) {
            const QByteArray url = q.value(9).toByteArray();
            const auto it = wanted.find(std::string_view(url.constData(), static_cast<size_t>(url.size())));
            if (it != wanted.end()) checks[it->second] = CheckOfRow(q);
        }
        // A URL listed twice gets its check at each place.
        for (size_t i = 0; i < urls.size(); ++i)
            if (!checks[i]) {
                const size_t first = wanted.at(urls[i]);
                if (first != i) checks[i] = checks[first];
            }
    } else {
        // One statement for all: preparing it again for each link costs more than its lookup.
        q.prepare(QStringLiteral("SELECT ") + columns +
                  QStringLiteral(" FROM checks c JOIN urls u ON u.id = c.url_id WHERE u.url = ? ORDER BY c.id DESC LIMIT 1"));
        for (size_t i = 0; i < urls.size(); ++i) {
            q.bindValue(0, Bytes(urls[i]));
            if (!q.exec()) fail();
            if (q.next()) checks[i] = CheckOfRow(q);
            q.finish();
        }
    }
    if (ownTransaction) db.commit();
    return checks;
}

std::optional<int64_t> TCheckHistory::BrokenSince(const std::string& url) const {
    std::optional<int64_t> since;
    // Walks back from the newest check and stops at the first that was not broken: broken at 30,
    // broken at 20, ok at 10 gives 20. There is no value when the newest check was not broken or
    // none is stored. As old checks are dropped, the answer reaches back no further than the
    // oldest one kept.
    for (const THistoryCheck& c : Checks(url)) {
        if (c.Result != "broken") break;
        since = c.Time;
    }
    return since;
}

// A text like the last one changes nothing and writes nothing; another takes the older slot.
void TCheckHistory::KeepText(const TURLRow& row, const std::string& text, const std::string& pageDigest) {
    TStatements& st = *FStatements;
    // The page's digest covers its whole text, so the same digest is the same text; without one
    // the text's own stands in.
    const QString digest = !pageDigest.empty()
                               ? QString::fromStdString(pageDigest)
                               : QStringLiteral("sha256:") +
                                     QString::fromLatin1(QCryptographicHash::hash(Bytes(text), QCryptographicHash::Sha256).toHex());
    // A text moved from an older file has no digest: it is read to be compared.
    if (row.TextSeq > 0 && (row.TextDigest.isEmpty() ? TextIn(row.Id, static_cast<int>(row.TextSeq % 2)) == text : row.TextDigest == digest))
        return;
    // The parity of the number picks the slot: after texts 2 and 3, text 4 goes to slot 0 over
    // text 2, while text 3 stays in slot 1 as the previous one. The text and the new number must
    // be saved in one transaction, or the slots would swap their meaning.
    const int64_t seq = row.TextSeq + 1;
    st.PutText.bindValue(0, QVariant::fromValue<qint64>(row.Id));
    st.PutText.bindValue(1, static_cast<int>(seq % 2));
    st.PutText.bindValue(2, Bytes(text));
    if (!st.PutText.exec()) Fail(QStringLiteral("cannot write"), st.PutText.lastError().text());
    st.SetText.bindValue(0, QVariant::fromValue<qint64>(seq));
    st.SetText.bindValue(1, digest);
    st.SetText.bindValue(2, QVariant::fromValue<qint64>(row.Id));
    if (!st.SetText.exec()) Fail(QStringLiteral("cannot write"), st.SetText.lastError().text());
}

// Gives the text of one slot, or an empty string when the slot holds nothing.
std::string TCheckHistory::TextIn(int64_t id, int slot) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT text FROM texts WHERE url_id = ? AND slot = ?"));
    q.addBindValue(QVariant::fromValue<qint64>(id));
    q.addBindValue(slot);
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    return q.next() ? String(q.value(0)) : std::string();
}

TCheckHistory::TTexts TCheckHistory::Texts(const std::string& url) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT u.text_seq, t.slot, t.text FROM urls u JOIN texts t ON t.url_id = u.id"
                             " WHERE u.url = ?"));
    q.addBindValue(Bytes(url));
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    TTexts texts;
    while (q.next()) {
        const int64_t seq = q.value(0).toLongLong();
        if (seq <= 0) continue;
        // The join yields one row per filled slot. With text_seq 5, slot 1 holds the last text and
        // slot 0 the previous; with text_seq 1 there is no previous text yet.
        if (q.value(1).toLongLong() == seq % 2)
            texts.Last = String(q.value(2));
        else if (seq >= 2)
            texts.Previous = String(q.value(2));
    }
    return texts;
}

// Turns a row as a run left it into the record to be stored. It only reads the row, so it must be
// called after the row's result, mark and digest are set.
THistoryCheck HistoryCheckOf(const TURLstat& r, int64_t time) {
    THistoryCheck c;
    c.Time = time;
    // A redirect loop's last answer is still an answer.
    const bool answered = r.Failure == TFailureKind::None || r.Failure == TFailureKind::TooManyRedirects;
    // Without an answer the status is stored as 0 and the failure's name tells why; with one, the
    // error stays empty.
    c.StatusCode = answered ? r.StatusCode : 0;
    c.Error = answered ? std::string() : std::string(FailureName(r.Failure));
    // These words are stored in the file and "broken" is compared again when looking for the start
    // of an outage, so changing one would cut off the checks already stored.
    switch (r.Result) {
    case TCheckResult::OK: c.Result = "ok"; break;
    case TCheckResult::Warning: c.Result = "warning"; break;
    case TCheckResult::Broken: c.Result = "broken"; break;
    default: c.Result = "unchecked"; break;
    }
    c.Size = r.Size;
    int32_t seconds = 0;
    // A date beyond what the files can hold is kept as none, as they keep it.
    c.LastModified = r.LastModified != 0 && TryDateTimeToUnixSeconds(r.LastModified, seconds) ? seconds : 0;
    c.ETag = r.ETag;
    c.Digest = r.ContentDigest;
    // The reasons count only while the mark says changed; otherwise none are passed on, even if
    // the row still has bits set.
    c.ChangedBy = ChangedByText(r.Mark == TChangeMark::Changed ? r.ChangedBy : 0);
    return c;
}

#include "CheckHistory.h"

#include "UURLstat.h"
#include "UnixTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstdlib>

namespace {

// SQLite's result codes for a file that is not a database or whose pages are damaged.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
std::string String(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool IsDamage(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xFF) == SqliteCorrupt || (code & 0xFF) == SqliteNotADatabase);
}

QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("hrefscout-history-%1").arg(++counter);
}

}  // namespace

struct TCheckHistory::TStatements {
    explicit TStatements(const QSqlDatabase& db) : Upsert(db), Trim(db), Count(db), Insert(db), Texts(db) {}
    QSqlQuery Upsert, Trim, Count, Insert, Texts;
};

std::string TCheckHistory::DefaultPath() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    return base + "/hrefscout/history.sqlite";
}

TCheckHistory::TCheckHistory(const std::string& path, int busyTimeoutMs)
    : FPath(path), FConnection(NewConnectionName()) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const QString folder = QFileInfo(file).absolutePath();
    // A folder made here is the user's alone; one that exists keeps its permissions.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) Fail(QStringLiteral("cannot make the folder %1").arg(folder), QString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Open(busyTimeoutMs);
}

TCheckHistory::~TCheckHistory() {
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

void TCheckHistory::Fail(const QString& what, const QString& why) const {
    QString message = QStringLiteral("check history %1: %2").arg(QFile::decodeName(QByteArray::fromStdString(FPath)), what);
    if (!why.isEmpty()) message += QStringLiteral(" (") + why + QStringLiteral(")");
    throw EHistoryError(message.toStdString());
}

void TCheckHistory::Open(int busyTimeoutMs) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(FPath));
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
            if (!db.isValid()) Fail(QStringLiteral("the SQLite driver of Qt is missing"), QString());
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
            if (!db.open()) Fail(QStringLiteral("cannot open"), db.lastError().text());
            QSqlQuery probe(db);
            // Reading the schema reads the file's header and first page: a file that is not a
            // database or is damaged there fails here.
            if (probe.exec(QStringLiteral("PRAGMA schema_version")) && probe.next()) {
                probe.finish();
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                    Fail(QStringLiteral("cannot use a write-ahead log"), q.lastError().text());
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
            db.close();
            if (!IsDamage(error) || attempt > 0) {
                Fail(QStringLiteral("cannot read"), error.text());
            }
        }
        QSqlDatabase::removeDatabase(FConnection);
        // Keep the damaged file for whoever wants to look at it, and start afresh.
        const QString aside = file + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        for (const char* suffix : {"-wal", "-shm"}) QFile::remove(file + QString::fromLatin1(suffix));
        if (!QFile::rename(file, aside)) Fail(QStringLiteral("is damaged and cannot be moved aside"), QString());
        FDamagedMovedTo = QFile::encodeName(aside).toStdString();
    }
}

void TCheckHistory::CreateSchema() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS urls ("
        " id INTEGER PRIMARY KEY, url BLOB NOT NULL UNIQUE, checks INTEGER NOT NULL DEFAULT 1,"
        " text_previous BLOB, text_last BLOB)",
        "CREATE TABLE IF NOT EXISTS checks ("
        " id INTEGER PRIMARY KEY, url_id INTEGER NOT NULL REFERENCES urls(id), time INTEGER NOT NULL,"
        " status INTEGER NOT NULL, error TEXT, result TEXT NOT NULL, size INTEGER NOT NULL,"
        " last_modified INTEGER NOT NULL, etag BLOB, digest TEXT, changed_by TEXT)",
        "CREATE INDEX IF NOT EXISTS checks_by_url ON checks(url_id, id)",
        // A page's last two texts stand apart from its URL's row, so that counting a check does
        // not write them again. (The text columns of urls hold them in files made before.)
        "CREATE TABLE IF NOT EXISTS texts ("
        " url_id INTEGER PRIMARY KEY REFERENCES urls(id), previous BLOB, last BLOB)",
    };
    for (const char* sql : statements) {
        if (!q.exec(QString::fromLatin1(sql))) Fail(QStringLiteral("cannot make its tables"), q.lastError().text());
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        Fail(QStringLiteral("cannot read"), q.lastError().text());
    const int version = q.value(0).toInt();
    q.finish();
    if (version < 1) {
        // Texts kept in urls by files made before move to their table, once.
        const char* const moves[] = {
            "BEGIN IMMEDIATE",
            "INSERT OR IGNORE INTO texts(url_id, previous, last) SELECT id, text_previous, text_last FROM urls"
            " WHERE text_previous IS NOT NULL OR text_last IS NOT NULL",
            "UPDATE urls SET text_previous = NULL, text_last = NULL"
            " WHERE text_previous IS NOT NULL OR text_last IS NOT NULL",
            "PRAGMA user_version = 1",
            "COMMIT",
        };
        for (const char* sql : moves) {
            if (!q.exec(QString::fromLatin1(sql))) {
                const QString why = q.lastError().text();
                q.exec(QStringLiteral("ROLLBACK"));
                Fail(QStringLiteral("cannot make its tables"), why);
            }
        }
    }
}

void TCheckHistory::BeginRun() {
    if (FInRun) return;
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
        Fail(QStringLiteral("cannot save the run"), why);
    }
    FInRun = false;
}

void TCheckHistory::RollbackRun() {
    if (!FInRun) return;
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
    FInRun = false;
}

void TCheckHistory::Prepare(const QSqlDatabase& db) {
    FStatements = std::make_unique<TStatements>(db);
    TStatements& st = *FStatements;
    const bool ok =
        st.Upsert.prepare(QStringLiteral("INSERT INTO urls(url) VALUES(?) ON CONFLICT(url) DO UPDATE SET"
                                         " checks = checks + 1 RETURNING id, checks")) &&
        st.Trim.prepare(QStringLiteral("DELETE FROM checks WHERE id IN (SELECT id FROM checks WHERE url_id = ?"
                                       " ORDER BY id LIMIT ?)")) &&
        st.Count.prepare(QStringLiteral("UPDATE urls SET checks = ? WHERE id = ?")) &&
        st.Insert.prepare(QStringLiteral("INSERT INTO checks(url_id, time, status, error, result, size,"
                                         " last_modified, etag, digest, changed_by)"
                                         " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        // A text like the last one changes nothing and writes nothing.
        st.Texts.prepare(QStringLiteral("INSERT INTO texts(url_id, last) VALUES(?, ?) ON CONFLICT(url_id) DO UPDATE"
                                        " SET previous = last, last = excluded.last WHERE last IS NOT excluded.last"));
    if (!ok) Fail(QStringLiteral("cannot prepare its statements"), db.lastError().text());
}

int64_t TCheckHistory::URLId(const std::string& url) {
    TStatements& st = *FStatements;
    st.Upsert.bindValue(0, Bytes(url));
    if (!st.Upsert.exec() || !st.Upsert.next()) Fail(QStringLiteral("cannot write"), st.Upsert.lastError().text());
    const int64_t id = st.Upsert.value(0).toLongLong();
    const int64_t checks = st.Upsert.value(1).toLongLong();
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
    return id;
}

void TCheckHistory::Add(const std::string& url, const THistoryCheck& check, const std::string* text) {
    const bool own = !FInRun;
    if (own) BeginRun();
    try {
        const int64_t id = URLId(url);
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
            st.Texts.bindValue(0, QVariant::fromValue<qint64>(id));
            st.Texts.bindValue(1, Bytes(*text));
            if (!st.Texts.exec()) Fail(QStringLiteral("cannot write"), st.Texts.lastError().text());
        }
    } catch (...) {
        if (own) RollbackRun();
        throw;
    }
    if (own) CommitRun();
}

std::vector<THistoryCheck> TCheckHistory::Checks(const std::string& url) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT c.time, c.status, c.error, c.result, c.size, c.last_modified, c.etag,"
                             " c.digest, c.changed_by FROM checks c JOIN urls u ON u.id = c.url_id"
                             " WHERE u.url = ? ORDER BY c.id DESC"));
    q.addBindValue(Bytes(url));
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    std::vector<THistoryCheck> checks;
    while (q.next()) {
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
        checks.push_back(std::move(c));
    }
    return checks;
}

std::optional<int64_t> TCheckHistory::BrokenSince(const std::string& url) const {
    std::optional<int64_t> since;
    for (const THistoryCheck& c : Checks(url)) {
        if (c.Result != "broken") break;
        since = c.Time;
    }
    return since;
}

TCheckHistory::TTexts TCheckHistory::Texts(const std::string& url) const {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT t.previous, t.last FROM texts t JOIN urls u ON u.id = t.url_id WHERE u.url = ?"));
    q.addBindValue(Bytes(url));
    if (!q.exec()) Fail(QStringLiteral("cannot read"), q.lastError().text());
    TTexts texts;
    if (q.next()) {
        texts.Previous = String(q.value(0));
        texts.Last = String(q.value(1));
    }
    return texts;
}

THistoryCheck HistoryCheckOf(const TURLstat& r, int64_t time) {
    THistoryCheck c;
    c.Time = time;
    // A redirect loop's last answer is still an answer.
    const bool answered = r.Failure == TFailureKind::None || r.Failure == TFailureKind::TooManyRedirects;
    c.StatusCode = answered ? r.StatusCode : 0;
    c.Error = answered ? std::string() : std::string(FailureName(r.Failure));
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
    c.ChangedBy = ChangedByText(r.Mark == TChangeMark::Changed ? r.ChangedBy : 0);
    return c;
}

/*
 * Keeps the results of link checks in an SQLite file: for each URL a bounded list of checks and
 * its last two differing texts. Opening makes or upgrades the tables and prepares the write
 * statements, which then serve every added check. Writes happen inside a run, one transaction that
 * the caller opens and ends, or that an addition opens for itself when there is none. The reading
 * methods prepare their own queries on the same named connection. Failures surface as
 * EHistoryError, apart from damage found on opening, where the file is first moved aside and a new
 * one begun.
 */
#include "CheckHistory.h"

#include "UURLstat.h"
#include "UnixTime.h"

#include <QCryptographicHash>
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

QString NewConnectionName() {
    // Qt keeps connections in one table for the whole process, and adding a second under the same
    // name replaces the first. The counter gives each history object its own.
    static std::atomic<int> counter{0};
    return QStringLiteral("hrefscout-history-%1").arg(++counter);
}

}  // namespace

// The statements used for every check, prepared once per connection. They belong to that
// connection and must be destroyed before it is closed.
struct TCheckHistory::TStatements {
    explicit TStatements(const QSqlDatabase& db)
        : Upsert(db), Trim(db), Count(db), Insert(db), PutText(db), SetText(db) {}
    QSqlQuery Upsert, Trim, Count, Insert, PutText, SetText;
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

// Throws when the folder or the file cannot be used, so an object that exists has its tables made
// and its statements prepared.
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

// Never returns: it always throws, and the callers rely on that by going straight on after it.
void TCheckHistory::Fail(const QString& what, const QString& why) const {
    // Both arguments are put in by one call, so a "%2" within the path is not taken for a
    // placeholder. The reason is appended for the same cause.
    QString message = QStringLiteral("check history %1: %2").arg(QFile::decodeName(QByteArray::fromStdString(FPath)), what);
    if (!why.isEmpty()) message += QStringLiteral(" (") + why + QStringLiteral(")");
    throw EHistoryError(message.toStdString());
}

void TCheckHistory::Open(int busyTimeoutMs) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(FPath));
    // The first pass may find a damaged file and move it aside; the second then opens a new, empty
    // one under the old name. Damage met again on the second pass is an error, so the loop cannot
    // go on moving files.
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
                // A statement still reading would keep SQLite from changing the journal mode.
                probe.finish();
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                    Fail(QStringLiteral("cannot use a write-ahead log"), q.lastError().text());
                // With a write-ahead log this setting can lose the latest commits at a power cut,
                // but it leaves the file consistent and spares a disk sync at each commit.
                q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                // The log is copied into the file when the connection closes, not within a
                // commit: a run's end waits only for its own pages to reach the log.
                q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                // The tables come before the statements, because SQLite looks up table and column
                // names while preparing.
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
        // Must stand outside the block above, where the database handle and the queries still
        // refer to the connection.
        QSqlDatabase::removeDatabase(FConnection);
        // Keep the damaged file for whoever wants to look at it, and start afresh.
        const QString aside = file + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        // The log and its index belong to the damaged file; left in place, they would lie beside
        // the new file under the names SQLite looks for.
        for (const char* suffix : {"-wal", "-shm"}) QFile::remove(file + QString::fromLatin1(suffix));
        if (!QFile::rename(file, aside)) Fail(QStringLiteral("is damaged and cannot be moved aside"), QString());
        FDamagedMovedTo = QFile::encodeName(aside).toStdString();
    }
}

// Brings any file to version 1. Every statement in the first list may run again on a finished file
// without effect. A new file starts at version 0 too and passes through the move below, which
// finds no rows and just sets the version.
void TCheckHistory::CreateSchema() {
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    QSqlQuery q(db);
    const char* const statements[] = {
        // text_seq counts the page's texts kept so far; the last stands in slot text_seq % 2 of
        // texts, the one before in the other slot. text_digest tells a text like the last one
        // without reading it (the page's digest it came with). text_previous and text_last held
        // the texts in files made before; they are moved to texts on opening.
        "CREATE TABLE IF NOT EXISTS urls ("
        " id INTEGER PRIMARY KEY, url BLOB NOT NULL UNIQUE, checks INTEGER NOT NULL DEFAULT 1,"
        " text_previous BLOB, text_last BLOB, text_seq INTEGER NOT NULL DEFAULT 0, text_digest TEXT)",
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
    };
    for (const char* sql : statements) {
        if (!q.exec(QString::fromLatin1(sql))) Fail(QStringLiteral("cannot make its tables"), q.lastError().text());
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        Fail(QStringLiteral("cannot read"), q.lastError().text());
    const int version = q.value(0).toInt();
    q.finish();
    if (version >= 1) return;
    // A file made before: its urls gain the text columns, and the texts move to their table.
    if (!q.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('urls') WHERE name = 'text_seq'")))
        Fail(QStringLiteral("cannot read"), q.lastError().text());
    // An older urls table is left as it is by CREATE TABLE IF NOT EXISTS, so the two columns must
    // be added; a table made just above has them already, and adding them again would fail.
    const bool hasSeq = q.next();
    q.finish();
    std::vector<const char*> moves{"BEGIN IMMEDIATE"};
    if (!hasSeq) {
        moves.push_back("ALTER TABLE urls ADD COLUMN text_seq INTEGER NOT NULL DEFAULT 0");
        moves.push_back("ALTER TABLE urls ADD COLUMN text_digest TEXT");
    }
    // The slots must agree with text_seq % 2. With two old texts the previous goes to slot 1, the
    // last to slot 0 and text_seq becomes 2; with only a last text it goes to slot 1 and text_seq
    // becomes 1. The old columns are emptied only after both copies, and the version rises in the
    // same transaction, so a failure midway leaves the file to be upgraded at the next opening.
    for (const char* sql :
         {"INSERT OR REPLACE INTO texts(url_id, slot, text) SELECT id, 1, text_previous FROM urls"
          " WHERE text_previous IS NOT NULL AND text_last IS NOT NULL",
          "INSERT OR REPLACE INTO texts(url_id, slot, text) SELECT id, CASE WHEN text_previous IS NULL THEN 1 ELSE 0 END,"
          " text_last FROM urls WHERE text_last IS NOT NULL",
          "UPDATE urls SET text_seq = CASE WHEN text_previous IS NULL THEN 1 ELSE 2 END, text_digest = NULL,"
          " text_previous = NULL, text_last = NULL WHERE text_last IS NOT NULL",
          "PRAGMA user_version = 1", "COMMIT"})
        moves.push_back(sql);
    for (const char* sql : moves) {
        if (!q.exec(QString::fromLatin1(sql))) {
            // The reason is read before the rollback, which runs on the same query object and
            // replaces its error.
            const QString why = q.lastError().text();
            q.exec(QStringLiteral("ROLLBACK"));
            Fail(QStringLiteral("cannot make its tables"), why);
        }
    }
}

void TCheckHistory::BeginRun() {
    // Runs do not nest: a second call joins the open run, and the first commit or rollback ends it
    // for both.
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
    // Whatever the outcome, no run is open afterwards. A failed commit gives up all the run's
    // checks, so that the next run can begin.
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
    // The result is ignored, since this also runs while another error is being passed on.
    q.exec(QStringLiteral("ROLLBACK"));
    FInRun = false;
}

void TCheckHistory::Prepare(const QSqlDatabase& db) {
    FStatements = std::make_unique<TStatements>(db);
    TStatements& st = *FStatements;
    // The placeholders are bound by position elsewhere, so a change to a column list here needs
    // the same change in the matching bindValue calls.
    const bool ok =
        st.Upsert.prepare(QStringLiteral("INSERT INTO urls(url) VALUES(?) ON CONFLICT(url) DO UPDATE SET"
                                         " checks = checks + 1 RETURNING id, checks, text_seq, text_digest")) &&
        st.Trim.prepare(QStringLiteral("DELETE FROM checks WHERE id IN (SELECT id FROM checks WHERE url_id = ?"
                                       " ORDER BY id LIMIT ?)")) &&
        st.Count.prepare(QStringLiteral("UPDATE urls SET checks = ? WHERE id = ?")) &&
        st.Insert.prepare(QStringLiteral("INSERT INTO checks(url_id, time, status, error, result, size,"
                                         " last_modified, etag, digest, changed_by)"
                                         " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        st.PutText.prepare(QStringLiteral("INSERT OR REPLACE INTO texts(url_id, slot, text) VALUES(?, ?, ?)")) &&
        st.SetText.prepare(QStringLiteral("UPDATE urls SET text_seq = ?, text_digest = ? WHERE id = ?"));
    if (!ok) Fail(QStringLiteral("cannot prepare its statements"), db.lastError().text());
}

// Finds or makes the URL's row and counts one check in the same statement. It must therefore be
// called once per check, inside the transaction that also inserts it; otherwise the count drifts
// from the rows in checks. The text fields returned are those from before this check.
TCheckHistory::TURLRow TCheckHistory::URLRow(const std::string& url) {
    TStatements& st = *FStatements;
    st.Upsert.bindValue(0, Bytes(url));
    if (!st.Upsert.exec() || !st.Upsert.next()) Fail(QStringLiteral("cannot write"), st.Upsert.lastError().text());
    TURLRow row;
    row.Id = st.Upsert.value(0).toLongLong();
    const int64_t id = row.Id;
    const int64_t checks = st.Upsert.value(1).toLongLong();
    row.TextSeq = st.Upsert.value(2).toLongLong();
    row.TextDigest = st.Upsert.value(3).toString();
    // Resets the statement, which would otherwise still count as a running write, and SQLite
    // refuses to commit while one is running.
    st.Upsert.finish();
    if (checks > MaxChecksPerURL) {
        // The count already includes the check about to be added: dropping the oldest beyond
        // the bound leaves room for it.
        st.Trim.bindValue(0, QVariant::fromValue<qint64>(id));
        // If the bound were 100, the 101st check would make the count 101 with 100 rows stored:
        // one row goes, the count is set back to 100, and the coming insert fills the place.
        st.Trim.bindValue(1, QVariant::fromValue<qint64>(checks - MaxChecksPerURL));
        if (!st.Trim.exec()) Fail(QStringLiteral("cannot write"), st.Trim.lastError().text());
        st.Count.bindValue(0, QVariant::fromValue<qint64>(MaxChecksPerURL));
        st.Count.bindValue(1, QVariant::fromValue<qint64>(id));
        if (!st.Count.exec()) Fail(QStringLiteral("cannot write"), st.Count.lastError().text());
    }
    return row;
}

// Records one check and, when text is not null, the page's text. Within a run an error leaves the
// transaction open, and the caller decides whether to roll back; without one, the check is saved
// whole or not at all.
void TCheckHistory::Add(const std::string& url, const THistoryCheck& check, const std::string* text) {
    const bool own = !FInRun;
    if (own) BeginRun();
    try {
        const TURLRow row = URLRow(url);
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
    // Stands outside the try block because a failed commit does its own rollback.
    if (own) CommitRun();
}

// Newest first, by order of insertion and not by the stored time. A URL without a row gives an
// empty list.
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

#pragma once
// The check history: every check of a link, kept in a local SQLite database so that a later run
// can say since when a link is broken and what changed on a page. One transaction per run in a
// write-ahead log: a kill at any moment loses at most the run in progress. A link keeps its
// last MaxChecksPerURL checks, and for pages checked by content the last two texts. At a run's
// end Trim removes the links that no view needs any more: those seen in none of the last
// KeepRuns runs and not checked in the last KeepDays days.
#include "Exception.h"

#include <QString>

class QSqlDatabase;
class QSqlQuery;
class TURLstat;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The history cannot be opened or written: locked by another program, a folder that cannot be
// made, a disk that is full. The message says which file and why.
class EHistoryError : public Exception {
public:
    using Exception::Exception;
};

// The file is not a database or is damaged, and it is not to be moved aside (a file the user
// named): it is left as it is.
class EHistoryDamaged : public EHistoryError {
public:
    using EHistoryError::EHistoryError;
};

// One check of one link. Times are Unix seconds (UTC); 0 means none.
struct THistoryCheck {
    int64_t Time = 0;
    int32_t StatusCode = 0;  // 0 when no answer came
    std::string Error;       // the failure kind when no answer came, else empty
    std::string Result;      // "ok", "warning", "broken", "unchecked"
    int64_t Size = 0;
    int64_t LastModified = 0;
    std::string ETag;
    std::string Digest;      // the digest of the page's text; empty when not checked by content
    std::string ChangedBy;   // what differed from the check before: "size,date,etag,content"
};

// The check a completed row makes, at time (Unix seconds): its status (0 when no answer came,
// the failure's kind then as Error), result, size, date, ETag, digest and what changed.
THistoryCheck HistoryCheckOf(const TURLstat& record, int64_t time);

class TCheckHistory {
public:
    static constexpr int MaxChecksPerURL = 100;
    static constexpr int KeepRuns = 50;
    static constexpr int KeepDays = 90;
    // The file's user_version: 1 texts apart from their URL's row, 2 runs counted.
    static constexpr int SchemaVersion = 2;
    // Free space below this is left for the next runs to fill.
    static constexpr int64_t MinFreeBytes = int64_t{1} << 20;

    // Opens the database at path, made with its folder when missing. A file that is not a
    // database (or one damaged at its start) is moved aside beside it, with ".damaged-<time>"
    // added to its name, and a new one is made; DamagedFileMovedTo() then names it. The first
    // write through this object checks the whole file first and does the same with one damaged
    // anywhere. With moveDamagedAside false such a file is left alone and EHistoryDamaged
    // thrown instead. Throws EHistoryError when the file cannot be opened or stays locked
    // longer than busyTimeoutMs (every step waits for a lock that long, making the tables too).
    static constexpr int DefaultBusyTimeoutMs = 2000;
    explicit TCheckHistory(const std::string& path, int busyTimeoutMs = DefaultBusyTimeoutMs, bool moveDamagedAside = true);
    ~TCheckHistory();
    TCheckHistory(const TCheckHistory&) = delete;
    TCheckHistory& operator=(const TCheckHistory&) = delete;

    // $XDG_DATA_HOME/hrefscout/history.sqlite ($HOME/.local/share when unset or relative).
    static std::string DefaultPath();

    const std::string& Path() const { return FPath; }
    const std::string& DamagedFileMovedTo() const { return FDamagedMovedTo; }

    // A run's checks go in one transaction: BeginRun, Add for each row, CommitRun. A run that
    // is not committed (a kill, an exception, the object freed) leaves nothing behind.
    void BeginRun();
    // Adds one check of url. text, when given, is the page's text: it becomes the last text and
    // the last one before becomes the previous text, unless it is the same as the last.
    void Add(const std::string& url, const THistoryCheck& check, const std::string* text = nullptr);
    void CommitRun();
    void RollbackRun();

    // Outside a run: removes every link seen in none of the last KeepRuns runs whose newest
    // check is older than KeepDays days before now (Unix seconds), with its checks and texts,
    // in one transaction. When a quarter of the file (and at least MinFreeBytes) is free space
    // afterwards, gives it back by rewriting the file. Returns how many links went.
    int64_t Trim(int64_t now);

    // The checks of url, newest first.
    std::vector<THistoryCheck> Checks(const std::string& url) const;
    // The newest check of url alone; none when it has no check.
    std::optional<THistoryCheck> LastCheck(const std::string& url) const;
    // The newest check of each of urls, in their order.
    std::vector<std::optional<THistoryCheck>> LastChecks(const std::vector<std::string>& urls) const;
    // The time of the first check of the broken streak that the newest check ends; none when
    // the newest check is not broken or url has no check.
    std::optional<int64_t> BrokenSince(const std::string& url) const;
    // The previous and the last text of a page checked by content; empty when not kept.
    struct TTexts {
        std::string Previous;
        std::string Last;
    };
    TTexts Texts(const std::string& url) const;

private:
    // The checks of url, newest first; only the newest with newestOnly.
    std::vector<THistoryCheck> ChecksOf(const std::string& url, bool newestOnly) const;
    void Open();
    void CreateSchema();
    int UserVersion(QSqlQuery& q) const;
    bool HasColumn(QSqlQuery& q, const char* column) const;
    // Closes the file and renames it aside (or throws EHistoryDamaged when that is not wanted);
    // why: what is wrong with it.
    void MoveAside(const QString& why);
    // What PRAGMA quick_check finds wrong in the file; empty when every page reads.
    QString Damage();
    void GiveSpaceBack();
    QString Message(const QString& what, const QString& why) const;
    void Prepare(const QSqlDatabase& db);
    [[noreturn]] void Fail(const QString& what, const QString& why) const;
    // The row of url, made or with its count of checks raised, and what it knows of its texts.
    struct TURLRow {
        int64_t Id = 0;
        int64_t TextSeq = 0;
        QString TextDigest;
    };
    TURLRow URLRow(const std::string& url, int64_t time);
    void KeepText(const TURLRow& row, const std::string& text, const std::string& pageDigest);
    std::string TextIn(int64_t id, int slot) const;

    struct TStatements;
    std::unique_ptr<TStatements> FStatements;  // prepared once; freed before the connection
    std::string FPath;
    std::string FDamagedMovedTo;
    QString FConnection;
    int FBusyTimeoutMs;
    bool FMoveDamagedAside;
    bool FInRun = false;
    bool FWholeFileChecked = false;
    int64_t FRunId = 0;  // the runs row of the run in progress, made with its first check
};

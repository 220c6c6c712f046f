#pragma once
// The check history: every check of a link, kept in a local SQLite database so that a later run
// can say since when a link is broken and what changed on a page. One transaction per run in a
// write-ahead log: a kill at any moment loses at most the run in progress. A link keeps its
// last MaxChecksPerURL checks, and for pages checked by content the last two texts.
#include "Exception.h"

#include <QString>

class QSqlDatabase;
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

    // Opens the database at path, made with its folder when missing. A file that is not a
    // database (or a damaged one) is moved aside beside it, with ".damaged-<time>" added to its
    // name, and a new one is made; DamagedFileMovedTo() then names it. Throws EHistoryError
    // when the file cannot be opened or stays locked longer than busyTimeoutMs.
    explicit TCheckHistory(const std::string& path, int busyTimeoutMs = 2000);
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

    // The checks of url, newest first.
    std::vector<THistoryCheck> Checks(const std::string& url) const;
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
    void Open(int busyTimeoutMs);
    void CreateSchema();
    void Prepare(const QSqlDatabase& db);
    [[noreturn]] void Fail(const QString& what, const QString& why) const;
    // The row of url, made or with its count of checks raised, and what it knows of its texts.
    struct TURLRow {
        int64_t Id = 0;
        int64_t TextSeq = 0;
        QString TextDigest;
    };
    TURLRow URLRow(const std::string& url);
    void KeepText(const TURLRow& row, const std::string& text, const std::string& pageDigest);
    std::string TextIn(int64_t id, int slot) const;

    struct TStatements;
    std::unique_ptr<TStatements> FStatements;  // prepared once; freed before the connection
    std::string FPath;
    std::string FDamagedMovedTo;
    QString FConnection;
    bool FInRun = false;
};

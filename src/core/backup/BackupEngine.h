#pragma once

#include "backup/DatabaseKind.h"

#include <QString>
#include <functional>
#include <optional>

namespace quorvel::backup {

// What an operation of the engine came to.
struct BackupResult {
    enum class Status {
        Done,
        LiveFile,       // restore: the chosen file is the live file itself
        WrongKind,      // restore: the chosen file lacks the table of its kind
        ProgramRunning, // restore, compaction: Quorvel runs on this data directory
        Unusable,       // restore: the program would refuse the chosen file at its start
                        // (a newer or damaged structure); description says why
        Failed,         // anything else; description and number say what
    };
    Status status = Status::Done;
    QString description;
    int number = 0;

    bool ok() const { return status == Status::Done; }
    // The failure as the tool shows it: the description immediately followed
    // by its number.
    QString failureText() const { return description + QString::number(number); }

    static BackupResult failed(const QString& description, int number);
    static BackupResult of(Status status)
    {
        BackupResult r;
        r.status = status;
        return r;
    }
};

// The text of the refusal while Quorvel runs.
QString programRunningText();

// Backup, restore and compaction of the two database files of a data
// directory. Every copy is a consistent snapshot taken by the engine
// (VACUUM INTO, so rows still in a write-ahead log are in it), written under
// a temporary name beside its destination, synced, checked and only then
// renamed over the destination. The check is PRAGMA quick_check and the
// count of every index against its table, which read the copy once; on
// request (setFullCheck) PRAGMA integrity_check, which also looks every row
// up in every index and takes many times longer on a large file. A
// failure at any step removes the temporary file and leaves the destination
// exactly as it was. A replaced file's -wal and -shm go with it, so an old
// log is never replayed onto the new file. Every file the engine makes (the
// temporary file from before its first byte, and so the backup, the restored
// and the compacted file) is its owner's alone: 0600 on Unix, whatever the
// umask.
//
// A restored copy is judged, before it replaces the live file, by the checks
// the program's start makes (db::checkStructure): a copy of a newer or
// damaged structure is refused (Unusable), one of an older version is
// upgraded as the start would upgrade it, in one transaction on the copy. So
// the file a restore puts in place is one the next start opens as it is.
//
// Restore and compaction hold Quorvel's single-instance lock of the data
// directory while they work (so Quorvel cannot start under them) and refuse
// while Quorvel holds it. Backup only reads the live file and runs beside a
// running Quorvel (a scheduled nightly backup).
class BackupEngine {
public:
    // Points between the steps of a copy, where a test may make it fail:
    // the empty temporary file made, the snapshot written into it, the copy
    // checked (and, for a restore, brought to the program's structure).
    enum class Step { TempCreated, SnapshotWritten, BeforeSwap };
    using FaultHook = std::function<std::optional<BackupResult>(Step)>;

    explicit BackupEngine(QString dataDir);

    const QString& dataDir() const { return m_dataDir; }
    QString livePath(DatabaseKind kind) const;
    QString compactionTempPath(DatabaseKind kind) const;

    BackupResult backup(DatabaseKind kind, const QString& target) const;
    BackupResult restore(DatabaseKind kind, const QString& source) const;
    BackupResult compact(DatabaseKind kind) const;

    // The live file of kind, compared without regard to letter case.
    bool isLiveFile(DatabaseKind kind, const QString& path) const;
    // Done when the file is a database holding kind's table, WrongKind when
    // it is a database without it, Failed when it cannot be read as one.
    BackupResult checkKind(DatabaseKind kind, const QString& path) const;
    // Whether Quorvel holds its instance lock on this data directory now.
    bool programRunning() const;

    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
    // Checks every copy with PRAGMA integrity_check instead of the quick check.
    void setFullCheck(bool full) { m_fullCheck = full; }
    bool fullCheck() const { return m_fullCheck; }
    // How long a copy waits for a lock another connection holds on the file
    // it copies or replaces before it fails (busy).
    static constexpr int kDefaultBusyTimeoutMs = 1000;
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

private:
    enum class Fence { None, WhenBusy, Always };
    // openAs: for a restore, the copy must open as the program's start
    // opens a file of that kind.
    BackupResult copyInto(const QString& source, bool sourceReadOnly, const QString& target,
        const QString& temp, Fence fence, const QString& provingTable,
        std::optional<DatabaseKind> openAs = std::nullopt) const;
    std::optional<BackupResult> fault(Step step) const;

    QString m_dataDir;
    FaultHook m_faultHook;
    bool m_fullCheck = false;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};

} // namespace quorvel::backup

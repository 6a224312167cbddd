#include "backup/BackupEngine.h"

#include "app/DataDirPermissions.h"
#include "app/InstanceGuard.h"
#include "app/Log.h"
#include "db/BillTotals.h"
#include "db/Migrations.h"
#include "db/SqlErrorText.h"
#include "db/StructureVerdict.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace quorvel::backup {

namespace {

// SQLite's primary result codes for a lock held elsewhere.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

BackupResult sqlFailure(const QSqlError& e)
{
    const QString text = db::sqlErrorText(e);
    bool isNumber = false;
    const int number = e.nativeErrorCode().toInt(&isNumber);
    return BackupResult::failed(text, isNumber ? number : -1);
}

bool isBusy(const BackupResult& r)
{
    const int primary = r.number & 0xff;
    return primary == kSqliteBusy || primary == kSqliteLocked;
}

QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// One short-lived connection of its own, closed and removed on destruction.
class Connection {
public:
    Connection(const QString& path, bool readOnly, int busyTimeoutMs = BackupEngine::kDefaultBusyTimeoutMs)
    {
        static std::atomic<int> counter { 0 };
        m_name = QStringLiteral("quorvel-backup-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        const QString uri = QUrl::fromLocalFile(clean(path)).toString(QUrl::FullyEncoded);
        db.setDatabaseName(uri + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    std::optional<BackupResult> open()
    {
        QSqlDatabase d = db();
        if (!d.open())
            return sqlFailure(d.lastError());
        return std::nullopt;
    }

    // Runs one statement; values are bound. The first column of the first
    // row goes to firstValue when given.
    std::optional<BackupResult> exec(
        const QString& sql, const QVariantList& values = {}, QString* firstValue = nullptr)
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return sqlFailure(q.lastError());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return sqlFailure(q.lastError());
        if (firstValue)
            *firstValue = q.next() ? q.value(0).toString() : QString();
        return std::nullopt;
    }

    std::optional<BackupResult> tableNames(QStringList& names)
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")))
            return sqlFailure(q.lastError());
        while (q.next())
            names << q.value(0).toString();
        return std::nullopt;
    }

private:
    QString m_name;
};

std::optional<BackupResult> removeIfThere(const QString& path)
{
    QFile f(path);
    if (!f.exists() || f.remove())
        return std::nullopt;
    return BackupResult::failed(
        QStringLiteral("无法删除%1：%2").arg(QDir::toNativeSeparators(path), f.errorString()),
        static_cast<int>(f.error()));
}

// The file and the companions the engine keeps beside it.
std::optional<BackupResult> removeWithCompanions(const QString& path)
{
    const QStringList paths { path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
        path + QStringLiteral("-shm") };
    for (const QString& p : paths) {
        if (auto err = removeIfThere(p))
            return err;
    }
    return std::nullopt;
}

// A stale log beside a file that is about to be replaced, or just was.
std::optional<BackupResult> removeLog(const QString& path)
{
    const QStringList paths { path + QStringLiteral("-wal"), path + QStringLiteral("-shm") };
    for (const QString& p : paths) {
        if (auto err = removeIfThere(p))
            return err;
    }
    return std::nullopt;
}

std::optional<BackupResult> syncFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return BackupResult::failed(
            QStringLiteral("无法打开%1：%2").arg(QDir::toNativeSeparators(path), f.errorString()),
            static_cast<int>(f.error()));
#if defined(Q_OS_UNIX)
    if (::fsync(f.handle()) != 0) {
        const int e = errno;
        return BackupResult::failed(
            QStringLiteral("无法写入%1：%2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(e))),
            e);
    }
#elif defined(Q_OS_WIN)
    if (::_commit(f.handle()) != 0) {
        const int e = errno;
        return BackupResult::failed(QStringLiteral("无法写入%1").arg(QDir::toNativeSeparators(path)), e);
    }
#endif
    return std::nullopt;
}

// Makes a rename inside dir durable (POSIX); elsewhere the rename is enough.
void syncDirectory(const QString& dir)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qCWarning(lcDb).noquote() << "cannot sync the folder" << dir;
    ::close(fd);
#else
    Q_UNUSED(dir);
#endif
}

std::optional<BackupResult> replaceFile(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(
        std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
    if (!ec)
        return std::nullopt;
    return BackupResult::failed(
        QStringLiteral("无法写成%1：%2")
            .arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(ec.message().c_str())),
        ec.value());
}

// The temporary file, empty and for its owner alone, made before the engine
// writes the snapshot into it: the copy is never readable by others.
std::optional<BackupResult> createTemp(const QString& temp)
{
    QString reason;
    int number = -1;
    if (createOwnerOnlyFile(temp, reason, &number))
        return std::nullopt;
    // The message names the folder: the temporary name means nothing to
    // the one who reads it.
    return BackupResult::failed(QStringLiteral("无法在%1中创建文件：%2")
                                    .arg(QDir::toNativeSeparators(QFileInfo(temp).absolutePath()), reason),
        number);
}

BackupResult unusable(const QString& text)
{
    BackupResult r = BackupResult::of(BackupResult::Status::Unusable);
    r.description = text;
    return r;
}

// A restored copy, judged as the program's start judges its files; one of
// an older version is upgraded here, in one transaction, as the start would
// (without the start's copy beside it: the chosen backup stays as it was).
std::optional<BackupResult> bringToProgramStructure(const QString& temp, DatabaseKind kind)
{
    Connection c(temp, false);
    const KindTexts& t = kindTexts(kind);
    const db::DbFile file = dbFileOf(kind);
    const QString kept = QStringLiteral("，不能恢复。当前的%1未作任何改动。").arg(t.name);
    if (auto err = c.open())
        return err;
    const db::StructureVerdict v = db::checkStructure(c.db(), file);
    // The kept ticket totals of a copy of the program's structure are
    // recounted and, where they disagree with its tickets, rebuilt: a copy
    // from elsewhere may have had its tickets changed without them.
    const auto checkTotals = [&]() -> std::optional<BackupResult> {
        if (file != db::DbFile::Bill)
            return std::nullopt;
        QString why;
        if (db::checkAndRepairBillTotals(c.db(), why))
            return std::nullopt;
        qCWarning(lcDb).noquote() << "cannot check the ticket totals of the restored copy" << temp << ":"
                                  << why;
        return unusable(QStringLiteral("选定的%1的话单合计无法核对：%2").arg(t.name, why) + kept);
    };
    switch (v.kind) {
    case db::StructureVerdict::Kind::Current:
        return checkTotals();
    case db::StructureVerdict::Kind::Older: {
        QString why;
        if (!db::migrate(c.db(), file, v.version, why)) {
            qCWarning(lcDb).noquote()
                << "restored copy" << temp << "cannot be upgraded from version" << v.version << ":" << why;
            return unusable(QStringLiteral("选定的%1从版本%2升级到版本%3失败：%4")
                                .arg(t.name)
                                .arg(v.version)
                                .arg(db::kSchemaVersion)
                                .arg(why)
                + kept);
        }
        qCInfo(lcDb).noquote() << "restored copy upgraded from version" << v.version << "to"
                               << db::kSchemaVersion;
        // The upgrade counted the totals afresh.
        return std::nullopt;
    }
    case db::StructureVerdict::Kind::NoVersion:
        qCWarning(lcDb).noquote() << "restored copy" << temp << "has no schema version; refused";
        return unusable(QStringLiteral("选定的%1没有有效的版本记录，版本太低").arg(t.name) + kept);
    case db::StructureVerdict::Kind::Newer:
        qCWarning(lcDb).noquote() << "restored copy" << temp << "has schema version" << v.version
                                  << ", newer than" << db::kSchemaVersion << "; refused";
        return unusable(QStringLiteral("选定的%1的版本（%2）比本程序支持的版本（%3）新")
                            .arg(t.name)
                            .arg(v.version)
                            .arg(db::kSchemaVersion)
            + kept);
    case db::StructureVerdict::Kind::Damaged: {
        const QString list = v.missing.join(QStringLiteral(", "));
        qCWarning(lcDb).noquote() << "restored copy" << temp << "is damaged; missing:" << list;
        return unusable(QStringLiteral("选定的%1已损坏，缺少表或列：%2").arg(t.name, list) + kept);
    }
    case db::StructureVerdict::Kind::Unreadable:
        qCWarning(lcDb).noquote() << "cannot read the structure of the restored copy" << temp << ":"
                                  << v.error;
        return unusable(QStringLiteral("选定的%1的结构无法读取：%2").arg(t.name, v.error) + kept);
    }
    return std::nullopt;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

BackupResult checkFailed(const QString& verdict)
{
    return BackupResult::failed(QStringLiteral("数据库检查失败：") + verdict, 11);
}

// Every index of every table, except partial ones, has as many entries as
// its table has rows. Each count reads one b-tree front to back, so the
// check grows with the file and never with a search per row. (The WHERE
// keeps SQLite from counting the smallest index instead of the one named.)
std::optional<BackupResult> checkIndexCounts(Connection& c)
{
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT t.name, i.name FROM sqlite_master AS t, pragma_index_list(t.name) AS i "
                           "WHERE t.type = 'table' AND i.partial = 0 ORDER BY t.name")))
        return sqlFailure(q.lastError());
    QString table;
    QString rows;
    while (q.next()) {
        const QString t = q.value(0).toString();
        const QString index = q.value(1).toString();
        if (t != table) {
            table = t;
            if (auto err
                = c.exec(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoted(t)), {}, &rows))
                return err;
        }
        QString entries;
        if (auto err = c.exec(
                QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2 WHERE 1").arg(quoted(t), quoted(index)),
                {}, &entries))
            return err;
        if (entries != rows)
            return checkFailed(QStringLiteral("索引%1有%2项，表%3有%4行").arg(index, entries, t, rows));
    }
    return std::nullopt;
}

// The check of a copy the engine has just written, before it replaces
// anything. The copy's indexes were built afresh from its tables by VACUUM
// INTO, so what can be wrong with it is what the writing did: pages that did
// not reach the disk as written. PRAGMA quick_check reads every page of
// every b-tree (structure, free pages, NOT NULL and CHECK constraints) and
// the index counts find an index that lost or kept entries its table does
// not have; both read the file once. The full check (PRAGMA
// integrity_check) in addition looks every row up in every index, which is
// what makes it grow faster than the file; it gets a page cache the size of
// the file (up to 1 GiB) so those look-ups do not read the disk again.
std::optional<BackupResult> checkCopy(const QString& path, bool full, const QString& provingTable)
{
    // The index counts read other b-trees than quick_check is reading at
    // the same time: on a connection and a thread of their own they take
    // no longer than the quick check itself.
    QElapsedTimer timer;
    timer.start();
    std::optional<BackupResult> countsErr;
    std::thread counts;
    if (!full) {
        counts = std::thread([&path, &countsErr] {
            Connection c(path, true);
            countsErr = c.open();
            if (!countsErr)
                countsErr = checkIndexCounts(c);
        });
    }

    Connection check(path, true);
    QString verdict;
    std::optional<BackupResult> err = check.open();
    if (!err && full) {
        const qint64 kib = std::clamp<qint64>(QFileInfo(path).size() / 1024 + 1024, 2048, 1 << 20);
        err = check.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
    }
    if (!err)
        err = check.exec(
            full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"), {},
            &verdict);
    if (!err && verdict != QLatin1String("ok"))
        err = checkFailed(verdict);
    if (counts.joinable())
        counts.join();
    if (!err)
        err = countsErr;
    if (!err && !provingTable.isEmpty()) {
        QStringList names;
        err = check.tableNames(names);
        if (!err && !names.contains(provingTable, Qt::CaseInsensitive))
            err = BackupResult::failed(QStringLiteral("复制的数据库缺少表") + provingTable, 11);
    }
    if (!err)
        qCInfo(lcDb).noquote() << "copy" << path << "checked by"
                               << (full ? "integrity_check" : "quick_check and the index counts") << "in"
                               << timer.elapsed() << "ms";
    return err;
}

} // namespace

BackupResult BackupResult::failed(const QString& description, int number)
{
    BackupResult r;
    r.status = Status::Failed;
    r.description = description;
    r.number = number;
    return r;
}

QString programRunningText()
{
    return QStringLiteral("Quorvel正在运行，请先退出Quorvel再恢复或压缩数据库。");
}

BackupEngine::BackupEngine(QString dataDir)
    : m_dataDir(clean(dataDir))
{ }

QString BackupEngine::livePath(DatabaseKind kind) const
{
    return QDir(m_dataDir).filePath(kindTexts(kind).liveFileName);
}

QString BackupEngine::compactionTempPath(DatabaseKind kind) const
{
    return QDir(m_dataDir).filePath(kindTexts(kind).tempFileName);
}

bool BackupEngine::isLiveFile(DatabaseKind kind, const QString& path) const
{
    const QString chosen = clean(path);
    const QString live = clean(livePath(kind));
    if (chosen.compare(live, Qt::CaseInsensitive) == 0)
        return true;
    const QString a = QFileInfo(chosen).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(live).canonicalFilePath();
}

BackupResult BackupEngine::checkKind(DatabaseKind kind, const QString& path) const
{
    Connection c(path, true);
    if (auto err = c.open())
        return *err;
    QStringList names;
    if (auto err = c.tableNames(names))
        return *err;
    return names.contains(kindTexts(kind).provingTable, Qt::CaseInsensitive)
        ? BackupResult::of(BackupResult::Status::Done)
        : BackupResult::of(BackupResult::Status::WrongKind);
}

bool BackupEngine::programRunning() const
{
    InstanceGuard probe(m_dataDir);
    return !probe.tryAcquire(); // released again when probe goes
}

std::optional<BackupResult> BackupEngine::fault(Step step) const
{
    return m_faultHook ? m_faultHook(step) : std::nullopt;
}

BackupResult BackupEngine::backup(DatabaseKind kind, const QString& target) const
{
    if (isLiveFile(kind, target))
        return BackupResult::failed(QStringLiteral("备份文件不能是当前正在使用的%1：%2")
                                        .arg(kindTexts(kind).name, QDir::toNativeSeparators(target)),
            -1);
    const QString dest = clean(target);
    const BackupResult r
        = copyInto(livePath(kind), false, dest, dest + QStringLiteral(".part"), Fence::None, QString());
    if (r.ok())
        qCInfo(lcDb).noquote() << "backup of" << livePath(kind) << "written to" << dest;
    else
        qCWarning(lcDb).noquote() << "backup of" << livePath(kind) << "to" << dest
                                  << "failed:" << r.failureText();
    return r;
}

BackupResult BackupEngine::restore(DatabaseKind kind, const QString& source) const
{
    InstanceGuard guard(m_dataDir);
    if (!guard.tryAcquire())
        return BackupResult::of(BackupResult::Status::ProgramRunning);
    if (isLiveFile(kind, source))
        return BackupResult::of(BackupResult::Status::LiveFile);
    const BackupResult k = checkKind(kind, source);
    if (!k.ok())
        return k;
    const QString live = livePath(kind);
    const BackupResult r = copyInto(source, true, live, live + QStringLiteral(".restoring"), Fence::WhenBusy,
        kindTexts(kind).provingTable, kind);
    if (r.ok())
        qCInfo(lcDb).noquote() << live << "restored from" << clean(source);
    else if (r.status == BackupResult::Status::Unusable)
        qCWarning(lcDb).noquote() << "restore of" << live << "from" << clean(source)
                                  << "refused:" << r.description;
    else
        qCWarning(lcDb).noquote() << "restore of" << live << "from" << clean(source)
                                  << "failed:" << r.failureText();
    return r;
}

BackupResult BackupEngine::compact(DatabaseKind kind) const
{
    InstanceGuard guard(m_dataDir);
    if (!guard.tryAcquire())
        return BackupResult::of(BackupResult::Status::ProgramRunning);
    const QString live = livePath(kind);
    const BackupResult r
        = copyInto(live, false, live, compactionTempPath(kind), Fence::Always, kindTexts(kind).provingTable);
    if (r.ok())
        qCInfo(lcDb).noquote() << live << "compacted";
    else
        qCWarning(lcDb).noquote() << "compaction of" << live << "failed:" << r.failureText();
    return r;
}

BackupResult BackupEngine::copyInto(const QString& source, bool sourceReadOnly, const QString& target,
    const QString& temp, Fence fence, const QString& provingTable, std::optional<DatabaseKind> openAs) const
{
    // A temporary file left by an earlier run goes first.
    if (auto err = removeWithCompanions(temp))
        return *err;
    auto cleanUp = [&temp](const BackupResult& r) {
        removeWithCompanions(temp);
        return r;
    };

    // The destination is held from before the snapshot until the swap: a
    // connection in exclusive locking mode keeps every other writer from
    // committing (and, for a file in WAL mode, fails while any other
    // connection has the file open at all). A destination held elsewhere
    // stops the work here, untouched.
    const bool sameFile = clean(source) == clean(target);
    std::unique_ptr<Connection> holder;
    auto hold = [&](Connection& c) -> std::optional<BackupResult> {
        std::optional<BackupResult> err = c.open();
        if (!err)
            err = c.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        return err;
    };
    if (fence != Fence::None && !sameFile && QFileInfo(target).isFile()) {
        holder = std::make_unique<Connection>(target, false, m_busyTimeoutMs);
        std::optional<BackupResult> err = hold(*holder);
        if (!err)
            err = holder->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (err) {
            holder.reset();
            // A restore must still mend a destination that is no database.
            if (fence == Fence::Always || isBusy(*err))
                return cleanUp(*err);
        }
    }

    if (auto err = createTemp(temp))
        return cleanUp(*err);
    if (auto err = fault(Step::TempCreated))
        return cleanUp(*err);
    {
        auto src = std::make_unique<Connection>(source, sourceReadOnly, m_busyTimeoutMs);
        std::optional<BackupResult> err = (fence != Fence::None && sameFile) ? hold(*src) : src->open();
        if (!err)
            err = src->exec(QStringLiteral("VACUUM INTO ?"), { QDir::toNativeSeparators(temp) });
        if (err)
            return cleanUp(*err);
        if (fence != Fence::None && sameFile)
            holder = std::move(src); // the source is the destination: it stays held
    }
    if (auto err = fault(Step::SnapshotWritten))
        return cleanUp(*err);

    if (auto err = checkCopy(temp, m_fullCheck, provingTable))
        return cleanUp(*err);
    if (openAs) {
        if (auto err = bringToProgramStructure(temp, *openAs))
            return cleanUp(*err);
    }
    if (auto err = syncFile(temp))
        return cleanUp(*err);
    if (auto err = fault(Step::BeforeSwap))
        return cleanUp(*err);

    // The swap: the old log goes before the rename (a crash in between leaves
    // the old file, never the old log beside the new one) and once more after.
    holder.reset();
    if (auto err = removeLog(target))
        return cleanUp(*err);
    if (auto err = replaceFile(temp, target))
        return cleanUp(*err);
    syncDirectory(QFileInfo(target).absolutePath());
    removeLog(target);
    removeWithCompanions(temp);
    return BackupResult::of(BackupResult::Status::Done);
}

} // namespace quorvel::backup

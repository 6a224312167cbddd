#include "db/DataBaseRelated.h"

#include "app/Log.h"
#include "app/ProgramTitle.h"
#include "app/UiServices.h"
#include "db/Migrations.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "db/StructureVerdict.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::db {

namespace {

// A locked file is waited for this long before a statement fails. Every
// access runs on the user-interface thread, so the wait freezes the window;
// a ticket whose store fails is repeated by the exchange two seconds later
// anyway, so a short wait loses nothing.
constexpr int kBusyTimeoutMs = 500;

const QString kVersionTooLow = QStringLiteral("数据库版本太低，请重新完整安装程序，现在将退出程序运行！");
// File, its version, the program's version.
const QString kVersionTooNew = QStringLiteral(
    "%1的数据库版本（%2）比本程序支持的版本（%"
    "3）新，请安装新版本的程序。数据库未作任何改动，现在将退出程序运行！\n"
    "%1 has schema version %2, newer than version %3 that this program knows. Install the newer "
    "program; the database was not changed.");
// File, the missing tables and columns.
const QString kDamaged = QStringLiteral(
    "%1已损坏，缺少表或列：%2。请从备份恢复或重新完整安装程序。数据库未作任何改动，现在将退出程序运行！\n"
    "%1 is damaged; missing tables or columns: %2. Restore it from a backup or reinstall; the "
    "database was not changed.");
// File, from, to, the engine's reason.
const QString kUpgradeFailed
    = QStringLiteral("%1从版本%2升级到版本%3失败：%4。数据库未作任何改动，现在将退出程序运行！\n"
                     "%1 could not be upgraded from version %2 to %3: %4. The database was not changed.");

QString uniqueConnectionName(const char* base)
{
    const QString first = QString::fromLatin1(base);
    if (!QSqlDatabase::contains(first))
        return first;
    for (int i = 2;; ++i) {
        const QString name = first + QLatin1Char('#') + QString::number(i);
        if (!QSqlDatabase::contains(name))
            return name;
    }
}

struct EngineError {
    QString number;
    QString description;
};

EngineError engineError(const QSqlError& e)
{
    EngineError out { e.nativeErrorCode(), e.databaseText() };
    if (out.description.isEmpty())
        out.description = e.driverText();
    if (out.description.isEmpty())
        out.description = e.text();
    if (out.number.isEmpty())
        out.number = QStringLiteral("-1");
    return out;
}

// Opens an existing file read-write. The URI's mode=rw makes the engine
// refuse a missing file instead of creating an empty one.
bool openExisting(const QString& name, const QString& path, EngineError& error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    db.setDatabaseName(uri + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        error = engineError(db.lastError());
        return false;
    }
    return true;
}

// Runs a pragma; a file that is not a database fails here, on first read.
bool pragma(QSqlDatabase db, const QString& statement, QString* result, EngineError& error)
{
    QSqlQuery q(db);
    if (!q.exec(statement)) {
        error = engineError(q.lastError());
        return false;
    }
    if (result)
        *result = q.next() ? q.value(0).toString() : QString();
    return true;
}

} // namespace

DataBaseRelated::DataBaseRelated() = default;

DataBaseRelated::~DataBaseRelated()
{
    close();
}

QSqlDatabase DataBaseRelated::switchDb() const
{
    return m_open ? QSqlDatabase::database(m_switchName, false) : QSqlDatabase();
}

QSqlDatabase DataBaseRelated::billDb() const
{
    return m_billOpen ? QSqlDatabase::database(m_billName, false) : QSqlDatabase();
}

namespace {

// A file opened and judged, with what the judgement needs.
struct Judged {
    DbFile file;
    QString path;
    QSqlDatabase db;
    StructureVerdict verdict;
};

// The verdicts' consequences for the files judged together (both, or
// bill.db alone): the text of a refusal, or nothing once every older file
// is copied beside itself and upgraded, an empty bill.db has the tables of
// a new installation and bill.db writes ahead of itself. Nothing is written
// before every file has passed.
std::optional<QString> settle(const std::vector<Judged>& files, bool billEmpty)
{
    for (const Judged& j : files) {
        if (j.file == DbFile::Switch && j.verdict.kind == StructureVerdict::Kind::NoVersion)
            return kVersionTooLow;
        if (j.file == DbFile::Bill && j.verdict.kind == StructureVerdict::Kind::Unreadable
            && j.verdict.version == 0) {
            qCWarning(lcDb).noquote() << "cannot read the version of bill.db:" << j.verdict.error;
            return QStringLiteral("-1\n") + j.verdict.error;
        }
    }

    // A file of a later program is left alone, whatever the other file is.
    for (const Judged& j : files) {
        if (j.verdict.kind != StructureVerdict::Kind::Newer)
            continue;
        qCWarning(lcDb).noquote() << fileName(j.file) << "has schema version" << j.verdict.version
                                  << ", newer than" << kSchemaVersion << "; not opened";
        return kVersionTooNew.arg(fileName(j.file)).arg(j.verdict.version).arg(kSchemaVersion);
    }

    // A file that lacks a table or column of its version is refused.
    for (const Judged& j : files) {
        if (j.verdict.kind == StructureVerdict::Kind::Unreadable) {
            qCWarning(lcDb).noquote()
                << "cannot read the structure of" << fileName(j.file) << ":" << j.verdict.error;
            return QStringLiteral("-1\n") + j.verdict.error;
        }
        if (j.verdict.kind == StructureVerdict::Kind::Damaged) {
            const QString list = j.verdict.missing.join(QStringLiteral(", "));
            qCWarning(lcDb).noquote() << fileName(j.file) << "is damaged; missing:" << list;
            return kDamaged.arg(fileName(j.file), list);
        }
    }

    // From here on the files are written. An older file is copied beside
    //    itself, then upgraded in one transaction; an empty bill.db (0 bytes,
    //    as a copy that never got its content leaves it) gets the structure
    //    of a new installation, as it holds nothing that could be lost.
    QString why;
    for (const Judged& j : files) {
        if (j.verdict.kind != StructureVerdict::Kind::Older)
            continue;
        const int version = j.verdict.version;
        const QString copy = backupPath(j.path, version);
        if (!copyDatabase(j.db, copy, why)) {
            qCWarning(lcDb).noquote()
                << "cannot copy" << j.path << "to" << copy << "before its upgrade:" << why;
            return kUpgradeFailed.arg(fileName(j.file)).arg(version).arg(kSchemaVersion).arg(why);
        }
        qCInfo(lcDb).noquote() << "copied" << j.path << "to" << copy << "before its upgrade";
        if (!migrate(j.db, j.file, version, why)) {
            qCWarning(lcDb).noquote() << "upgrade of" << j.path << "failed, nothing changed:" << why;
            return kUpgradeFailed.arg(fileName(j.file)).arg(version).arg(kSchemaVersion).arg(why);
        }
        qCInfo(lcDb).noquote() << "upgraded" << j.path << "from version" << version << "to" << kSchemaVersion;
    }
    for (const Judged& j : files) {
        if (j.file != DbFile::Bill)
            continue;
        QSqlDatabase bill = j.db;
        if (billEmpty) {
            bool created = false;
            {
                Transaction tx(bill);
                created = tx.active() && createSchema(bill, DbFile::Bill) && tx.commit();
                why = tx.lastError();
            }
            if (!created) {
                qCWarning(lcDb).noquote() << "cannot create the tables of the empty" << j.path << ":" << why;
                return QStringLiteral("-1\n") + why;
            }
            qCWarning(lcDb).noquote() << j.path << "was empty; created the tables of a new ticket database";
        }
        QString mode;
        EngineError error;
        if (!pragma(bill, QStringLiteral("PRAGMA journal_mode=WAL"), &mode, error)) {
            qCWarning(lcDb).noquote() << "cannot set the journal mode of" << j.path << ": error"
                                      << error.number << error.description;
            return error.number + QLatin1Char('\n') + error.description;
        }
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            qCWarning(lcDb).noquote()
                << "bill.db stays in journal mode" << mode << "(WAL not available here)";
    }
    return std::nullopt;
}

// Opens one file of the pair under a new connection name and reads its
// header (a file that is not a database fails here); synchronous belongs to
// the connection, not to the file. An acknowledged ticket, and a parameter
// the operator saved, must survive a power cut.
bool openChecked(const QString& name, const QString& path, EngineError& error)
{
    if (!openExisting(name, path, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    return pragma(db, QStringLiteral("PRAGMA schema_version"), nullptr, error)
        && pragma(db, QStringLiteral("PRAGMA synchronous=FULL"), nullptr, error);
}

// Read before the engine creates anything beside the file.
bool isEmptyBill(const QString& billPath)
{
    return QFileInfo(billPath).isFile() && QFileInfo(billPath).size() == 0
        && !QFileInfo::exists(billPath + QStringLiteral("-wal"));
}

StructureVerdict judgeBill(QSqlDatabase bill, bool empty)
{
    if (!empty)
        return checkStructure(bill, DbFile::Bill);
    StructureVerdict v;
    v.kind = StructureVerdict::Kind::Current;
    v.version = kSchemaVersion;
    return v;
}

} // namespace

DataBaseRelated::OpenResult DataBaseRelated::refuse(UiServices& ui, const QString& text)
{
    m_open = true; // so that close() removes what was added
    close();
    return tell(ui, text);
}

DataBaseRelated::OpenResult DataBaseRelated::refuseBill(UiServices& ui, const QString& text)
{
    removeConnection(m_billName);
    m_billName.clear();
    m_billOpen = false;
    return tell(ui, text);
}

DataBaseRelated::OpenResult DataBaseRelated::tell(UiServices& ui, const QString& text)
{
    ui.messageBox(MsgIcon::Critical, QString::fromUtf8(kProgramTitle), text, MsgButtons::Ok);
    return OpenResult::Failed;
}

bool DataBaseRelated::switchFound(const QString& switchPath, UiServices& ui) const
{
    if (QFileInfo(switchPath).isFile())
        return true;
    // The full path and the command that makes one, on the terminal (the
    // log goes on to stderr) as in the box.
    const QString native = QDir::toNativeSeparators(QFileInfo(switchPath).absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(QFileInfo(switchPath).absolutePath());
    qCWarning(lcDb).noquote() << "parameter database not found:" << native
                              << "- create the data directory with: quorvel-initdb" << folder;
    ui.messageBox(MsgIcon::None, QString::fromUtf8(kProgramTitle),
        QStringLiteral("Switch.db文件未找到！\n%1\n请先用 quorvel-initdb %2 创建数据目录。")
            .arg(native, folder),
        MsgButtons::Ok);
    return false;
}

DataBaseRelated::OpenResult DataBaseRelated::open(const QString& dataDir, UiServices& ui)
{
    close();
    const QDir dir(dataDir);
    const QString switchPath = dir.filePath(QString::fromLatin1(kSwitchFileName));
    const QString billPath = dir.filePath(QString::fromLatin1(kBillFileName));
    if (!switchFound(switchPath, ui))
        return OpenResult::Failed;

    // Open both; any failure shows the engine's error number and text.
    //    Up to the end of the checks nothing is written to either file: a
    //    file this program must refuse is left exactly as it was.
    m_switchName = uniqueConnectionName(kSwitchConnection);
    m_billName = uniqueConnectionName(kBillConnection);
    const bool billEmpty = isEmptyBill(billPath);
    EngineError error;
    QString failedPath = switchPath;
    bool ok = openChecked(m_switchName, switchPath, error);
    if (ok) {
        failedPath = billPath;
        ok = openChecked(m_billName, billPath, error);
    }
    if (!ok) {
        qCWarning(lcDb).noquote() << "cannot open" << failedPath << ": error" << error.number
                                  << error.description;
        return refuse(ui, error.number + QLatin1Char('\n') + error.description);
    }
    QSqlDatabase sw = QSqlDatabase::database(m_switchName, false);
    QSqlDatabase bill = QSqlDatabase::database(m_billName, false);

    // The structure of both files, judged before anything is written (the
    //    same checks judge a file a restore is about to put in place).
    //    An empty bill.db is taken for a new one.
    const std::vector<Judged> files = {
        { DbFile::Switch, switchPath, sw, checkStructure(sw, DbFile::Switch) },
        { DbFile::Bill, billPath, bill, judgeBill(bill, billEmpty) },
    };
    if (const std::optional<QString> refusal = settle(files, billEmpty))
        return refuse(ui, *refusal);

    m_open = true;
    m_billOpen = true;
    qCInfo(lcDb).noquote() << "databases open in" << dir.absolutePath() << "as" << m_switchName << "and"
                           << m_billName;
    return OpenResult::Ok;
}

DataBaseRelated::OpenResult DataBaseRelated::openSwitch(const QString& dataDir, UiServices& ui)
{
    close();
    const QDir dir(dataDir);
    const QString switchPath = dir.filePath(QString::fromLatin1(kSwitchFileName));
    if (!switchFound(switchPath, ui))
        return OpenResult::Failed;
    m_switchName = uniqueConnectionName(kSwitchConnection);
    EngineError error;
    if (openChecked(m_switchName, switchPath, error)
        && checkStructure(QSqlDatabase::database(m_switchName, false), DbFile::Switch).kind
            == StructureVerdict::Kind::Current) {
        m_open = true;
        qCInfo(lcDb).noquote() << "parameter database open in" << dir.absolutePath() << "as" << m_switchName;
        return OpenResult::Ok;
    }
    // Anything but a current Switch.db is judged with bill.db, as open()
    // does it: refused, or upgraded only beside a bill.db this program can
    // open.
    m_open = true;
    close();
    return open(dataDir, ui);
}

DataBaseRelated::OpenResult DataBaseRelated::openBill(const QString& dataDir, UiServices& ui)
{
    if (!m_open)
        return OpenResult::Failed;
    if (m_billOpen)
        return OpenResult::Ok;
    const QDir dir(dataDir);
    const QString billPath = dir.filePath(QString::fromLatin1(kBillFileName));
    m_billName = uniqueConnectionName(kBillConnection);
    const bool billEmpty = isEmptyBill(billPath);
    EngineError error;
    if (!openChecked(m_billName, billPath, error)) {
        qCWarning(lcDb).noquote() << "cannot open" << billPath << ": error" << error.number
                                  << error.description;
        return refuseBill(ui, error.number + QLatin1Char('\n') + error.description);
    }
    QSqlDatabase bill = QSqlDatabase::database(m_billName, false);
    const std::vector<Judged> files = { { DbFile::Bill, billPath, bill, judgeBill(bill, billEmpty) } };
    if (const std::optional<QString> refusal = settle(files, billEmpty))
        return refuseBill(ui, *refusal);
    m_billOpen = true;
    qCInfo(lcDb).noquote() << "ticket database open in" << dir.absolutePath() << "as" << m_billName;
    return OpenResult::Ok;
}

void DataBaseRelated::removeConnection(const QString& name)
{
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void DataBaseRelated::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_billOpen = false;
    for (const QString& name : { m_switchName, m_billName })
        removeConnection(name);
    m_switchName.clear();
    m_billName.clear();
}

} // namespace quorvel::db

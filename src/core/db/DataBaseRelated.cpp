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
    return m_open ? QSqlDatabase::database(m_billName, false) : QSqlDatabase();
}

DataBaseRelated::OpenResult DataBaseRelated::open(const QString& dataDir, UiServices& ui)
{
    close();
    const QString title = QString::fromUtf8(kProgramTitle);
    const QDir dir(dataDir);
    const QString switchPath = dir.filePath(QString::fromLatin1(kSwitchFileName));
    const QString billPath = dir.filePath(QString::fromLatin1(kBillFileName));

    // Every refusal closes both connections again and tells the operator.
    auto refuse = [&](const QString& text) {
        m_open = true; // so that close() removes what was added
        close();
        ui.messageBox(MsgIcon::Critical, title, text, MsgButtons::Ok);
        return OpenResult::Failed;
    };

    // The parameter database must be there.
    if (!QFileInfo(switchPath).isFile()) {
        // The full path and the command that makes one, on the terminal
        // (the log goes on to stderr) as in the box.
        const QString native = QDir::toNativeSeparators(QFileInfo(switchPath).absoluteFilePath());
        const QString folder = QDir::toNativeSeparators(QFileInfo(switchPath).absolutePath());
        qCWarning(lcDb).noquote() << "parameter database not found:" << native
                                  << "- create the data directory with: quorvel-initdb" << folder;
        ui.messageBox(MsgIcon::None, title,
            QStringLiteral("Switch.db文件未找到！\n%1\n请先用 quorvel-initdb %2 创建数据目录。")
                .arg(native, folder),
            MsgButtons::Ok);
        return OpenResult::Failed;
    }

    // Open both; any failure shows the engine's error number and text.
    //    Up to the end of the checks below nothing is written to either file:
    //    a file this program must refuse is left exactly as it was.
    m_switchName = uniqueConnectionName(kSwitchConnection);
    m_billName = uniqueConnectionName(kBillConnection);
    // Read before the engine creates anything beside it.
    const bool billEmpty = QFileInfo(billPath).isFile() && QFileInfo(billPath).size() == 0
        && !QFileInfo::exists(billPath + QStringLiteral("-wal"));
    EngineError error;
    QString failedPath = switchPath;
    bool ok = openExisting(m_switchName, switchPath, error);
    if (ok) {
        // Reading the schema version makes the engine read the file's header;
        // synchronous belongs to the connection, not to the file.
        QSqlDatabase sw = QSqlDatabase::database(m_switchName, false);
        ok = pragma(sw, QStringLiteral("PRAGMA schema_version"), nullptr, error)
            && pragma(sw, QStringLiteral("PRAGMA synchronous=FULL"), nullptr, error);
    }
    if (ok) {
        failedPath = billPath;
        ok = openExisting(m_billName, billPath, error);
    }
    if (ok) {
        // An acknowledged ticket must survive a power cut.
        QSqlDatabase bill = QSqlDatabase::database(m_billName, false);
        ok = pragma(bill, QStringLiteral("PRAGMA schema_version"), nullptr, error)
            && pragma(bill, QStringLiteral("PRAGMA synchronous=FULL"), nullptr, error);
    }
    if (!ok) {
        qCWarning(lcDb).noquote() << "cannot open" << failedPath << ": error" << error.number
                                  << error.description;
        return refuse(error.number + QLatin1Char('\n') + error.description);
    }
    QSqlDatabase sw = QSqlDatabase::database(m_switchName, false);
    QSqlDatabase bill = QSqlDatabase::database(m_billName, false);

    // The structure of both files, judged before anything is written (the
    //    same checks judge a file a restore is about to put in place).
    //    An empty bill.db is taken for a new one.
    const StructureVerdict switchVerdict = checkStructure(sw, DbFile::Switch);
    StructureVerdict billVerdict;
    if (billEmpty) {
        billVerdict.kind = StructureVerdict::Kind::Current;
        billVerdict.version = kSchemaVersion;
    } else {
        billVerdict = checkStructure(bill, DbFile::Bill);
    }
    const std::pair<DbFile, const StructureVerdict&> verdicts[]
        = { { DbFile::Switch, switchVerdict }, { DbFile::Bill, billVerdict } };

    // The structure's version: Variant row 3, Value above 0.
    if (switchVerdict.kind == StructureVerdict::Kind::NoVersion)
        return refuse(kVersionTooLow);
    if (billVerdict.kind == StructureVerdict::Kind::Unreadable && billVerdict.version == 0) {
        qCWarning(lcDb).noquote() << "cannot read the version of bill.db:" << billVerdict.error;
        return refuse(QStringLiteral("-1\n") + billVerdict.error);
    }

    // A file of a later program is left alone, whatever the other file is.
    for (const auto& [file, v] : verdicts) {
        if (v.kind != StructureVerdict::Kind::Newer)
            continue;
        qCWarning(lcDb).noquote() << fileName(file) << "has schema version" << v.version << ", newer than"
                                  << kSchemaVersion << "; not opened";
        return refuse(kVersionTooNew.arg(fileName(file)).arg(v.version).arg(kSchemaVersion));
    }

    // A file that lacks a table or column of its version is refused.
    for (const auto& [file, v] : verdicts) {
        if (v.kind == StructureVerdict::Kind::Unreadable) {
            qCWarning(lcDb).noquote() << "cannot read the structure of" << fileName(file) << ":" << v.error;
            return refuse(QStringLiteral("-1\n") + v.error);
        }
        if (v.kind == StructureVerdict::Kind::Damaged) {
            const QString list = v.missing.join(QStringLiteral(", "));
            qCWarning(lcDb).noquote() << fileName(file) << "is damaged; missing:" << list;
            return refuse(kDamaged.arg(fileName(file), list));
        }
    }

    // From here on the files are written. An older file is copied beside
    //    itself, then upgraded in one transaction; an empty bill.db (0 bytes,
    //    as a copy that never got its content leaves it) gets the structure
    //    of a new installation, as it holds nothing that could be lost.
    QString why;
    for (const auto& [file, v] : verdicts) {
        if (v.kind != StructureVerdict::Kind::Older)
            continue;
        const int version = v.version;
        const QString path = file == DbFile::Switch ? switchPath : billPath;
        QSqlDatabase db = file == DbFile::Switch ? sw : bill;
        const QString copy = backupPath(path, version);
        if (!copyDatabase(db, copy, why)) {
            qCWarning(lcDb).noquote()
                << "cannot copy" << path << "to" << copy << "before its upgrade:" << why;
            return refuse(kUpgradeFailed.arg(fileName(file)).arg(version).arg(kSchemaVersion).arg(why));
        }
        qCInfo(lcDb).noquote() << "copied" << path << "to" << copy << "before its upgrade";
        if (!migrate(db, file, version, why)) {
            qCWarning(lcDb).noquote() << "upgrade of" << path << "failed, nothing changed:" << why;
            return refuse(kUpgradeFailed.arg(fileName(file)).arg(version).arg(kSchemaVersion).arg(why));
        }
        qCInfo(lcDb).noquote() << "upgraded" << path << "from version" << version << "to" << kSchemaVersion;
    }
    if (billEmpty) {
        bool created = false;
        {
            Transaction tx(bill);
            created = tx.active() && createSchema(bill, DbFile::Bill) && tx.commit();
            why = tx.lastError();
        }
        if (!created) {
            qCWarning(lcDb).noquote() << "cannot create the tables of the empty" << billPath << ":" << why;
            return refuse(QStringLiteral("-1\n") + why);
        }
        qCWarning(lcDb).noquote() << billPath << "was empty; created the tables of a new ticket database";
    }

    {
        QString mode;
        if (!pragma(bill, QStringLiteral("PRAGMA journal_mode=WAL"), &mode, error)) {
            qCWarning(lcDb).noquote() << "cannot set the journal mode of" << billPath << ": error"
                                      << error.number << error.description;
            return refuse(error.number + QLatin1Char('\n') + error.description);
        }
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            qCWarning(lcDb).noquote()
                << "bill.db stays in journal mode" << mode << "(WAL not available here)";
    }

    m_open = true;
    qCInfo(lcDb).noquote() << "databases open in" << dir.absolutePath() << "as" << m_switchName << "and"
                           << m_billName;
    return OpenResult::Ok;
}

void DataBaseRelated::close()
{
    if (!m_open)
        return;
    m_open = false;
    for (const QString& name : { m_switchName, m_billName }) {
        if (name.isEmpty() || !QSqlDatabase::contains(name))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    m_switchName.clear();
    m_billName.clear();
}

} // namespace quorvel::db

#include "db/Databases.h"

#include "app/Log.h"
#include "app/UiServices.h"
#include "db/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace quorvel::db {

namespace {

// A locked file is waited for this long before a statement fails. Every
// access runs on the user-interface thread, so the wait freezes the window;
// a ticket whose store fails is repeated by the exchange two seconds later
// anyway, so a short wait loses nothing.
constexpr int kBusyTimeoutMs = 500;

const QString kVersionTooLow = QStringLiteral("数据库版本太低，请重新完整安装程序，现在将退出程序运行！");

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

    // 1. The parameter database must be there.
    if (!QFileInfo(switchPath).isFile()) {
        qCWarning(lcDb).noquote() << "parameter database not found:" << switchPath;
        ui.messageBox(MsgIcon::None, title, QStringLiteral("Switch.db文件未找到！"), MsgButtons::Ok);
        return OpenResult::Failed;
    }

    // 2. Open both; any failure shows the engine's error number and text.
    m_switchName = uniqueConnectionName(kSwitchConnection);
    m_billName = uniqueConnectionName(kBillConnection);
    EngineError error;
    QString failedPath = switchPath;
    bool ok = openExisting(m_switchName, switchPath, error);
    if (ok) {
        // Reading the schema version makes the engine read the file's header.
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
        QString mode;
        ok = pragma(bill, QStringLiteral("PRAGMA journal_mode=WAL"), &mode, error)
            && pragma(bill, QStringLiteral("PRAGMA synchronous=FULL"), nullptr, error);
        if (ok && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            qCWarning(lcDb).noquote()
                << "bill.db stays in journal mode" << mode << "(WAL not available here)";
    }
    if (!ok) {
        qCWarning(lcDb).noquote() << "cannot open" << failedPath << ": error" << error.number
                                  << error.description;
        m_open = true; // so that close() removes what was added
        close();
        ui.messageBox(
            MsgIcon::Critical, title, error.number + QLatin1Char('\n') + error.description, MsgButtons::Ok);
        return OpenResult::Failed;
    }

    // 3. The structure's version: Variant row 3, Value above 0.
    bool versionOk = false;
    {
        QSqlQuery q(QSqlDatabase::database(m_switchName, false));
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT Value FROM Variant WHERE CsIndex = ?"))) {
            q.addBindValue(kVersionRow);
            if (q.exec() && q.next()) {
                bool isNumber = false;
                const double v = q.value(0).toString().trimmed().toDouble(&isNumber);
                versionOk = isNumber && v > 0;
                if (!versionOk)
                    qCWarning(lcDb).noquote()
                        << "schema version in Variant row 3 is not above 0:" << q.value(0).toString();
            } else {
                qCWarning(lcDb).noquote() << "no schema version in Variant row 3" << q.lastError().text();
            }
        } else {
            qCWarning(lcDb).noquote() << "cannot read the schema version:" << q.lastError().text();
        }
    }
    if (!versionOk) {
        m_open = true;
        close();
        ui.messageBox(MsgIcon::Critical, title, kVersionTooLow, MsgButtons::Ok);
        return OpenResult::Failed;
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

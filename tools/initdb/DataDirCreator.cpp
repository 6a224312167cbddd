/*
 * Creates a data directory with a new parameter database and a new ticket database, leaving
 * existing ones untouched. create() refuses when either final name is taken, has buildFile fill
 * both files under temporary names beside their targets, and renames them only once both are
 * complete. When a build or rename fails, it removes what it made and leaves the reason in the
 * error text.
 */
#include "DataDirCreator.h"

#include "app/DataDirPermissions.h"
#include "db/DataBaseRelated.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>

namespace quorvel::initdb {

namespace {

// The temporary file lies in the target directory, so the later rename stays on one file system.
// The random part is padded to eight hex digits, 42 becoming 0000002a, and keeps separate runs
// from sharing a name.
QString temporaryName(const QDir& dir, const char* file)
{
    return dir.filePath(QStringLiteral(".%1.%2.initdb-tmp")
                            .arg(QString::fromLatin1(file))
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// The empty suffix stands for the database itself. Removing a file that does not exist merely
// returns false, so this works at any stage of a build.
void removeWithJournal(const QString& path)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        QFile::remove(path + QString::fromLatin1(suffix));
}

} // namespace

DataDirCreator::DataDirCreator(QString dir)
    : m_dir(std::move(dir))
{ }

// The error text is set for Refused and Failed. The directory itself stays even when the rest
// fails.
DataDirCreator::Result DataDirCreator::create(const ReservedPasswords& passwords, QString& error)
{
    QDir dir(m_dir);
    if (!dir.mkpath(QStringLiteral("."))) {
        error = QStringLiteral("cannot create the directory %1").arg(QDir::toNativeSeparators(m_dir));
        return Result::Failed;
    }
    const QString switchPath = dir.filePath(QString::fromLatin1(db::kSwitchFileName));
    const QString billPath = dir.filePath(QString::fromLatin1(db::kBillFileName));
    // Both names are checked before anything is built, and one existing file is enough to refuse.
    for (const QString& path : { switchPath, billPath }) {
        if (QFileInfo::exists(path)) {
            error = QStringLiteral(
                "%1 already exists; nothing was changed (quorvel-initdb never overwrites a database)")
                        .arg(QDir::toNativeSeparators(path));
            return Result::Refused;
        }
    }

    const QString switchTmp = temporaryName(dir, db::kSwitchFileName);
    const QString billTmp = temporaryName(dir, db::kBillFileName);
    auto cleanUp = [&] {
        removeWithJournal(switchTmp);
        removeWithJournal(billTmp);
    };
    // If the first build fails the second is not tried. The clean-up leaves buildFile's error text
    // as it is.
    if (!buildFile(switchTmp, true, passwords, error) || !buildFile(billTmp, false, passwords, error)) {
        cleanUp();
        return Result::Failed;
    }

    // Rename never replaces an existing file: a database that appeared in
    // the meantime is left alone.
    if (!QFile::rename(switchTmp, switchPath)) {
        cleanUp();
        error = QStringLiteral("cannot put %1 in place; nothing was changed")
                    .arg(QDir::toNativeSeparators(switchPath));
        return Result::Failed;
    }
    if (!QFile::rename(billTmp, billPath)) {
        QFile::remove(switchPath); // ours, renamed a moment ago
        cleanUp();
        error = QStringLiteral("cannot put %1 in place; nothing was changed")
                    .arg(QDir::toNativeSeparators(billPath));
        return Result::Failed;
    }
    return Result::Created;
}

// On failure the partly written file is left for the caller to remove. The passwords are used only
// for the parameter database.
bool DataDirCreator::buildFile(
    const QString& path, bool parameterDb, const ReservedPasswords& passwords, QString& error)
{
    // Made empty for its owner alone before the engine writes the first
    // byte into it: the file holds the operators' password hashes.
    QString reason;
    if (!createOwnerOnlyFile(path, reason)) {
        error = QStringLiteral("cannot create %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    const QString connection = QStringLiteral("initdb-") + QFileInfo(path).fileName();
    bool ok = false;
    {
        // This handle has to go out of scope before removeDatabase below, or Qt warns that the
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = QStringLiteral("cannot create %1: %2")
                        .arg(QDir::toNativeSeparators(path), db.lastError().text());
        } else {
            {
                db::Transaction tx(db);
                const db::DbFile file = parameterDb ? db::DbFile::Switch : db::DbFile::Bill;
                // Each step runs only if the one before succeeded, so the commit is reached only
                // with schema and factory data written.
                ok = tx.active() && db::createSchema(db, file)
                    && (!parameterDb || writeFactorySwitch(db, passwords)) && tx.commit();
            }
            if (!ok)
                error = QStringLiteral("cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(path),
                                db.lastError().text().isEmpty() ? QStringLiteral("see the messages above")
                                                                : db.lastError().text());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace quorvel::initdb

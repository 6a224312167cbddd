/*
 * Adds and removes one throwaway QSQLITE connection on a thread the destructor joins.
 */
#include "db/DriverWarmUp.h"

#include <QSqlDatabase>
#include <QString>

namespace quorvel::db {

DriverWarmUp::DriverWarmUp()
    : m_thread([] {
        const QString name = QStringLiteral("quorvel-driver-warm-up");
        {
            // This scope destroys the handle first, since removeDatabase warns when a connection
            // is still in use.
            const QSqlDatabase unused = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        }
        QSqlDatabase::removeDatabase(name);
    })
{ }

DriverWarmUp::~DriverWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quorvel::db

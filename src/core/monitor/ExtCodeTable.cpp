#include "monitor/ExtCodeTable.h"

#include "app/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace quorvel {

QString ExtCodeTable::codeOf(int port) const
{
    if (port < 0 || port >= kPorts)
        return {};
    return m_codes[size_t(port)];
}

bool ExtCodeTable::setCode(int port, const QString& code)
{
    if (port < 0 || port >= kPorts)
        return false;
    m_codes[size_t(port)] = code.trimmed();
    return true;
}

void ExtCodeTable::clear()
{
    for (QString& code : m_codes)
        code.clear();
}

int LoadExtCodeTable(const QSqlDatabase& db, ExtCodeTable& table)
{
    if (!db.isOpen()) {
        qCWarning(lcMonitor) << "extension numbers not loaded: the parameter database is not open";
        return 0;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // In table order; should a port appear twice, the later row wins.
    if (!query.exec(QStringLiteral("SELECT CsIndex, CsCode FROM InsideExt"))) {
        qCWarning(lcMonitor).noquote() << "extension numbers not loaded:" << query.lastError().text();
        return 0;
    }
    int stored = 0;
    while (query.next()) {
        bool ok = false;
        const int port = query.value(0).toInt(&ok);
        if (!ok || port < 0 || port >= ExtCodes::kPorts) {
            qCWarning(lcMonitor).noquote() << "InsideExt row skipped: CsIndex" << query.value(0).toString()
                                           << "is not an extension port 0-255";
            continue;
        }
        table.setCode(port, query.value(1).toString());
        ++stored;
    }
    if (query.lastError().isValid())
        qCWarning(lcMonitor).noquote()
            << "extension numbers loaded in part (" << stored << "rows):" << query.lastError().text();
    return stored;
}

} // namespace quorvel

/*
 * Sorts the exchange's transfer lines by two characters and the presence of "OK", and turns them
 * into two flags and a status text for the sink. In upgrade mode a line only marks the link as
 * alive; flags and sink stay untouched. A flag stays set until clearVoiceFlags() is called, so it
 * must be cleared before a new wait relies on it.
 */
#include "services/TransferReports.h"

#include "app/Log.h"
#include "link/SwitchLink.h"

namespace quorvel {

namespace {

bool isTransferLine(const QString& line, const char* what)
{
    // A line too short to hold both characters yields a shorter string and does not match.
    return line.startsWith(QLatin1String("CC03")) && line.mid(4, 2) == QLatin1String(what);
}

} // namespace

TransferReports::TransferReports(SwitchLink& link)
    : m_link(link)
{ }

bool TransferReports::isEraseBegun(const QString& line)
{
    return isTransferLine(line, "0B") && !line.contains(QLatin1String("OK"));
}

bool TransferReports::isEraseDone(const QString& line)
{
    return isTransferLine(line, "0B") && line.contains(QLatin1String("OK"));
}

bool TransferReports::isWriteReady(const QString& line)
{
    return isTransferLine(line, "0C") && !line.contains(QLatin1String("OK"));
}

bool TransferReports::isWriteDone(const QString& line)
{
    return isTransferLine(line, "0C") && line.contains(QLatin1String("OK"));
}

void TransferReports::HandleTransferReport(const QString& line)
{
    if (m_upgradeMode) {
        m_link.markAlive();
        return;
    }
    QString status;
    if (isEraseBegun(line)) {
        if (m_sink)
            m_sink(QStringLiteral("开始擦除..."), true);
        return;
    }
    if (isEraseDone(line)) {
        // Set whether or not a sink is present, so the flag does not depend on an open window.
        m_eraseDone = true;
        status = QStringLiteral("擦除完成！");
    } else if (isWriteDone(line)) {
        status = QStringLiteral("写入完成！");
    } else if (isWriteReady(line)) {
        m_writeReady = true;
        status = QStringLiteral("开始写入，需要较长时间，请耐心等待写入完成！");
    } else {
        qCDebug(lcLink).noquote() << "transfer line ignored:" << line;
        return;
    }
    if (m_sink)
        m_sink(status, false);
}

void TransferReports::HandleUpgradeStart(const QString& line)
{
    qCInfo(lcLink).noquote() << "the exchange answered the upgrade's start:" << line;
}

} // namespace quorvel

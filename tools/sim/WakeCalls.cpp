/*
 * Reads the wake-up stored for a port, settles how many calls remain, writes that back and builds
 * the report from the same values.
 */
#include "WakeCalls.h"

#include "TableStore.h"
#include "app/Conversions.h"

namespace quorvel::sim {

QString WakeCalls::call(TableStore& tables, int port, int outcome, int callsLeft, QString* why)
{
    if (port < 0 || port > 255 || outcome < 0 || outcome > 99) {
        *why = QStringLiteral("wake takes a port 0-255 and an outcome");
        return {};
    }
    const QString key = QStringLiteral("18") + WordToHex(port);
    QString wake = tables.read(QStringLiteral("22"), key).value_or(QStringLiteral("FFFF00"));
    if (wake.size() != 6)
        wake = QStringLiteral("FFFF00");
    const QString time = wake.left(4);
    int left = callsLeft;
    // Negative means counting from the store: "070003" leaves 2, "0700FF" stays at FF, and a count
    // of 00 stays 0.
    if (left < 0) {
        bool ok = false;
        const int count = wake.mid(4, 2).toInt(&ok, 16);
        left = !ok ? 0 : count == 0xFF ? 0xFF : qMax(0, count - 1);
    }
    if (left == 0)
        tables.set(QStringLiteral("22"), key, QStringLiteral("FFFF00"));
    else
        tables.set(QStringLiteral("22"), key, time + ByteToHex(left));
    // Uses the time read earlier, so the last call still reports its hour and minute although the
    // store now holds "FFFF00".
    return QStringLiteral("CC81") + QStringLiteral("%1").arg(outcome, 2, 10, QLatin1Char('0'))
        + QStringLiteral("00") + ByteToHex(port) + time + ByteToHex(left);
}

} // namespace quorvel::sim

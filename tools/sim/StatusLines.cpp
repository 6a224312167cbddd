/*
 * Builds the text of the "91" and "92" lines, keeping the low byte of each port and lamp number.
 */
#include "StatusLines.h"

namespace quorvel::sim {

namespace {
QString hexByte(int v)
{
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString StatusLines::portStatus(int event, int p1, int p2, const QString& digits)
{
    // Cutting to 14 first keeps the fill count from going negative and the line at 34 characters;
    // "8001" becomes "8001FFFFFFFFFF".
    QString number = digits.left(14);
    number.replace(QLatin1Char('*'), QLatin1Char('B'));
    number.replace(QLatin1Char('#'), QLatin1Char('C'));
    number += QString(14 - number.size(), QLatin1Char('F'));
    return QStringLiteral("CC9100") + QStringLiteral("%1").arg(event, 2, 10, QLatin1Char('0'))
        + QStringLiteral("00") + hexByte(p1) + QStringLiteral("00") + hexByte(p2) + QStringLiteral("0000")
        + number;
}

QString StatusLines::channelStatus(int lamp, bool on)
{
    return QStringLiteral("CC92") + hexByte(lamp) + (on ? QStringLiteral("01") : QStringLiteral("00"));
}

} // namespace quorvel::sim

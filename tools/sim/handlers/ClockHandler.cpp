// The clock lines: "CC1201" + YY MM DD WW (Monday 01 .. Sunday 07) and
// "CC1202" + hh mm ss. The exchange sets its clock and echoes the line like
// any other system parameter; the clock is not kept in its tables. A line
// that is no date or time changes nothing and is not echoed.
#include "CommandRouter.h"
#include "SetCommandHandler.h"
#include "SimContext.h"
#include "app/Log.h"

#include <QRegularExpression>

namespace quorvel::sim {

namespace {

void setDate(SimContext& context, const QString& line)
{
    static const QRegularExpression re(QStringLiteral("^CC1201(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)$"));
    const auto m = re.match(line);
    const QDate date = m.hasMatch()
        ? QDate(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
        : QDate();
    if (!date.isValid()) {
        qCWarning(lcLink) << "bad date line, clock unchanged, not echoed:" << line;
        return;
    }
    if (!context.echoOn()) {
        qCInfo(lcLink).noquote() << "echo is off: neither applied nor echoed:" << line;
        return;
    }
    if (m.captured(4).toInt() != date.dayOfWeek())
        qCWarning(lcLink) << "the day of the week" << m.captured(4) << "does not match"
                          << date.toString(Qt::ISODate);
    context.setExchangeDate(date);
    echoSetCommand(context, line);
}

void setTime(SimContext& context, const QString& line)
{
    static const QRegularExpression re(QStringLiteral("^CC1202(\\d\\d)(\\d\\d)(\\d\\d)$"));
    const auto m = re.match(line);
    const QTime time
        = m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QTime();
    if (!time.isValid()) {
        qCWarning(lcLink) << "bad time line, clock unchanged, not echoed:" << line;
        return;
    }
    if (!context.echoOn()) {
        qCInfo(lcLink).noquote() << "echo is off: neither applied nor echoed:" << line;
        return;
    }
    context.setExchangeTime(time);
    echoSetCommand(context, line);
}

const CommandRouter::Registration regDate(QStringLiteral("CC1201"), &setDate);
const CommandRouter::Registration regTime(QStringLiteral("CC1202"), &setTime);

} // namespace

} // namespace quorvel::sim

/*
 * Cuts an exchange ticket line into fixed-position fields and converts them into a TicketRecord.
 * DecodeTicket checks the length once, then small helpers each cut a field, check its range and
 * throw ConversionError on bad input, so a caller gets a whole record or none. The serial and
 * content functions work on the raw line without decoding it, and they don't throw on a short one.
 */
#include "tickets/TicketDecoder.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"

#include <QDate>
#include <QTime>

namespace quorvel {

namespace {

// Positions are 1-based character positions in the whole line.
QString field(const QString& line, int position, int width)
{
    // mid() counts from 0 and returns fewer characters past the end instead of failing, so the
    // length has to be checked by the caller.
    return line.mid(position - 1, width);
}

int decimalField(const QString& line, int position, const char* what)
{
    const QString text = field(line, position, 2);
    // The digit test comes first because toInt alone would also take a sign or a leading blank,
    // such as "+5" or " 5".
    bool ok = text.size() == 2 && text[0].isDigit() && text[1].isDigit();
    const int value = ok ? text.toInt(&ok) : 0;
    if (!ok)
        throw ConversionError(QStringLiteral("start time %1 \"%2\" is not two decimal digits")
                                  .arg(QString::fromLatin1(what), text));
    return value;
}

// The exchange's clock is a wall clock. Held as UTC, the date and time stand
// exactly as reported: no local time-zone rule can move them or find them
// invalid (the hour that summer time skips exists on the exchange's clock).
QDateTime startTime(const QString& line)
{
    const QDate date(
        2000 + decimalField(line, 7, "year"), decimalField(line, 9, "month"), decimalField(line, 11, "day"));
    const QTime time(
        decimalField(line, 13, "hour"), decimalField(line, 15, "minute"), decimalField(line, 17, "second"));
    // Two digits can still be out of range, such as month 13 or hour 24; QDate and QTime turn
    // invalid then.
    if (!date.isValid() || !time.isValid())
        throw ConversionError(
            QStringLiteral("start time \"%1\" is not a valid date and time").arg(field(line, 7, 12)));
    return QDateTime(date, time, Qt::UTC);
}

// A duration byte of minutes or seconds: 0-59.
qint64 sixtiethField(const QString& line, int position, const char* what)
{
    const qint64 value = HexToLong(field(line, position, 2));
    // The byte is hex, so "3B" (59) passes and "3C" (60) throws.
    if (value > 59)
        throw ConversionError(QStringLiteral("duration %1 \"%2\" is above 59")
                                  .arg(QString::fromLatin1(what), field(line, position, 2)));
    return value;
}

// Yuan byte + fen byte; a fen byte above 99 is no amount.
Money moneyField(const QString& line, int position, const char* what)
{
    const QString text = field(line, position, 4);
    const Money amount = HexToMoney(text);
    // "0163" is 1 yuan 99 fen and passes; "0164" would be 100 fen and throws.
    if (HexToLong(text.mid(2, 2)) > 99)
        throw ConversionError(
            QStringLiteral("%1 \"%2\" has a fen byte above 99").arg(QString::fromLatin1(what), text));
    return amount;
}

} // namespace

QString RemoteRecverBCStr(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('B'));
    out.remove(QLatin1Char('C'));
    return out.isEmpty() ? QStringLiteral(" ") : out;
}

QString ticketSerial(const QString& line)
{
    return line.size() >= 6 ? field(line, 5, 2) : QString();
}

bool isTicketSerial(const QString& serial)
{
    auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    return serial.size() == 2 && hex(serial[0]) && hex(serial[1]);
}

QString ticketContent(const QString& line)
{
    return line.mid(6, kTicketFieldsEnd - 6);
}

TicketRecord DecodeTicket(const QString& line)
{
    if (line.size() < kTicketFieldsEnd)
        throw ConversionError(
            QStringLiteral("ticket line has %1 characters, fewer than the %2 its fields take")
                .arg(line.size())
                .arg(kTicketFieldsEnd));

    TicketRecord t;
    t.serial = field(line, 5, 2);
    t.content = ticketContent(line);
    t.calledNumber = StripF(field(line, 39, 24));
    t.Caller = StripF(field(line, 25, 8));

    // The stripped copy only tells whether an account is present; a field of nothing but F and
    // blanks leaves Acc unset. The uncut field is converted, because F is also a hex digit: "00FF"
    // is 255, and would be 0 without its F's.
    const QString account = field(line, 35, 4);
    QString bare = account;
    bare.remove(QLatin1Char('F'));
    bare.remove(QLatin1Char(' '));
    if (!bare.isEmpty())
        t.Acc = QString::number(HexToLong(account));

    // calledNumber keeps its B and C keys, while Recver drops them.
    t.Recver = RemoteRecverBCStr(t.calledNumber);
    t.StartTime = startTime(line);
    // Hours have no upper check: even "FF" (255 hours) with 59 minutes and 59 seconds is 921599
    // seconds, which fits qint32. "010203" gives 3723.
    t.TimeLen = qint32(HmsToSeconds(HexToLong(field(line, 63, 2)), sixtiethField(line, 65, "minutes"),
        sixtiethField(line, 67, "seconds")));
    t.Feeratio = moneyField(line, 77, "rate");
    t.Total = moneyField(line, 69, "charge");
    t.Inf = SecondsToHms(t.TimeLen);
    return t;
}

} // namespace quorvel

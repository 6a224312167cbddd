/*
 * Makes ticket plans and turns them into fixed-width "CC65" lines. fromArguments starts from a
 * random plan, overrides the fields named as key=value, then works out start and charge again
 * unless they were given. problem stands between making a plan and writing it: fromArguments runs
 * it before handing a plan out and line asserts it, because the field encoders mask or pad without
 * reporting a value that does not fit. The serial is not part of the plan; line takes it as an
 * argument and nextSerial steps it.
 */
#include "TicketFactory.h"

#include <QRegularExpression>

namespace quorvel::sim {

namespace {

QString hexByte(int value)
{
    // The mask keeps the field two characters wide but drops higher bits, so the range has to be
    // checked beforehand.
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexWord(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString padWithF(const QString& text, int width)
{
    // Pads only: text longer than width comes back uncut and would shift every later field of the
    // line.
    return text + QString(qMax(0, width - int(text.size())), QLatin1Char('F'));
}

// Money on the wire: a yuan byte, then a fen byte.
QString money(int fen)
{
    // 1250 fen is 12 yuan 50, sent as "0C32". Yuan above 255 would lose its high bits in hexByte,
    // which is why problem limits amounts to 255.99.
    return hexByte(fen / 100) + hexByte(fen % 100);
}

QString dialToSwitchDigits(QString text)
{
    // Each sign is replaced by one character, so the 24 that dialRe allows still fill the field
    // exactly.
    text.replace(QLatin1Char('*'), QLatin1Char('B'));
    text.replace(QLatin1Char('#'), QLatin1Char('C'));
    return text;
}

const QRegularExpression& digitsRe()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,8}$"));
    return re;
}

const QRegularExpression& dialRe()
{
    static const QRegularExpression re(QStringLiteral("^[0-9*#]{1,24}$"));
    return re;
}

const QRegularExpression& accountRe()
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    return re;
}

} // namespace

// Gives the reason for the first check that fails, or an empty string when the plan can be
// written. The limits follow from the widths of the line's fields.
QString TicketFactory::problem(const TicketPlan& s)
{
    if (!digitsRe().match(s.caller).hasMatch())
        return QStringLiteral("caller must be 1 to 8 digits: '%1'").arg(s.caller);
    if (!s.account.isEmpty() && !accountRe().match(s.account).hasMatch())
        return QStringLiteral("acc must be 1 to 4 hex digits: '%1'").arg(s.account);
    if (!dialRe().match(s.called).hasMatch())
        return QStringLiteral("called must be 1 to 24 of 0-9 * #: '%1'").arg(s.called);
    // The line carries only two year digits, so the century has to be fixed.
    if (!s.start.isValid() || s.start.date().year() < 2000 || s.start.date().year() > 2099)
        return QStringLiteral("start must be a date and time in 2000-2099");
    if (s.durationSecs < 0 || s.durationSecs > kMaxDurationSecs)
        return QStringLiteral("dur must be 0 to %1 seconds").arg(kMaxDurationSecs);
    if (s.rateFen < 0 || s.rateFen > kMaxMoneyFen)
        return QStringLiteral("rate must be 0 to 255.99");
    if (s.chargeFen < 0 || s.chargeFen > kMaxMoneyFen)
        return QStringLiteral("charge must be 0 to 255.99");
    if (s.callerPort < 0 || s.callerPort > 0xFF || s.trunk < 0 || s.trunk > 0xFF)
        return QStringLiteral("port and trunk must be 0 to 255");
    return QString();
}

// The ticket line, 1-based character positions:
//
//   pos    width  content
//   1-4    4      "CC65"
//   5-6    2      serial, two hex digits
//   7-8    2      year within the century, decimal (20yy)
//   9-10   2      month, decimal
//   11-12  2      day, decimal
//   13-14  2      hour, decimal
//   15-16  2      minute, decimal
//   17-18  2      second, decimal
//   19-20  2      calling port, hex byte; FF none          (not read by the PC)
//   21-22  2      trunk, hex byte; FF internal call         (not read by the PC)
//   23-24  2      call kind 00 internal 01 out 02 in        (not read by the PC)
//   25-32  8      calling extension number, F-filled right
//   33-34  2      calling class, "00"                       (not read by the PC)
//   35-38  4      dialling account, hex word; FFFF none
//   39-62  24     called number, * as B, # as C, F-filled right
//   63-64  2      duration hours, hex byte
//   65-66  2      duration minutes, hex byte
//   67-68  2      duration seconds, hex byte
//   69-72  4      charge: yuan byte + fen byte
//   73-76  4      service fee: yuan byte + fen byte, 0000  (not read by the PC)
//   77-80  4      rate: yuan byte + fen byte
//   81-84  4      metered minutes, hex word                 (not read by the PC)
//   85-88  4      reserved, "0000"                          (not read by the PC)
QString TicketFactory::line(const TicketPlan& s, const QString& serial)
{
    // Callers must have checked the plan already; assertions are compiled out of release builds.
    Q_ASSERT(problem(s).isEmpty());
    const QDate d = s.start.date();
    const QTime t = s.start.time();
    // The three parts go out as hex bytes: 3725 seconds is 1 h 2 min 5 s, written "010205".
    const int h = s.durationSecs / 3600;
    const int m = (s.durationSecs % 3600) / 60;
    const int sec = s.durationSecs % 60;
    // Rounds up to started minutes: 3725 seconds gives 3784 / 60 = 63, written "003F", while 0
    // seconds stays 0.
    const int minutes = (s.durationSecs + 59) / 60;
    // Zeros fill from the left, so "1f" becomes "001F"; an empty account becomes the "FFFF" that
    // means none.
    const QString account = s.account.isEmpty() ? QStringLiteral("FFFF")
                                                : s.account.toUpper().rightJustified(4, QLatin1Char('0'));

    QString out;
    out.reserve(kLineLength);
    out += QStringLiteral("CC65");
    // Needs a serial of two characters, as isSerial accepts; a shorter one would move all the
    // fields after it.
    out += serial.left(2);
    out += twoDigits(d.year() % 100) + twoDigits(d.month()) + twoDigits(d.day());
    out += twoDigits(t.hour()) + twoDigits(t.minute()) + twoDigits(t.second());
    out += hexByte(s.callerPort) + hexByte(s.trunk) + hexByte(int(s.kind));
    out += padWithF(s.caller, 8);
    out += QStringLiteral("00");
    out += account;
    out += padWithF(dialToSwitchDigits(s.called), 24);
    out += hexByte(h) + hexByte(m) + hexByte(sec);
    out += money(s.chargeFen);
    out += money(0);
    out += money(s.rateFen);
    // Caps at the largest word, since the mask in hexWord would otherwise wrap a larger count
    // round to a small one.
    out += hexWord(qMin(minutes, 0xFFFF));
    out += QStringLiteral("0000");
    Q_ASSERT(out.size() == kLineLength);
    return out;
}

// Lower-case digits are refused; hexByte writes serials in upper case too.
bool TicketFactory::isSerial(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]{2}$"));
    return re.match(text).hasMatch();
}

// Counts in hex and wraps within one byte: "0F" gives "10" and "FF" gives "00". Text that is not a
// hex number also gives "00".
QString TicketFactory::nextSerial(const QString& serial)
{
    bool ok = false;
    const int value = serial.toInt(&ok, 16);
    return hexByte(ok ? (value + 1) & 0xFF : 0);
}

// Reads yuan with an optional fraction of one or two digits and returns fen. Returns -1 for other
// text, a sign included, and for amounts above kMaxMoneyFen, so callers test for a negative
// result.
int TicketFactory::parseMoney(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,3})(?:\\.([0-9]{1,2}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    const int yuan = m.captured(1).toInt();
    QString fenText = m.captured(2);
    // A single fraction digit counts tens of fen: "12.5" is 1250, while "12.05" is 1205.
    const int fen = fenText.isEmpty() ? 0 : (fenText.size() == 1 ? fenText.toInt() * 10 : fenText.toInt());
    const int total = yuan * 100 + fen;
    return total > kMaxMoneyFen ? -1 : total;
}

// Draws an outgoing call that ends at now. The position in extensionCodes serves as the port
// number, so the list has to be in port order.
TicketPlan TicketFactory::random(
    QRandomGenerator& rng, const QDateTime& now, const QStringList& extensionCodes)
{
    static const int kRates[] = { 10, 20, 30, 50, 60, 100, 150 };
    // Repeated entries are weights: no prefix and "0" each come up in two of seven draws.
    static const char* kPrefixes[] = { "", "", "0", "0", "13", "15", "00" };
    TicketPlan s;
    const int port = extensionCodes.isEmpty() ? 0 : int(rng.bounded(qsizetype(extensionCodes.size())));
    // Without any codes the caller is 8001 on port 0.
    s.caller = extensionCodes.isEmpty() ? QStringLiteral("8001") : extensionCodes.at(port);
    s.callerPort = port;
    s.trunk = int(rng.bounded(8));
    s.kind = TicketPlan::Outgoing;
    QString called = QString::fromLatin1(kPrefixes[rng.bounded(int(std::size(kPrefixes)))]);
    const int digits = 7 + int(rng.bounded(4));
    // With no prefix the first digit is drawn from 1 to 9, so a leading zero comes only from the
    // table. Prefix and digits together make 12 characters at most.
    for (int i = 0; i < digits; ++i)
        called += QChar(u'0' + int(i == 0 && called.isEmpty() ? 1 + rng.bounded(9) : rng.bounded(10)));
    s.called = called;
    // About one plan in five has an account, from "0000" to "00C7"; the others leave it empty for
    // none.
    s.account = rng.bounded(5) == 0 ? hexWord(int(rng.bounded(200))) : QString();
    s.durationSecs = 1 + int(rng.bounded(1800));
    s.rateFen = kRates[rng.bounded(int(std::size(kRates)))];
    // Each started minute costs the full rate: 61 seconds at 30 fen come to 60 fen.
    s.chargeFen = qMin(kMaxMoneyFen, s.rateFen * ((s.durationSecs + 59) / 60));
    s.start = now.addSecs(-s.durationSecs);
    return s;
}

// Fills *plan only on success; on failure it is left untouched and *error says why. A key given
// twice takes its last value, and the call kind cannot be set, so it stays outgoing.
bool TicketFactory::fromArguments(const QStringList& args, QRandomGenerator& rng, const QDateTime& now,
    const QStringList& extensionCodes, TicketPlan* plan, QString* error)
{
    // Drawn even if the arguments name every field, so they do not change how far rng advances.
    TicketPlan s = random(rng, now, extensionCodes);
    bool startGiven = false;
    bool chargeGiven = false;
    for (const QString& arg : args) {
        // The word itself changes nothing, because unnamed fields are random anyway.
        if (arg == QLatin1String("random"))
            continue;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // Also refuses an empty key, as in "=5". Only the first '=' separates, so a value may
        // contain more of them.
        if (eq <= 0) {
            *error = QStringLiteral("expected key=value, got '%1'").arg(arg);
            return false;
        }
        const QString key = arg.left(eq);
        const QString value = arg.mid(eq + 1);
        bool ok = true;
        if (key == QLatin1String("caller")) {
            s.caller = value;
            // The port follows the caller, replacing the drawn one; a number that is not in the
            // list gets FF, none.
            const int port = int(extensionCodes.indexOf(value));
            s.callerPort = port >= 0 && port <= 0xFF ? port : 0xFF;
        } else if (key == QLatin1String("called")) {
            s.called = value;
        } else if (key == QLatin1String("acc")) {
            s.account = value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0
                    || value.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) == 0
                ? QString()
                : value;
            // An empty value is an error here, although an empty account in the plan means none;
            // "none" or "FFFF" has to be written for that.
            if (value.isEmpty())
                ok = false;
        } else if (key == QLatin1String("start")) {
            s.start = QDateTime::fromString(value, Qt::ISODate);
            ok = s.start.isValid();
            startGiven = true;
        } else if (key == QLatin1String("dur")) {
            s.durationSecs = value.toInt(&ok);
        } else if (key == QLatin1String("rate")) {
            s.rateFen = parseMoney(value);
            ok = s.rateFen >= 0;
        } else if (key == QLatin1String("charge")) {
            s.chargeFen = parseMoney(value);
            ok = s.chargeFen >= 0;
            chargeGiven = true;
        } else if (key == QLatin1String("trunk")) {
            s.trunk = value.toInt(&ok);
        } else {
            *error
                = QStringLiteral("unknown ticket field '%1' (caller called start dur rate charge acc trunk)")
                      .arg(key);
            return false;
        }
        if (!ok) {
            *error = QStringLiteral("bad value for %1: '%2'").arg(key, value);
            return false;
        }
    }
    // Waits until all arguments are read, since dur may have replaced the duration that the random
    // start was based on.
    if (!startGiven)
        s.start = now.addSecs(-s.durationSecs);
    // Likewise for rate and dur: rate=0.50 dur=90 gives two started minutes and a charge of 100
    // fen.
    if (!chargeGiven)
        s.chargeFen = qMin(kMaxMoneyFen, s.rateFen * ((s.durationSecs + 59) / 60));
    // The loop checks only that values parse; ranges and the forms of caller, called and account
    // are checked here.
    const QString why = problem(s);
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    *plan = s;
    return true;
}

} // namespace quorvel::sim

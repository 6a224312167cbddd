/*
 * Moves the communication settings between their stored slots and the values a dialog edits.
 * fromSlots repairs unusable slot values in memory as it reads them, check judges the edited
 * values and stops at the first failure with a message to the operator, and save writes everything
 * back. save does not call check and turns text that is no number into 0, so check has to pass
 * first. parityName and serialText keep the serial text in one form on its way out.
 */
#include "setup/CommSettings.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Settings.h"
#include "app/TextCodec.h"
#include "app/UiServices.h"
#include "setup/SetupLog.h"

#include <cmath>
#include <limits>

namespace quorvel::setup {

namespace {

constexpr int kMaxSlotText = 126;

void refuse(UiServices& ui, const char* text)
{
    ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle), QString::fromUtf8(text));
}

} // namespace

QList<int> CommSettings::baudRates()
{
    return { 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 };
}

QStringList CommSettings::parities()
{
    return { QStringLiteral("Even"), QStringLiteral("Mark"), QStringLiteral("None"), QStringLiteral("Odd"),
        QStringLiteral("Space") };
}

QList<int> CommSettings::dataBitChoices()
{
    return { 7, 8 };
}

QList<int> CommSettings::stopBitChoices()
{
    return { 1, 2 };
}

QString CommSettings::parityName(const QString& letter)
{
    const QString l = letter.trimmed();
    for (const QString& name : parities()) {
        // startsWith accepts an empty string, so without the size test an empty letter would give
        // "Even", the first name in the list. The case counts too: "O" gives "Odd", while "o"
        // matches nothing and gives "None".
        if (l.size() == 1 && name.startsWith(l, Qt::CaseSensitive))
            return name;
    }
    return QStringLiteral("None");
}

CommSettings CommSettings::fromSlots(const Settings& s)
{
    CommSettings c;
    c.networkLink = s.read(key::LinkType) != 0;
    const int linkPort = s.read(key::LinkSerialPort);
    // A port outside 1-16, such as 17, gives way to the slot's fallback; only this copy is
    // changed, not the slot.
    c.linkSerialPort = linkPort >= 1 && linkPort <= 16 ? linkPort : key::LinkSerialPort.fallback;
    if (const QString host = s.read(key::LinkHost).trimmed(); !host.isEmpty())
        c.linkHost = host;
    c.linkTcpPort = QString::number(s.read(key::LinkTcpPort));

    const int channel = s.read(key::ForwardChannel);
    c.forwardChannel = channel >= 0 && channel <= 2 ? channel : 0;
    const int content = s.read(key::ForwardContent);
    c.forwardContent = content >= 0 && content <= 2 ? content : 0;
    const int fwdPort = s.read(key::ForwardSerialPort);
    c.forwardSerialPort = fwdPort >= 1 && fwdPort <= 16 ? fwdPort : key::ForwardSerialPort.fallback;
    QString text = s.read(key::ForwardSerialSettings);
    // Exactly three commas guarantee the four parts read below. "9600,N,8" has two, so the whole
    // text is replaced by the fallback instead of being completed part by part.
    if (CountChar(text, QStringLiteral(",")) != 3)
        text = QString::fromUtf8(key::ForwardSerialSettings.fallback);
    const QStringList parts = text.split(QLatin1Char(','));
    c.baudRate = parts.value(0).trimmed().toInt();
    c.parity = parts.value(1).trimmed();
    c.dataBits = parts.value(2).trimmed().toInt();
    c.stopBits = parts.value(3).trimmed().toInt();
    if (const QString host = s.read(key::ForwardHost).trimmed(); !host.isEmpty())
        c.forwardHost = host;
    if (const int port = s.read(key::ForwardTcpPort); port != 0)
        c.forwardTcpPort = QString::number(port);
    return c;
}

// The parity goes through parityName and is cut to its first letter, so only E, M, N, O or S can
// be stored; a letter that is none of these goes out as N.
QString CommSettings::serialText() const
{
    return QString::number(baudRate) + QLatin1Char(',') + parityName(parity).left(1) + QLatin1Char(',')
        + QString::number(dataBits) + QLatin1Char(',') + QString::number(stopBits);
}

bool CommSettings::check(UiServices& ui) const
{
    // The link port is the number typed, rounded; an empty box is 0.
    if (!linkTcpPort.trimmed().isEmpty()) {
        const auto n = numberFromText(linkTcpPort);
        // Rounding comes before the comparison: 65535.4 counts as 65535 and passes, while 65535.5
        // goes to the even neighbour 65536 and is refused.
        if (!n || RoundHalfEven(*n) < 0 || RoundHalfEven(*n) > 65535) {
            refuse(ui, comm_text::kBadLinkPort);
            return false;
        }
    }
    bool whole = false;
    // toInt fails on empty text, so an empty forwarding port is refused, unlike an empty link
    // port; "8800.5" is refused as well.
    const int fwd = forwardTcpPort.trimmed().toInt(&whole);
    if (!whole || fwd < 0 || fwd > 65535) {
        refuse(ui, comm_text::kBadForwardPort);
        return false;
    }
    // The limit counts encoded bytes, not characters, and is applied to the trimmed address
    // because that is what save writes.
    if (toAnsi(linkHost.trimmed()).size() > kMaxSlotText) {
        refuse(ui, comm_text::kLinkHostTooLong);
        return false;
    }
    if (toAnsi(forwardHost.trimmed()).size() > kMaxSlotText) {
        refuse(ui, comm_text::kForwardHostTooLong);
        return false;
    }
    return true;
}

bool CommSettings::save(const Settings& s) const
{
    // The port typed, rounded to the nearest whole number (halves to the even
    // one); a number beyond 32 bits is not written.
    const double typed = linkTcpPort.trimmed().isEmpty() ? 0.0 : numberFromText(linkTcpPort).value_or(0.0);
    // Converting a double outside the range of qint32 is undefined in C++, so infinities, NaN and
    // oversized numbers are ruled out before the cast below.
    const bool linkPortFits = std::isfinite(typed)
        && RoundHalfEven(typed) >= std::numeric_limits<qint32>::min()
        && RoundHalfEven(typed) <= std::numeric_limits<qint32>::max();
    const qint32 linkPort = linkPortFits ? qint32(RoundHalfEven(typed)) : 0;
    // Every slot is written even when one fails, so one bad file does not
    // keep the others from being saved.
    bool ok = true;
    // The write is the lambda's argument and so runs before ok is looked at; writing put's calls
    // as one && chain would stop at the first failure.
    auto put = [&ok](bool written) { ok = written && ok; };
    put(s.write(key::LinkType, networkLink ? -1 : 0));
    put(s.write(key::LinkSerialPort, linkSerialPort));
    put(s.write(key::LinkHost, linkHost.trimmed()));
    // When the number does not fit, && skips the write: the slot keeps what it held, and save
    // still reports failure.
    put(linkPortFits && s.write(key::LinkTcpPort, linkPort));
    put(s.write(key::ForwardChannel, forwardChannel));
    put(s.write(key::ForwardSerialPort, forwardSerialPort));
    put(s.write(key::ForwardSerialSettings, serialText()));
    put(s.write(key::ForwardHost, forwardHost.trimmed()));
    put(s.write(key::ForwardTcpPort, forwardTcpPort.trimmed().toInt()));
    put(s.write(key::ForwardContent, forwardContent));
    if (!ok)
        qCWarning(lcSetup) << "communication settings: a slot could not be written in" << s.directory();
    return ok;
}

} // namespace quorvel::setup

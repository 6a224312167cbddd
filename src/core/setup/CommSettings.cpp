#include "setup/CommSettings.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Settings.h"
#include "app/TextCodec.h"
#include "app/UiServices.h"
#include "setup/SetupLog.h"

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
        if (l.size() == 1 && name.startsWith(l, Qt::CaseSensitive))
            return name;
    }
    return QStringLiteral("None");
}

CommSettings CommSettings::fromSlots(const Settings& s)
{
    CommSettings c;
    c.networkLink = s.readLong(slot::LinkType) != 0;
    const int linkPort = s.readLong(slot::LinkSerialPort);
    c.linkSerialPort = linkPort >= 1 && linkPort <= 16 ? linkPort : 1;
    if (const QString host = s.readString(slot::LinkHost).trimmed(); !host.isEmpty())
        c.linkHost = host;
    c.linkTcpPort = QString::number(s.readLong(slot::LinkTcpPort));

    const int channel = s.readLong(slot::ForwardChannel);
    c.forwardChannel = channel >= 0 && channel <= 2 ? channel : 0;
    const int content = s.readLong(slot::ForwardContent);
    c.forwardContent = content >= 0 && content <= 2 ? content : 0;
    const int fwdPort = s.readLong(slot::ForwardSerialPort);
    c.forwardSerialPort = fwdPort >= 1 && fwdPort <= 16 ? fwdPort : 2;
    QString text = s.readString(slot::ForwardSerialSettings);
    if (CountChar(text, QStringLiteral(",")) != 3)
        text = QStringLiteral("2400,N,8,1");
    const QStringList parts = text.split(QLatin1Char(','));
    c.baudRate = parts.value(0).trimmed().toInt();
    c.parity = parts.value(1).trimmed();
    c.dataBits = parts.value(2).trimmed().toInt();
    c.stopBits = parts.value(3).trimmed().toInt();
    if (const QString host = s.readString(slot::ForwardHost).trimmed(); !host.isEmpty())
        c.forwardHost = host;
    if (const int port = s.readLong(slot::ForwardTcpPort); port != 0)
        c.forwardTcpPort = QString::number(port);
    return c;
}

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
        if (!n || RoundHalfEven(*n) < 0 || RoundHalfEven(*n) > 65535) {
            refuse(ui, comm_text::kBadLinkPort);
            return false;
        }
    }
    bool whole = false;
    const int fwd = forwardTcpPort.trimmed().toInt(&whole);
    if (!whole || fwd < 0 || fwd > 65535) {
        refuse(ui, comm_text::kBadForwardPort);
        return false;
    }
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
    const double linkPort = linkTcpPort.trimmed().isEmpty() ? 0.0 : numberFromText(linkTcpPort).value_or(0.0);
    // Every slot is written even when one fails, so one bad file does not
    // keep the others from being saved.
    bool ok = true;
    auto put = [&ok](bool written) { ok = written && ok; };
    put(s.writeLong(slot::LinkType, networkLink ? -1 : 0));
    put(s.writeLong(slot::LinkSerialPort, linkSerialPort));
    put(s.writeString(slot::LinkHost, linkHost.trimmed()));
    put(s.writeLong(slot::LinkTcpPort, linkPort));
    put(s.writeLong(slot::ForwardChannel, forwardChannel));
    put(s.writeLong(slot::ForwardSerialPort, forwardSerialPort));
    put(s.writeString(slot::ForwardSerialSettings, serialText()));
    put(s.writeString(slot::ForwardHost, forwardHost.trimmed()));
    put(s.writeLong(slot::ForwardTcpPort, forwardTcpPort.trimmed().toInt()));
    put(s.writeLong(slot::ForwardContent, forwardContent));
    if (!ok)
        qCWarning(lcSetup) << "communication settings: a slot could not be written in" << s.directory();
    return ok;
}

} // namespace quorvel::setup

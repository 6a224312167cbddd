/*
 * Runs a serial port through QSerialPort behind the LinkTransport interface and converts line
 * settings to and from their text form. open must succeed before data can flow: it opens the
 * device, applies the settings and only then announces Connected. Reads and writes go straight to
 * the port, while its signals report sent bytes and errors. No separate link state is kept;
 * whether the port is open decides what state() answers and whether close and onError announce
 * Closed.
 */
#include "link/SerialTransport.h"

#include "app/Log.h"

#include <QStringList>

namespace quorvel {

namespace {

// Blanks around the letter and its case do not matter, so " e" gives EvenParity; an empty or
// longer text gives nothing.
std::optional<QSerialPort::Parity> parityFromLetter(const QString& letter)
{
    const QString l = letter.trimmed().toUpper();
    if (l == QLatin1String("N"))
        return QSerialPort::NoParity;
    if (l == QLatin1String("E"))
        return QSerialPort::EvenParity;
    if (l == QLatin1String("O"))
        return QSerialPort::OddParity;
    if (l == QLatin1String("M"))
        return QSerialPort::MarkParity;
    if (l == QLatin1String("S"))
        return QSerialPort::SpaceParity;
    return std::nullopt;
}

QString parityLetter(QSerialPort::Parity p)
{
    switch (p) {
    case QSerialPort::EvenParity:
        return QStringLiteral("E");
    case QSerialPort::OddParity:
        return QStringLiteral("O");
    case QSerialPort::MarkParity:
        return QStringLiteral("M");
    case QSerialPort::SpaceParity:
        return QStringLiteral("S");
    // NoParity lands here together with any value that has no letter of its own.
    default:
        return QStringLiteral("N");
    }
}

} // namespace

// All four parts must be valid or the whole text is refused. "2400,N,8,1" gives 2400 baud,
// NoParity, Data8 and OneStop; "2400,N,8" fails on the number of parts, "2400,N,9,1" on the data
// bits.
std::optional<SerialLineSettings> SerialLineSettings::fromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialLineSettings s;
    bool ok = false;
    s.baudRate = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baudRate <= 0)
        return std::nullopt;
    const auto parity = parityFromLetter(parts[1]);
    if (!parity)
        return std::nullopt;
    s.parity = *parity;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return std::nullopt;
    // The DataBits values equal the number of bits, so after the 5-8 check the cast gives a valid
    // one.
    s.dataBits = static_cast<QSerialPort::DataBits>(bits);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

QString SerialLineSettings::toText() const
{
    // OneAndHalfStop has the numeric value 3, which fromText would refuse, so it is spelled out;
    // OneStop and TwoStop have the values 1 and 2 and can be printed as they are.
    const QString stop
        = stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5") : QString::number(int(stopBits));
    return QString::number(baudRate) + QLatin1Char(',') + parityLetter(parity) + QLatin1Char(',')
        + QString::number(int(dataBits)) + QLatin1Char(',') + stop;
}

SerialTransport::SerialTransport(QString portName, SerialLineSettings settings, QObject* parent)
    : LinkTransport(parent)
    , m_portName(std::move(portName))
    , m_settings(settings)
{
    // The second argument is true only when the port's write buffer is empty, which SendQueue
    // takes as everything sent.
    connect(&m_port, &QSerialPort::bytesWritten, this,
        [this](qint64 n) { Q_EMIT bytesWritten(n, m_port.bytesToWrite() == 0); });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialTransport::onError);
}

SerialTransport::~SerialTransport()
{
    // Closes the port directly instead of through close(), so the destructor emits no stateChanged
    // itself.
    if (m_port.isOpen())
        m_port.close();
}

IniTextKey SerialTransport::portsKey(int number)
{
    // The device names count from 0: port 3 has the key COM3 and the default /dev/ttyS2.
    return { QStringLiteral("COM") + QString::number(number),
        QStringLiteral("/dev/ttyS") + QString::number(number - 1) };
}

QString SerialTransport::portNameFor(int number, const QString& dataDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dataDir);
    return QStringLiteral("COM") + QString::number(number);
#else
    const IniFile ini(dataDir, kPortsFileName, lcLink);
    if (!ini.readable())
        qCWarning(lcLink).noquote() << "ports.ini cannot be read; using the default port names";
    return ini.read(portsKey(number));
#endif
}

bool SerialTransport::open()
{
    // QSerialPort refuses to open a port that is already open, so calling open again closes and
    // reopens it, with the current m_portName.
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(m_portName);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // Reopened every few seconds while the device is away: the same
        // failure is logged once.
        const QString why = m_port.errorString();
        if (why != m_lastOpenError)
            qCWarning(lcLink).noquote() << "cannot open serial port" << m_portName << ":" << why;
        m_lastOpenError = why;
        return false;
    }
    // Forgetting the old failure lets the same one be logged again the next time the device goes
    // away.
    m_lastOpenError.clear();
    // The line settings must hold; a port that refuses them is unusable.
    if (!m_port.setBaudRate(m_settings.baudRate) || !m_port.setDataBits(m_settings.dataBits)
        || !m_port.setParity(m_settings.parity) || !m_port.setStopBits(m_settings.stopBits)) {
        qCWarning(lcLink).noquote() << "serial port" << m_portName << "refuses" << m_settings.toText() << ":"
                                    << m_port.errorString();
        // Connected has not been announced yet, so the port is closed without a Closed signal.
        m_port.close();
        return false;
    }
    // Flow control and the modem lines are a courtesy to real hardware: a
    // pseudo-terminal or a bare USB adapter refuses them, and the data flow
    // does not need them.
    if (!m_port.setFlowControl(QSerialPort::NoFlowControl))
        qCDebug(lcLink).noquote() << "serial port" << m_portName << "keeps its flow control";
    if (!m_port.setDataTerminalReady(true))
        qCDebug(lcLink).noquote() << "serial port" << m_portName << "has no DTR line";
    // Drops the error that a refused flow control or DTR call leaves behind, so that it is not
    // taken for a fault of the working port.
    m_port.clearError();
    qCInfo(lcLink).noquote() << "serial port" << m_portName << "open at" << m_settings.toText();
    // Directly connected listeners run here, before open has returned to its caller.
    Q_EMIT stateChanged(State::Connected);
    return true;
}

LinkTransport::State SerialTransport::state() const
{
    return m_port.isOpen() ? State::Connected : State::Closed;
}

QByteArray SerialTransport::readAll()
{
    if (!m_port.isOpen())
        return {};
    return m_port.readAll();
}

qint64 SerialTransport::write(const QByteArray& bytes)
{
    // SendQueue::tick treats any result of 0 or less as a refusal and keeps its line queued.
    if (!m_port.isOpen())
        return -1;
    // The count says how many bytes the port has taken into its buffer; bytesWritten tells later
    // when they have gone to the device.
    return m_port.write(bytes);
}

qint64 SerialTransport::bytesToWrite() const
{
    return m_port.isOpen() ? m_port.bytesToWrite() : 0;
}

void SerialTransport::close()
{
    // Closing a closed port announces nothing, so listeners hear Closed once per open port.
    if (!m_port.isOpen())
        return;
    m_port.close();
    Q_EMIT stateChanged(State::Closed);
}

void SerialTransport::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    // QSerialPort emits the same signal when its error is cleared, as open does with clearError.
    case QSerialPort::NoError:
        return;
    case QSerialPort::UnsupportedOperationError:
        // A modem-line or flow-control call on a port that has none.
        qCDebug(lcLink).noquote() << "serial port" << m_portName
                                  << "does not support:" << m_port.errorString();
        return;
    case QSerialPort::ResourceError:
        // The device went away (adapter unplugged). The port is unusable.
        qCWarning(lcLink).noquote() << "serial port" << m_portName << "lost:" << m_port.errorString();
        // The error may come when the port is not open; then there is no change of state to
        // announce.
        if (m_port.isOpen()) {
            m_port.close();
            Q_EMIT stateChanged(State::Closed);
        }
        return;
    // Other errors are only logged and leave the port open.
    default:
        qCWarning(lcLink).noquote() << "serial port" << m_portName << "error" << int(error) << ":"
                                    << m_port.errorString();
        return;
    }
}

} // namespace quorvel

#pragma once

#include "app/IniFile.h"
#include "link/LinkTransport.h"

#include <QSerialPort>
#include <optional>

namespace quorvel {

// Line settings of a serial port: baud rate, parity, data bits, stop bits.
// The exchange link always runs 115200 8N1; the forwarding channel takes its
// settings from a text such as "2400,N,8,1".
struct SerialLineSettings {
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // "baud,parity letter,data bits,stop bits" with the letters E, M, N, O, S
    // (either case), data bits 5-8 and stop bits 1, 1.5 or 2. Nothing when
    // the text is not of that shape.
    static std::optional<SerialLineSettings> fromText(const QString& text);
    QString toText() const;
};

// A serial port reached through QSerialPort. The port is opened by its system
// name; portNameFor() turns the program's port numbers 1-16 into one.
class SerialTransport final : public LinkTransport {
    Q_OBJECT
public:
    explicit SerialTransport(QString portName, SerialLineSettings settings = {}, QObject* parent = nullptr);
    ~SerialTransport() override;

    // The system name of serial port number n (1-16): "COMn" on Windows.
    // Elsewhere the data directory's ports.ini maps it ("COM1=/dev/ttyUSB0",
    // one entry a line, the name in any case); without an entry port n is
    // /dev/ttyS(n-1).
    static QString portNameFor(int number, const QString& dataDir);
    // The ports.ini key of port number n ("COMn") with its default name.
    static IniTextKey portsKey(int number);
    static constexpr const char* kPortsFileName = "ports.ini";

    void setPortName(const QString& name) { m_portName = name; }
    const QString& portName() const { return m_portName; }

    bool open() override;
    State state() const override;
    QByteArray readAll() override;
    qint64 write(const QByteArray& bytes) override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString endpoint() const override { return m_portName; }

private:
    void onError(QSerialPort::SerialPortError error);

    QString m_portName;
    SerialLineSettings m_settings;
    QSerialPort m_port;
    QString m_lastOpenError;
};

} // namespace quorvel

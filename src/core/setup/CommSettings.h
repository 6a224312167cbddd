#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {
class Settings;
class UiServices;
} // namespace quorvel

namespace quorvel::setup {

// What the communication settings dialog edits: the link to the exchange and
// the set-up of ticket forwarding, as the boxes hold them. The link reads
// them at start, so a change takes effect after a restart.
struct CommSettings {
    bool networkLink = false;                           // Long 1: 0 serial, -1 network
    int linkSerialPort = 1;                             // Long 2, 1-16
    QString linkHost = QStringLiteral("192.168.0.100"); // String 1
    QString linkTcpPort = QStringLiteral("0");          // Long 3, the text typed
    int forwardChannel = 0;                             // Long 10: 0 none, 1 serial, 2 network
    int forwardSerialPort = 2;                          // Long 9, 1-16
    int baudRate = 2400;                                // String 4: baud,parity,data bits,stop bits
    QString parity = QStringLiteral("N");               // the letter
    int dataBits = 8;
    int stopBits = 1;
    QString forwardHost = QStringLiteral("192.168.100.8"); // String 5
    QString forwardTcpPort = QStringLiteral("8800");       // Long 11, the text typed
    int forwardContent = 0;                                // Long 12: 0, 1, 2

    // The choice lists of the dialog.
    static QList<int> baudRates(); // 1200 ... 115200
    static QStringList parities(); // "Even", "Mark", "None", "Odd", "Space"
    static QList<int> dataBitChoices();
    static QList<int> stopBitChoices();
    // "Even" ... "Space" for a stored letter; "None" for any other.
    static QString parityName(const QString& letter);

    // Everything from the slots, with the repairs the link and forwarding
    // make when they read them (nothing is written back). An empty address
    // or a port of 0 leaves the form's default in the box.
    static CommSettings fromSlots(const Settings& settings);

    // String slot 4: "9600,N,8,1".
    QString serialText() const;

    // The checks before saving: the two ports must be numbers (the
    // forwarding port a whole one) from 0 to 65535 and the addresses must fit
    // their slots. A failure shows a message naming the box and returns false.
    bool check(UiServices& ui) const;
    // Writes every slot (Long 1 as 0 or -1). False, with a log line, when a
    // slot could not be written; the others are written all the same.
    bool save(const Settings& settings) const;
};

namespace comm_text {
inline constexpr const char* kRestart = "修改通讯设置，需要重启软件生效！";
inline constexpr const char* kBadLinkPort = "网络连接的端口必须是0到65535之间的数";
inline constexpr const char* kBadForwardPort = "转发话单的端口必须是0到65535之间的整数";
inline constexpr const char* kLinkHostTooLong = "网络连接的IP地址太长";
inline constexpr const char* kForwardHostTooLong = "转发话单的IP地址太长";
inline constexpr const char* kNotSaved = "通讯设置未能全部保存，请检查数据目录是否可写";
} // namespace comm_text

} // namespace quorvel::setup

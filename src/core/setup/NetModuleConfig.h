#pragma once

#include "setup/NetAdapters.h"
#include "setup/NetModuleAnswerFilter.h"
#include "setup/NetModuleProtocol.h"
#include "setup/NetModuleSettings.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <optional>

namespace quorvel {
class UiServices;
}

namespace quorvel::setup {

// Message texts of the network module's configuration.
namespace netmodule_text {
inline constexpr const char* kNoAdapter
    = "未配置可用网络适配器，请检查网络连线线、路由器电源、WIFI是否已连接等情况！";
inline constexpr const char* kSearchFirst = "请先搜索设备,再双击要修改的设备,再按修改参数按钮";
inline constexpr const char* kPortLimit = "为防止设置错误，端口范围限制在10000到49151之间，请修改！";
inline constexpr const char* kNameTooLong = "网络连接模块名字过长";
inline constexpr const char* kWriteDone = "完成参数修改";
inline constexpr const char* kDefaultName = "PABX Net";
// A module address that cannot be encoded (four numbers 0-255).
inline constexpr const char* kBadModuleIp = "设备IP地址必须是四个0到255之间的数，用“.”分开";
} // namespace netmodule_text

// The network module's configuration over UDP: search, read and write, as
// the communication settings dialog does them. Every request closes the
// socket, binds the local port on the chosen adapter's address again and
// sends one 285-byte datagram to the broadcast address of the settings.
// Replies arrive through readyRead and are reported by signal; a request
// that gets no reply within replyTimeoutMs() ends with noAnswer() (the
// search with searchFinished()). Nothing here waits. Only the answer to the
// request outstanding counts (NetModuleAnswerFilter says which one that is);
// every other datagram is dropped with a log line.
class NetModuleConfig : public QObject {
    Q_OBJECT
public:
    NetModuleConfig(UiServices& ui, NetModuleSettings settings, QObject* parent = nullptr);
    ~NetModuleConfig() override;

    void setAdapter(std::optional<NetAdapter> adapter) { m_adapter = std::move(adapter); }
    const std::optional<NetAdapter>& adapter() const { return m_adapter; }
    const NetModuleSettings& settings() const { return m_settings; }

    // btnSearch: every module answers (moduleFound, one per module). False
    // when refused (no adapter, the local port cannot be bound).
    bool search();
    // A double-click on a row of the device list: reads the configuration of
    // the module with that MAC text ("00-1A-2B-3C-4D-5E"); the answer fills
    // the record and gives configurationRead(port).
    bool readModule(const QString& macText);
    // btnModify: checks the boxes (messages to the operator, in the order
    // the checks run: address and port given, port 10000-49151, address four
    // numbers 0-255, name at most 20 bytes) and sends the write record to the
    // module remembered last. An empty name is written as "PABX Net". False
    // when refused: then nothing is sent and nothing changes.
    bool writeModule(const QString& name, const QString& ip, const QString& port);

    // NetModuleRecord: the last read answer, changed by the write command.
    const QByteArray& record() const { return m_record; }
    const std::optional<netmodule::Mac>& moduleMac() const { return m_mac; }
    quint16 localPort() const { return m_socket.localPort(); }

    int replyTimeoutMs() const { return m_timeout.interval(); }
    void setReplyTimeoutMs(int ms) { m_timeout.setInterval(ms); }
    void close();

Q_SIGNALS:
    void moduleFound(const quorvel::setup::netmodule::SearchAnswerRow& row);
    // The search's wait is over; found answers came in.
    void searchFinished(int found);
    void configurationRead(int modulePort);
    void writeDone();
    void noAnswer(int requestCode);
    // Every datagram as it leaves.
    void datagramSent(const QByteArray& datagram);

private:
    bool refuseWithoutAdapter();
    bool rebind();
    bool send(const QByteArray& datagram, netmodule::Code code, const QHostAddress& newAddress = {});
    void onReadyRead();
    void take(const netmodule::Reply& reply, const QByteArray& datagram);
    void onTimeout();
    void stopWaiting();

    UiServices& m_ui;
    NetModuleSettings m_settings;
    std::optional<NetAdapter> m_adapter;
    QUdpSocket m_socket; // Winsock1
    QTimer m_timeout;
    QByteArray m_record;
    std::optional<netmodule::Mac> m_mac;
    NetModuleAnswerFilter m_answers;
    int m_found = 0;
};

} // namespace quorvel::setup

#include "ui/setup/CommSetupDialog.h"

#include "Session.h"
#include "app/InputChecks.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "link/SerialTransport.h"
#include "setup/NetModuleConfig.h"
#include "setup/NetModuleSettings.h"
#include "tickets/TicketForwarder.h"
#include "ui/WidgetUiServices.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel::ui {

using setup::CommSettings;

namespace {

constexpr int kSerialPorts = 16;

QLineEdit* lineEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* comboBox(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QRadioButton* radio(const char* name, const QString& caption, QWidget* parent)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Selects the item holding value; a value the list lacks is added first.
void selectValue(QComboBox* box, int value)
{
    int i = box->findData(value);
    if (i < 0) {
        box->addItem(QString::number(value), value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

CommSetupDialog::CommSetupDialog(
    Settings& settings, UiServices& ui, TicketForwarder* forwarder, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_ui(ui)
    , m_forwarder(forwarder)
{
    setObjectName(QStringLiteral("frmCommSetup"));
    setWindowTitle(QStringLiteral("通讯设置"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    const auto moduleSettings = setup::NetModuleSettings::read(settings.directory());
    m_module = new setup::NetModuleConfig(ui, moduleSettings, this);

    auto* link = new QGroupBox(QStringLiteral("交换机连接"), this);
    link->setObjectName(QStringLiteral("grpLink"));
    buildLink(link);
    auto* module = new QGroupBox(QStringLiteral("网络连接模块"), this);
    module->setObjectName(QStringLiteral("grpNetModule"));
    buildModule(module);
    auto* forwarding = new QGroupBox(QStringLiteral("话单转发"), this);
    forwarding->setObjectName(QStringLiteral("gpbNetRetransSetup"));
    buildForwarding(forwarding);

    auto* ok = button("cmdOK", QStringLiteral("确认"), this);
    auto* cancel = button("cmdCancel", QStringLiteral("取消"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CommSetupDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* left = new QVBoxLayout;
    left->addWidget(link);
    left->addWidget(forwarding);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(module, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(columns);
    top->addLayout(buttons);

    // Tab goes through the groups as they stand on screen: the link, the
    // forwarding below it, the module on the right, then 确认 and 取消.
    QList<QWidget*> order = { m_optCom, m_cboCom, m_optNet, m_txtIPAddr, m_txtNetPort, m_rbnNoRetrans,
        m_rbnComRetrans, m_rbnNetRetrans, m_cboRetransCommPort, m_cboBaud, m_cboParity, m_cboDataBit,
        m_cboStopBit, m_txtRetransIP, m_txtRetransPort, m_rbnOnlyTicket, m_rbnSetup, m_rbnFlexibleCode,
        m_cboNetAdapter };
    for (const char* name : { "btnSearch" })
        order << findChild<QWidget*>(QString::fromLatin1(name));
    order << m_listView << m_txtDeviceName << m_txtDeviceIP << m_txtDevicePort;
    for (const char* name : { "btnBindDevice", "btnModify" })
        order << findChild<QWidget*>(QString::fromLatin1(name));
    order << ok << cancel;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The module's requests go to a loopback address only when a simulator
    // on this PC plays the module; then the loopback adapter is offered.
    const bool loopback = QHostAddress(moduleSettings.broadcastAddress).isLoopback();
    setAdapters(setup::LoadNetAdapters(loopback));

    CommSettings c = CommSettings::fromSlots(settings);
    if (m_forwarder) {
        // The forwarding set-up in memory, as RetransSetupInit left it.
        const auto& serial = m_forwarder->serialSetup();
        c.forwardChannel = m_forwarder->ForwardChannel();
        c.forwardContent = m_forwarder->ForwardContent();
        c.forwardSerialPort = serial.port;
        c.baudRate = serial.baudRate;
        c.parity = serial.parity;
        c.dataBits = serial.dataBits;
        c.stopBits = serial.stopBits;
        if (!m_forwarder->peerAddress().isEmpty())
            c.forwardHost = m_forwarder->peerAddress();
        if (m_forwarder->peerPort() != 0)
            c.forwardTcpPort = QString::number(m_forwarder->peerPort());
    }
    showSettings(c);
}

CommSetupDialog::~CommSetupDialog() = default;

void CommSetupDialog::openCommSetup(Session& session, QWidget* parent)
{
    CommSetupDialog dialog(session.settings(), session.ui(), session.forwarder(), parent);
    // The dialog stays on top: its messages must open above it, not behind it.
    auto* widgetUi = dynamic_cast<WidgetUiServices*>(&session.ui());
    if (widgetUi)
        widgetUi->setParentWidget(&dialog);
    dialog.exec();
    if (widgetUi)
        widgetUi->setParentWidget(parent);
}

void CommSetupDialog::buildLink(QWidget* box)
{
    m_optCom = radio("OptCom", QStringLiteral("串口连接"), box);
    m_optNet = radio("OptNet", QStringLiteral("网络连接"), box);
    m_cboCom = comboBox("cboCom", box);
    fillSerialPorts(m_cboCom);
    m_txtIPAddr = lineEdit("txtIPAddr", box);
    m_txtNetPort = lineEdit("txtNetPort", box);
    auto* g = new QGridLayout(box);
    g->addWidget(m_optCom, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("连接端口："), box), 0, 1);
    g->addWidget(m_cboCom, 0, 2);
    g->addWidget(m_optNet, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("IP地址："), box), 1, 1);
    g->addWidget(m_txtIPAddr, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("端口："), box), 2, 1);
    g->addWidget(m_txtNetPort, 2, 2);
}

void CommSetupDialog::buildModule(QWidget* box)
{
    m_cboNetAdapter = comboBox("cboNetAdapter", box);
    m_lblLocalIP = new QLabel(box);
    m_lblLocalIP->setObjectName(QStringLiteral("lblLocalIP"));
    auto* search = button("btnSearch", QStringLiteral("搜索设备"), box);
    m_listView = new QTreeWidget(box);
    m_listView->setObjectName(QStringLiteral("ListView1"));
    m_listView->setRootIsDecorated(false);
    m_listView->setHeaderLabels({ QStringLiteral("设备名称"), QStringLiteral("IP地址"),
        QStringLiteral("MAC地址"), QStringLiteral("版本") });
    // Every column in view at once: each as wide as its longest text can be
    // (a name of eight characters, an address, a MAC, a version number).
    {
        const QFontMetrics fm(m_listView->font());
        const int pad = 3 * fm.horizontalAdvance(QLatin1Char('0'));
        const int widths[] = { fm.horizontalAdvance(QStringLiteral("设备名称设备名称")) + pad,
            fm.horizontalAdvance(QStringLiteral("255.255.255.255")) + pad,
            fm.horizontalAdvance(QStringLiteral("00-00-00-00-00-00")) + pad,
            std::max(
                fm.horizontalAdvance(QStringLiteral("版本")), fm.horizontalAdvance(QStringLiteral("9999")))
                + pad };
        int total = 0;
        for (int c = 0; c < 4; ++c) {
            m_listView->setColumnWidth(c, widths[c]);
            total += widths[c];
        }
        m_listView->header()->setStretchLastSection(true);
        m_listView->setMinimumWidth(
            total + 2 * m_listView->frameWidth() + m_listView->verticalScrollBar()->sizeHint().width());
    }
    m_txtDeviceName = lineEdit("txtDeviceName", box);
    m_txtDeviceIP = lineEdit("txtDeviceIP", box);
    m_txtDevicePort = lineEdit("txtDevicePort", box);
    auto* bind = button("btnBindDevice", QStringLiteral("绑定设备"), box);
    auto* modify = button("btnModify", QStringLiteral("修改参数"), box);

    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("网络适配器："), box), 0, 0);
    g->addWidget(m_cboNetAdapter, 0, 1, 1, 2);
    g->addWidget(m_lblLocalIP, 1, 0, 1, 2);
    g->addWidget(search, 1, 2);
    g->addWidget(m_listView, 2, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("设备名称："), box), 3, 0);
    g->addWidget(m_txtDeviceName, 3, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("设备IP："), box), 4, 0);
    g->addWidget(m_txtDeviceIP, 4, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("设备端口："), box), 5, 0);
    g->addWidget(m_txtDevicePort, 5, 1, 1, 2);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(bind);
    row->addWidget(modify);
    g->addLayout(row, 6, 0, 1, 3);

    connect(m_cboNetAdapter, &QComboBox::currentIndexChanged, this, &CommSetupDialog::updateLocalIp);
    connect(search, &QPushButton::clicked, this, &CommSetupDialog::search);
    connect(m_listView, &QTreeWidget::itemDoubleClicked, this, &CommSetupDialog::readModule);
    connect(bind, &QPushButton::clicked, this, &CommSetupDialog::bindDevice);
    connect(modify, &QPushButton::clicked, this, &CommSetupDialog::modify);

    connect(m_module, &setup::NetModuleConfig::moduleFound, this,
        [this](const setup::netmodule::SearchAnswerRow& row) {
            auto* item = new QTreeWidgetItem(
                m_listView, { row.name, row.ip, row.macText, QString::number(row.version) });
            m_listView->setCurrentItem(item);
        });
    connect(m_module, &setup::NetModuleConfig::configurationRead, this,
        [this](int port) { m_txtDevicePort->setText(QString::number(port)); });
}

void CommSetupDialog::buildForwarding(QWidget* box)
{
    auto* channels = new QWidget(box);
    m_rbnNoRetrans = radio("rbnNoRetrans", QStringLiteral("不转发"), channels);
    m_rbnComRetrans = radio("rbnComRetrans", QStringLiteral("串口转发"), channels);
    m_rbnNetRetrans = radio("rbnNetRetrans", QStringLiteral("网络转发"), channels);
    auto* ch = new QHBoxLayout(channels);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(m_rbnNoRetrans);
    ch->addWidget(m_rbnComRetrans);
    ch->addWidget(m_rbnNetRetrans);

    m_cboRetransCommPort = comboBox("cboRetransCommPort", box);
    fillSerialPorts(m_cboRetransCommPort);
    m_cboBaud = comboBox("cboBaud", box);
    for (int baud : CommSettings::baudRates())
        m_cboBaud->addItem(QString::number(baud), baud);
    m_cboParity = comboBox("cboParity", box);
    m_cboParity->addItems(CommSettings::parities());
    m_cboDataBit = comboBox("cboDataBit", box);
    for (int bits : CommSettings::dataBitChoices())
        m_cboDataBit->addItem(QString::number(bits), bits);
    m_cboStopBit = comboBox("cboStopBit", box);
    for (int bits : CommSettings::stopBitChoices())
        m_cboStopBit->addItem(QString::number(bits), bits);
    m_txtRetransIP = lineEdit("txtRetransIP", box);
    m_txtRetransPort = lineEdit("txtRetransPort", box);

    auto* contents = new QWidget(box);
    m_rbnOnlyTicket = radio("rbnOnlyTicket", QStringLiteral("仅话单"), contents);
    m_rbnSetup = radio("rbnSetup", QStringLiteral("接受参数修改"), contents);
    m_rbnFlexibleCode = radio("rbnFlexibleCode", QStringLiteral("弹编形式"), contents);
    m_rbnFlexibleCode->setToolTip(QStringLiteral("弹编形式，仅支持部分功能，如等级、闹钟服务等。"));
    auto* co = new QHBoxLayout(contents);
    co->setContentsMargins(0, 0, 0, 0);
    co->addWidget(m_rbnOnlyTicket);
    co->addWidget(m_rbnSetup);
    co->addWidget(m_rbnFlexibleCode);

    auto* g = new QGridLayout(box);
    g->addWidget(channels, 0, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("串口号:"), box), 1, 0);
    g->addWidget(m_cboRetransCommPort, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("波特率:"), box), 1, 2);
    g->addWidget(m_cboBaud, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("校验位:"), box), 2, 0);
    g->addWidget(m_cboParity, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("数据位:"), box), 2, 2);
    g->addWidget(m_cboDataBit, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("停止位:"), box), 3, 0);
    g->addWidget(m_cboStopBit, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("IP地址:"), box), 4, 0);
    g->addWidget(m_txtRetransIP, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("端口:"), box), 4, 2);
    g->addWidget(m_txtRetransPort, 4, 3);
    g->addWidget(contents, 5, 0, 1, 4);
}

// "COM1" ... "COM16", each with the device it opens (ports.ini or the
// default name); devices the system does not list show grey. Ports present
// that no number reaches follow, not selectable: ports.ini maps them.
void CommSetupDialog::fillSerialPorts(QComboBox* box)
{
    QSet<QString> present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present.insert(info.systemLocation());
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    QSet<QString> reached;
    for (int n = 1; n <= kSerialPorts; ++n) {
        const QString name = QStringLiteral("COM") + QString::number(n);
        const QString device = SerialTransport::portNameFor(n, m_settings.directory());
        QString text = name;
#ifndef Q_OS_WIN
        text += QStringLiteral("  ") + device;
#endif
        box->addItem(text, n);
        reached.insert(device);
        const bool here = present.contains(device) || present.contains(QStringLiteral("/dev/") + device)
            || present.contains(name);
        if (!here && model)
            model->item(box->count() - 1)->setForeground(Qt::gray);
    }
    for (const QString& device : present) {
        if (reached.contains(device))
            continue;
        box->addItem(device + QStringLiteral("  (ports.ini)"), 0);
        if (model)
            model->item(box->count() - 1)->setEnabled(false);
    }
}

void CommSetupDialog::setAdapters(const QList<setup::NetAdapter>& adapters)
{
    m_adapters = adapters;
    m_cboNetAdapter->clear();
    for (const auto& a : adapters)
        m_cboNetAdapter->addItem(a.description);
    if (!adapters.isEmpty())
        m_cboNetAdapter->setCurrentIndex(0);
    updateLocalIp();
}

void CommSetupDialog::updateLocalIp()
{
    const int i = m_cboNetAdapter->currentIndex();
    if (i >= 0 && i < m_adapters.size()) {
        m_lblLocalIP->setText(QStringLiteral("本机IP地址：") + m_adapters[i].ip);
        m_module->setAdapter(m_adapters[i]);
    } else {
        m_lblLocalIP->clear();
        m_module->setAdapter(std::nullopt);
    }
}

void CommSetupDialog::showSettings(const CommSettings& c)
{
    selectValue(m_cboCom, c.linkSerialPort);
    (c.networkLink ? m_optNet : m_optCom)->setChecked(true);
    m_txtIPAddr->setText(c.linkHost);
    m_txtNetPort->setText(c.linkTcpPort);

    (c.forwardChannel == 0          ? m_rbnNoRetrans
            : c.forwardChannel == 1 ? m_rbnComRetrans
                                    : m_rbnNetRetrans)
        ->setChecked(true);
    (c.forwardContent == 0          ? m_rbnOnlyTicket
            : c.forwardContent == 1 ? m_rbnSetup
                                    : m_rbnFlexibleCode)
        ->setChecked(true);
    selectValue(m_cboRetransCommPort, c.forwardSerialPort);
    selectValue(m_cboBaud, c.baudRate);
    m_cboParity->setCurrentText(CommSettings::parityName(c.parity));
    selectValue(m_cboDataBit, c.dataBits);
    selectValue(m_cboStopBit, c.stopBits);
    m_txtRetransIP->setText(c.forwardHost);
    m_txtRetransPort->setText(c.forwardTcpPort);
}

CommSettings CommSetupDialog::values() const
{
    CommSettings c;
    c.networkLink = m_optNet->isChecked();
    c.linkSerialPort = m_cboCom->currentData().toInt();
    c.linkHost = m_txtIPAddr->text();
    c.linkTcpPort = m_txtNetPort->text();
    c.forwardChannel = m_rbnComRetrans->isChecked() ? 1 : m_rbnNetRetrans->isChecked() ? 2 : 0;
    c.forwardContent = m_rbnSetup->isChecked() ? 1 : m_rbnFlexibleCode->isChecked() ? 2 : 0;
    c.forwardSerialPort = m_cboRetransCommPort->currentData().toInt();
    c.baudRate = m_cboBaud->currentData().toInt();
    c.parity = m_cboParity->currentText().left(1);
    c.dataBits = m_cboDataBit->currentData().toInt();
    c.stopBits = m_cboStopBit->currentData().toInt();
    c.forwardHost = m_txtRetransIP->text();
    c.forwardTcpPort = m_txtRetransPort->text();
    return c;
}

void CommSetupDialog::search()
{
    m_module->close();
    if (!m_module->adapter()) {
        m_ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
            QString::fromUtf8(setup::netmodule_text::kNoAdapter));
        return;
    }
    m_listView->clear();
    m_txtDeviceIP->clear();
    m_txtDeviceName->clear();
    m_txtDevicePort->clear();
    m_module->search();
}

void CommSetupDialog::readModule(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_txtDeviceName->setText(item->text(0));
    m_txtDeviceIP->setText(item->text(1));
    m_module->readModule(item->text(2));
}

void CommSetupDialog::bindDevice()
{
    m_txtIPAddr->setText(m_txtDeviceIP->text());
    m_txtNetPort->setText(m_txtDevicePort->text());
    m_optNet->setChecked(true);
}

void CommSetupDialog::modify()
{
    if (m_txtDeviceName->text().isEmpty())
        m_txtDeviceName->setText(QString::fromUtf8(setup::netmodule_text::kDefaultName));
    m_module->writeModule(m_txtDeviceName->text(), m_txtDeviceIP->text(), m_txtDevicePort->text());
}

void CommSetupDialog::save()
{
    const CommSettings c = values();
    if (!c.check(m_ui))
        return;
    if (!c.save(m_settings)) {
        m_ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
            QString::fromUtf8(setup::comm_text::kNotSaved));
        return;
    }
    if (m_forwarder)
        m_forwarder->readForwardingChoice();
    m_ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
        QString::fromUtf8(setup::comm_text::kRestart));
    accept();
}

} // namespace quorvel::ui

// frmCommSetup under the offscreen platform: the boxes as the slots and the
// forwarding in memory fill them, saving, and the network module configured
// through the dialog against quorvel-sim on loopback UDP.
#include "LogLines.h"
#include "Programs.h"
#include "ScriptedUiServices.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "setup/CommSettings.h"
#include "setup/NetModuleConfig.h"
#include "setup/NetModuleSettings.h"
#include "tickets/TicketForwarder.h"
#include "ui/setup/CommSetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

// Failures show texts, not code units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::CommSetupDialog;

namespace {

// Looks up a widget by type and object name and reports the missing name, which a bare null would
// not tell. It uses EXPECT because the fatal ASSERT macros of gtest cannot be used in a function
// that returns a value.
template <typename W> W* child(QWidget& dialog, const char* name)
{
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString text(QWidget& d, const char* lineEdit)
{
    return child<QLineEdit>(d, lineEdit)->text();
}

void setText(QWidget& d, const char* lineEdit, const QString& value)
{
    child<QLineEdit>(d, lineEdit)->setText(value);
}

// Looks the widget up as QAbstractButton, the common base of push and radio buttons, so one helper
// serves both kinds.
void click(QWidget& d, const char* button)
{
    QTest::mouseClick(child<QAbstractButton>(d, button), Qt::LeftButton);
}

const setup::NetAdapter kLoopback { QStringLiteral("00:00:00:00:00:00"), QStringLiteral("lo"),
    QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), true };

// Each case gets its own empty data directory, so nothing saved by one case reaches another.
// Settings are created in SetUp because they need the path of a directory that is known to exist.
// Messages and notices for the operator end up in ui, where the cases read them.
class CommSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        settings = std::make_unique<Settings>(tmp.path());
    }

    // Builds a forwarder on the case's settings with empty transports and callbacks that do
    // nothing, so no real port or socket is handed to it. The opening case writes its forwarding
    // slots before calling this. The dialog gets a plain pointer, so the result has to be declared
    // before the dialog and outlive it.
    std::unique_ptr<TicketForwarder> startForwarder()
    {
        auto fwd = std::make_unique<TicketForwarder>(
            *settings, panes, [](const QString&) {}, [](const QString&) { return -1; },
            TicketForwarder::Transports {});
        fwd->RetransSetupInit();
        return fwd;
    }

    // quorvel-sim playing a module on a loopback port, and netmodule.ini of
    // the data directory pointing at it (broadcasts to 127.0.0.1 only).
    void startSimulatedModule(SimProcess& sim, int& port)
    {
        // Port 0 lets the system choose free ports, so parallel runs do not collide. The chosen
        // number is known only from the simulator's own output, which the pattern below picks out.
        ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--netmodule"),
            QStringLiteral("127.0.0.1:0") }));
        static const QRegularExpression re(QStringLiteral("netmodule 127\\.0\\.0\\.1:(\\d+)"));
        ASSERT_TRUE(waitFor([&] {
            const auto m = re.match(sim.output());
            // The output may still be incomplete on early tries. The port stays 0 until the line
            // has appeared, and that keeps the wait going.
            port = m.hasMatch() ? m.captured(1).toInt() : 0;
            return port > 0;
        }));
        // The file has to be written before the dialog is built. A local port of 0 again means any
        // free one, which is why the stray-answer case asks the dialog for its port.
        setup::NetModuleSettings where;
        where.broadcastAddress = QStringLiteral("127.0.0.1");
        where.modulePort = quint16(port);
        where.localPort = 0;
        ASSERT_TRUE(where.write(tmp.path()));
    }

    QTemporaryDir tmp;
    std::unique_ptr<Settings> settings;
    StatusPanes panes;
    ScriptedUiServices ui;
};

TEST_F(CommSetupTest, OpeningShowsTheSlotsTheForwardingInMemoryAndTheChoiceLists)
{
    // The stored numbers map to the buttons checked below: link type -1 is the network link,
    // forwarding channel 1 the serial port, content 2 the flexible numbering.
    settings->write(key::LinkType, -1);
    settings->write(key::LinkSerialPort, 3);
    settings->write(key::LinkHost, QStringLiteral("10.0.0.7"));
    settings->write(key::LinkTcpPort, 4001);
    settings->write(key::ForwardChannel, 1);
    settings->write(key::ForwardSerialPort, 5);
    // X is no parity the list knows, while the other three parts are valid. The dialog has to show
    // None for it and still take over 9600, 7 and 2.
    settings->write(key::ForwardSerialSettings, QStringLiteral("9600,X,7,2"));
    settings->write(key::ForwardContent, 2);
    const auto fwd = startForwarder();

    CommSetupDialog d(*settings, ui, fwd.get());
    EXPECT_EQ(d.objectName(), QStringLiteral("frmCommSetup"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("通讯设置"));
    EXPECT_TRUE(child<QRadioButton>(d, "OptNet")->isChecked());
    auto* cboCom = child<QComboBox>(d, "cboCom");
    // The port number is kept as the entry's data. The visible text starts with COM3 but may go on
    // with a device name, so the text is compared only by its beginning.
    EXPECT_EQ(cboCom->currentData().toInt(), 3);
    EXPECT_TRUE(cboCom->currentText().startsWith(QStringLiteral("COM3")));
    EXPECT_EQ(text(d, "txtIPAddr"), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(text(d, "txtNetPort"), QStringLiteral("4001"));
    EXPECT_TRUE(child<QRadioButton>(d, "rbnComRetrans")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(d, "rbnFlexibleCode")->isChecked());
    EXPECT_EQ(child<QRadioButton>(d, "rbnFlexibleCode")->toolTip(),
        QStringLiteral("弹编形式，仅支持部分功能，如等级、闹钟服务等。"));
    EXPECT_EQ(child<QComboBox>(d, "cboRetransCommPort")->currentData().toInt(), 5);
    EXPECT_EQ(child<QComboBox>(d, "cboBaud")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(child<QComboBox>(d, "cboParity")->currentText(), QStringLiteral("None")); // "X"
    EXPECT_EQ(child<QComboBox>(d, "cboDataBit")->currentText(), QStringLiteral("7"));
    EXPECT_EQ(child<QComboBox>(d, "cboStopBit")->currentText(), QStringLiteral("2"));
    // Nothing stored for the peer: the form's defaults.
    EXPECT_EQ(text(d, "txtRetransIP"), QStringLiteral("192.168.100.8"));
    EXPECT_EQ(text(d, "txtRetransPort"), QStringLiteral("8800"));

    QStringList bauds;
    auto* cboBaud = child<QComboBox>(d, "cboBaud");
    for (int i = 0; i < cboBaud->count(); ++i)
        bauds << cboBaud->itemText(i);
    EXPECT_EQ(bauds.join(u' '), QStringLiteral("1200 2400 4800 9600 19200 38400 57600 115200"));
    QStringList parities;
    auto* cboParity = child<QComboBox>(d, "cboParity");
    for (int i = 0; i < cboParity->count(); ++i)
        parities << cboParity->itemText(i);
    EXPECT_EQ(parities.join(u' '), QStringLiteral("Even Mark None Odd Space"));
    // The entries are looked up by number, so each of the ports 1 to 16 has to be present whatever
    // its place in the list.
    for (int n = 1; n <= 16; ++n)
        EXPECT_TRUE(cboCom->itemText(cboCom->findData(n)).startsWith(QStringLiteral("COM%1").arg(n)));
}

#ifndef Q_OS_WIN
TEST_F(CommSetupTest, EachSerialPortNumberShowsTheDeviceItOpens)
{
    // Only COM2 is redirected. The other numbers fall back to the system's devices, which count
    // from 0: COM1 is ttyS0 and COM16 is ttyS15. The file has to exist before the dialog fills its
    // lists.
    QFile ini(tmp.filePath(QStringLiteral("ports.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("COM2=/tmp/exchange-tty\n");
    ini.close();
    CommSetupDialog d(*settings, ui, nullptr);
    // Both port lists, the one for the link and the one for the forwarding, have to show the same
    // devices.
    for (const char* box : { "cboCom", "cboRetransCommPort" }) {
        auto* c = child<QComboBox>(d, box);
        EXPECT_EQ(c->itemText(c->findData(1)), QStringLiteral("COM1  /dev/ttyS0"));
        EXPECT_EQ(c->itemText(c->findData(2)), QStringLiteral("COM2  /tmp/exchange-tty"));
        EXPECT_EQ(c->itemText(c->findData(16)), QStringLiteral("COM16  /dev/ttyS15"));
    }
}
#endif

TEST_F(CommSetupTest, SavingWritesTheSlotsSetsTheForwardingInMemoryAndAsksForARestart)
{
    struct Case {
        const char* link;
        qint32 linkType;
    };
    // The network link is stored as -1 and the serial link as 0. Saving -1 first makes the second
    // round prove that 0 is really written over it.
    for (const Case& k : { Case { "OptNet", -1 }, Case { "OptCom", 0 } }) {
        SCOPED_TRACE(k.link);
        // The recorder lives as long as the case, so the restart message of the previous round has
        // to go before the new one is compared.
        ui.messages.clear();
        const auto fwd = startForwarder();
        CommSetupDialog d(*settings, ui, fwd.get());
        child<QRadioButton>(d, k.link)->setChecked(true);
        child<QRadioButton>(d, "rbnNetRetrans")->setChecked(true);
        child<QRadioButton>(d, "rbnSetup")->setChecked(true);
        auto* cboCom = child<QComboBox>(d, "cboCom");
        cboCom->setCurrentIndex(cboCom->findData(4));
        child<QComboBox>(d, "cboParity")->setCurrentText(QStringLiteral("Odd"));
        setText(d, "txtRetransIP", QStringLiteral("127.0.0.1"));
        setText(d, "txtRetransPort", QStringLiteral("9100"));
        click(d, "cmdOK");
        EXPECT_EQ(ui.texts(), QStringList { QString::fromUtf8(setup::comm_text::kRestart) });
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(settings->read(key::LinkType), k.linkType);
        EXPECT_EQ(settings->read(key::LinkSerialPort), 4);
        // Only the parity was chosen here, and it is stored as its first letter. The rate 2400, 8
        // data bits and 1 stop bit are what the boxes showed without being touched.
        EXPECT_EQ(settings->read(key::ForwardSerialSettings), QStringLiteral("2400,O,8,1"));
        EXPECT_EQ(settings->read(key::ForwardChannel), 2);
        EXPECT_EQ(settings->read(key::ForwardTcpPort), 9100);
        // The running forwarder must carry the new values at once, although the message asks for a
        // restart: channel 2 for the network and content 1 for the setup option.
        EXPECT_EQ(fwd->ForwardChannel(), 2);
        EXPECT_EQ(fwd->ForwardContent(), 1);
        // Puts the forwarding slots back to 0, so the second round starts its forwarder without
        // the first round's choices and has to set them anew.
        settings->write(key::ForwardChannel, 0);
        settings->write(key::ForwardContent, 0);
    }
}

TEST_F(CommSetupTest, AForwardingPortThatIsNoWholeNumberIsRefusedAndNothingSaved)
{
    settings->write(key::ForwardTcpPort, 8800);
    CommSetupDialog d(*settings, ui, nullptr);
    d.show();
    // A second, valid change is made on purpose. The link type staying 0 shows that the bad port
    // stops the whole save and not just its own slot.
    child<QRadioButton>(d, "OptNet")->setChecked(true);
    // 88.5 is a number but not a whole one, and it must not be cut down to 88.
    setText(d, "txtRetransPort", QStringLiteral("88.5"));
    click(d, "cmdOK");
    EXPECT_EQ(ui.texts(), QStringList { QString::fromUtf8(setup::comm_text::kBadForwardPort) });
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(settings->read(key::LinkType), 0);
    EXPECT_EQ(settings->read(key::ForwardTcpPort), 8800);
    click(d, "cmdCancel");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(settings->read(key::LinkType), 0);
}

TEST_F(CommSetupTest, SearchWithoutAnAdapterTellsTheOperator)
{
    CommSetupDialog d(*settings, ui, nullptr);
    // An empty list stands for a computer without a network. The search then ends with the
    // message, and the label for the local address stays blank.
    d.setAdapters({});
    click(d, "btnSearch");
    EXPECT_EQ(ui.texts(), QStringList { QString::fromUtf8(setup::netmodule_text::kNoAdapter) });
    EXPECT_TRUE(child<QLabel>(d, "lblLocalIP")->text().isEmpty());
}

// Search, read, write and read again against the simulator's module, then
// adopt the module as the link address.
TEST_F(CommSetupTest, TheModuleIsSearchedReadWrittenAndReadAgainThroughTheDialog)
{
    SimProcess sim;
    int port = 0;
    // A failed ASSERT inside the helper leaves only the helper. This wrapper makes it end the case
    // too, which would otherwise go on without a simulator.
    ASSERT_NO_FATAL_FAILURE(startSimulatedModule(sim, port));

    CommSetupDialog d(*settings, ui, nullptr);
    d.setAdapters({ kLoopback });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(child<QLabel>(d, "lblLocalIP")->text(), QStringLiteral("本机IP地址：127.0.0.1"));
    auto* list = child<QTreeWidget>(d, "ListView1");

    // Answers arrive over the network some time after the click, so the result is awaited. Waiting
    // for the name as well as for a single row tells a new answer from a row left by an earlier
    // search under another name.
    auto searchFor = [&](const QString& name) {
        click(d, "btnSearch");
        return waitFor(
            [&] { return list->topLevelItemCount() == 1 && list->topLevelItem(0)->text(0) == name; });
    };
    auto readFirstRow = [&] {
        // Emptied first, so that any text appearing in the box afterwards can only come from the
        // answer to this read.
        setText(d, "txtDevicePort", QString());
        QTreeWidgetItem* item = list->topLevelItem(0);
        // The rectangle of a row outside the visible part would put the click outside the
        // viewport.
        list->scrollToItem(item);
        const QRect r = list->visualItemRect(item);
        // The press that a double-click follows selects the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        return waitFor([&] { return !text(d, "txtDevicePort").isEmpty(); });
    };

    ASSERT_TRUE(searchFor(QStringLiteral("PABX Net")));
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("192.168.1.200"));
    EXPECT_EQ(row->text(2), QStringLiteral("84-C2-E4-3A-10-7F"));
    EXPECT_EQ(row->text(3), QStringLiteral("5"));
    ASSERT_TRUE(readFirstRow());
    EXPECT_EQ(text(d, "txtDeviceName"), QStringLiteral("PABX Net"));
    EXPECT_EQ(text(d, "txtDeviceIP"), QStringLiteral("192.168.1.200"));
    EXPECT_EQ(text(d, "txtDevicePort"), QStringLiteral("20108"));

    // A name too long is refused and the module keeps its name.
    setText(d, "txtDeviceName", QStringLiteral("前台交换机网络模块一号"));
    click(d, "btnModify");
    // The refused name has eleven characters and the accepted one below has five. The refusal goes
    // to the messages and the success to the notices, so the two cannot be mistaken for each
    // other.
    EXPECT_EQ(ui.texts(), QStringList { QString::fromUtf8(setup::netmodule_text::kNameTooLong) });

    setText(d, "txtDeviceName", QStringLiteral("前台交换机"));
    setText(d, "txtDeviceIP", QStringLiteral("127.0.0.1"));
    setText(d, "txtDevicePort", QStringLiteral("30000"));
    click(d, "btnModify");
    ASSERT_TRUE(waitFor([&] { return !ui.notices.isEmpty(); }));
    EXPECT_EQ(ui.notices[0].text, QString::fromUtf8(setup::netmodule_text::kWriteDone));
    // The notice shows what the dialog believes; the simulator's output shows what really reached
    // the module. The two may arrive in either order, hence a second wait.
    EXPECT_TRUE(waitFor([&] {
        return sim.output().contains(QStringLiteral("netmodule set name=前台交换机 ip=127.0.0.1 port=30000"));
    }));

    ASSERT_TRUE(searchFor(QStringLiteral("前台交换机")));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(readFirstRow());
    EXPECT_EQ(text(d, "txtDevicePort"), QStringLiteral("30000"));

    // An empty name box is written as "PABX Net".
    setText(d, "txtDeviceName", QString());
    // Without this the notice of the first write would satisfy the wait below at once, before the
    // second write had been answered.
    ui.notices.clear();
    click(d, "btnModify");
    // The default name is put into the box during the click itself, so no waiting is needed here.
    EXPECT_EQ(text(d, "txtDeviceName"), QStringLiteral("PABX Net"));
    ASSERT_TRUE(waitFor([&] { return !ui.notices.isEmpty(); }));
    // A search empties the device boxes; the read fills them again.
    ASSERT_TRUE(searchFor(QStringLiteral("PABX Net")));
    EXPECT_TRUE(text(d, "txtDeviceIP").isEmpty());
    ASSERT_TRUE(readFirstRow());

    // Copies the module's address and port from the device boxes to the link boxes and selects the
    // network link. The read just before is needed, as the search had emptied those boxes.
    click(d, "btnBindDevice");
    EXPECT_TRUE(child<QRadioButton>(d, "OptNet")->isChecked());
    EXPECT_EQ(text(d, "txtIPAddr"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(text(d, "txtNetPort"), QStringLiteral("30000"));
    // Nothing is stored until "确认".
    EXPECT_EQ(settings->read(key::LinkType), 0);
    click(d, "cmdOK");
    EXPECT_EQ(settings->read(key::LinkType), -1);
    EXPECT_EQ(settings->read(key::LinkHost), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings->read(key::LinkTcpPort), 30000);
}

// Answers from a second sender after the read was answered: the dialog says
// nothing ("完成参数修改" only after a write) and its boxes keep what the
// module's read gave.
TEST_F(CommSetupTest, StrayAnswersFromASecondSenderLeaveTheDialogAsItWas)
{
    SimProcess sim;
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(startSimulatedModule(sim, port));

    CommSetupDialog d(*settings, ui, nullptr);
    d.setAdapters({ kLoopback });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* list = child<QTreeWidget>(d, "ListView1");
    click(d, "btnSearch");
    ASSERT_TRUE(waitFor([&] { return list->topLevelItemCount() == 1; }));
    QTreeWidgetItem* item = list->topLevelItem(0);
    const QRect r = list->visualItemRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(waitFor([&] { return text(d, "txtDevicePort") == QStringLiteral("20108"); }));

    // The simulated module's answers, as it would send them.
    auto answer = [](int code) {
        QByteArray a(285, '\0');
        a.replace(0, 15, QByteArray("CH9121_CFG_FLAG"));
        a[16] = char(code);
        a.replace(17, 6, QByteArray::fromHex("84C2E43A107F"));
        a[173] = char(0xD2); // port 1234
        a[174] = char(0x04);
        return a;
    };
    QUdpSocket otherAddress; // the module's port number on another loopback address
    ASSERT_TRUE(otherAddress.bind(QHostAddress(QStringLiteral("127.0.0.2")), quint16(port)));
    QUdpSocket otherPort;
    ASSERT_TRUE(otherPort.bind(QHostAddress::LocalHost, 0));
    LogLines log("quorvel.setup");
    const quint16 dialogPort = d.netModule().localPort();
    // One sender has the right port on a wrong address, the other the right address on a wrong
    // port. Checking only one of the two would let one of them through.
    for (QUdpSocket* sender : { &otherAddress, &otherPort }) {
        sender->writeDatagram(answer(129), QHostAddress::LocalHost, dialogPort);
        sender->writeDatagram(answer(130), QHostAddress::LocalHost, dialogPort);
    }
    otherPort.writeDatagram(QByteArray("noise"), QHostAddress::LocalHost, dialogPort);
    // Silence cannot be waited for, so the log serves as proof of arrival: two senders with two
    // answers each and one piece of noise make five lines. Only then do the checks for empty
    // notices and messages mean anything.
    ASSERT_TRUE(waitFor([&] { return log.lines().size() == 5; }));
    EXPECT_TRUE(ui.notices.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(text(d, "txtDevicePort"), QStringLiteral("20108"));

    // The write the operator asks for is still answered and reported once.
    setText(d, "txtDevicePort", QStringLiteral("30000"));
    click(d, "btnModify");
    ASSERT_TRUE(waitFor([&] { return !ui.notices.isEmpty(); }));
    // Exactly one notice for the real write shows that the ignored answers left nothing behind
    // that would be reported along with it.
    EXPECT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].text, QString::fromUtf8(setup::netmodule_text::kWriteDone));
}

} // namespace

// The device list shows all four columns whole, the dialog fits 1024x768,
// and Tab walks the groups as they stand: the link, the forwarding below
// it, the module on the right, then 确认 and 取消.
TEST_F(CommSetupTest, EveryDeviceColumnShowsAndTabFollowsTheGroupsOnScreen)
{
    CommSetupDialog dialog(*settings, ui, nullptr);
    dialog.show();
    QApplication::processEvents();
    EXPECT_LE(dialog.width(), 1024);
    EXPECT_LE(dialog.height(), 768);

    auto* list = child<QTreeWidget>(dialog, "ListView1");
    // Passing the list as parent adds the row to it. The texts are long examples for their
    // columns, such as an address of fifteen characters, so that narrow columns show up.
    auto* item = new QTreeWidgetItem(list,
        { QStringLiteral("前台模块一号"), QStringLiteral("192.168.100.200"),
            QStringLiteral("00-1A-2B-3C-4D-5E"), QStringLiteral("12") });
    QApplication::processEvents();
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // The row's rectangle spans all columns, so it is cut with the column's own strip to get a
        // single cell. The height of 1000 is just large enough not to limit the result.
        const QRect cell = list->visualItemRect(item).intersected(
            QRect(list->header()->sectionViewportPosition(c), 0, list->columnWidth(c), 1000));
        EXPECT_LE(cell.right(), list->viewport()->width()) << "column cut off at the right";
        // Compares the column with the width of its text in the list's font; a narrower column
        // would have to shorten the text.
        EXPECT_GE(list->columnWidth(c), list->fontMetrics().horizontalAdvance(item->text(c)));
    }

    const std::vector<const char*> order = { "OptCom", "cboCom", "OptNet", "txtIPAddr", "txtNetPort",
        "cboRetransCommPort", "cboBaud", "cboParity", "cboDataBit", "cboStopBit", "txtRetransIP",
        "txtRetransPort", "cboNetAdapter", "btnSearch", "ListView1", "txtDeviceName", "txtDeviceIP",
        "txtDevicePort", "btnBindDevice", "btnModify", "cmdOK", "cmdCancel" };
    // The focus chain as Tab walks it: what takes no Tab focus (labels,
    // frames) and the radio buttons between the named ones are passed over.
    for (size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        QWidget* from = dialog.findChild<QWidget*>(QString::fromLatin1(order[i - 1]));
        QWidget* to = dialog.findChild<QWidget*>(QString::fromLatin1(order[i]));
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        QWidget* w = from->nextInFocusChain();
        // The target is tested first because it may itself be a radio button, as OptNet is after
        // cboCom. The walk stops at the first other widget that takes Tab, so an entry out of
        // place is named in the failure.
        while (w != to && (qobject_cast<QRadioButton*>(w) || !(w->focusPolicy() & Qt::TabFocus)))
            w = w->nextInFocusChain();
        EXPECT_EQ(w, to) << "after " << order[i - 1] << " comes " << qPrintable(w->objectName());
    }
}

// A message caused by the exchange stays on screen while the link goes on:
// the program keeps acknowledging tickets with the box left open.
#include "SessionFixture.h"
#include "ui/WidgetUiServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QMessageBox* openNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST(ExchangeNotice, TicketsAreAcknowledgedWhileTheUpgradeMessageIsOpen)
{
    QTemporaryDir tmp;
    QString data;
    ASSERT_TRUE(makeDataDir(tmp, QStringLiteral("ui-test-pw"), &data));

    // The exchange: a loopback server the program connects to.
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    setNetworkLink(data, exchange.serverPort());

    ui::WidgetUiServices widgets;
    SystemClock clock;
    Session session(data, widgets, clock);
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(waitFor([&] { return exchange.hasPendingConnections(); }, 30000));
    QTcpSocket* program = exchange.nextPendingConnection();
    QByteArray received;
    const auto receivedLine = [&](const QByteArray& line) {
        received += program->readAll();
        return received.contains(QByteArray(line).append('\r'));
    };

    program->write("CC05\r");
    ASSERT_TRUE(waitFor([&] { return openNotice() != nullptr; }, 30000));
    QMessageBox* box = openNotice();
    EXPECT_EQ(box->text(), QStringLiteral("交换机升级完成，请重新进行初始化参数！"));

    // Three tickets, one after the other, each acknowledged while the box
    // stays open.
    for (const QString& serial : { QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3") }) {
        program->write((ticketLine(serial) + QLatin1Char('\r')).toLatin1());
        EXPECT_TRUE(
            waitFor([&] { return receivedLine(QByteArray("CC65").append(serial.toLatin1())); }, 30000))
            << serial.toStdString();
        EXPECT_EQ(openNotice(), box);
    }
    box->close();
}

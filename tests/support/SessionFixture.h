#pragma once
// A real session over a fresh data directory, for the tests that run the
// program's windows: the data directory made by the built quorvel-initdb,
// the link pointed at a loopback port, and a fixture that starts the session
// and shows the main window over it.

#include "Programs.h"
#include "ScriptedUiServices.h"
#include "Session.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "ui/MainWindow.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel::test {

// A port on 127.0.0.1 nobody listens on: the program runs without a link and
// every queued line stays in the queue.
inline constexpr quint16 kDeadPort = 9;

// Makes the data directory "data" inside tmp with the built quorvel-initdb,
// the super user's password given; *data gets its path. A failure carries
// what the program printed.
inline ::testing::AssertionResult makeDataDir(
    const QTemporaryDir& tmp, const QString& superPassword, QString* data)
{
    if (!tmp.isValid())
        return ::testing::AssertionFailure() << "no temporary directory: " << tmp.errorString().toStdString();
    *data = tmp.filePath(QStringLiteral("data"));
    QString out;
    if (runProgram(QStringLiteral("quorvel-initdb"),
            { *data, QStringLiteral("--admin-password"), superPassword }, &out)
        != 0)
        return ::testing::AssertionFailure() << "quorvel-initdb failed: " << out.toStdString();
    return ::testing::AssertionSuccess();
}

// Points the link of the data directory at 127.0.0.1:port over the network.
inline void setNetworkLink(const QString& data, quint16 port)
{
    Settings s(data);
    s.write(key::LinkType, -1);
    s.write(key::LinkHost, QStringLiteral("127.0.0.1"));
    s.write(key::LinkTcpPort, port);
}

// One ticket line of 88 characters with the given two-character serial.
inline QString ticketLine(const QString& serial)
{
    return QStringLiteral("CC65") + serial
        + QStringLiteral("240306140509000000"
                         "8001FFFF00FFFF"
                         "9876543FFFFFFFFFFFFFFFFF"
                         "011E05"
                         "0132"
                         "0000"
                         "001E"
                         "00000000");
}

// A session started over a fresh data directory whose link goes to the dead
// port, with the main window shown over it; messages go to the scripted ui.
class SessionWindowTest : public ::testing::Test {
protected:
    explicit SessionWindowTest(const QString& superPassword)
        : superPassword(superPassword)
    { }

    void SetUp() override
    {
        ASSERT_TRUE(makeDataDir(tmp, superPassword, &data));
        setNetworkLink(data, kDeadPort);
        session = std::make_unique<Session>(data, ui, clock);
        ASSERT_TRUE(session->start());
        window = std::make_unique<ui::MainWindow>(*session, ui);
        window->show();
    }

    const QString superPassword;
    QTemporaryDir tmp;
    QString data;
    ScriptedUiServices ui;
    SystemClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<ui::MainWindow> window;
};

} // namespace quorvel::test

#pragma once

// A whole session against the built quorvel-sim over loopback TCP: a data
// directory made by quorvel-initdb, the simulator on a free port with its
// line trace in a file, the session started and connected, and what the
// program wrote (with when) and what the simulator holds and received, for
// the parameter tables' tests against the exchange.
#include "ParamTestSupport.h"
#include "Programs.h"
#include "Session.h"
#include "app/Clock.h"
#include "link/LinkTransport.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace quorvel::test {

class SessionAgainstTheSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QString data = tmp.filePath(QStringLiteral("data"));
        QString out;
        ASSERT_EQ(runProgram(QStringLiteral("quorvel-initdb"),
                      { data, QStringLiteral("--admin-password"), QStringLiteral("pw") }, &out),
            0)
            << out.toStdString();
        ASSERT_TRUE(sim.start(
            { QStringLiteral("--tcp"), QStringLiteral("0") }, tmp.filePath(QStringLiteral("sim.log"))));
        Settings s(data);
        s.write(key::LinkType, 1);
        s.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        s.write(key::LinkTcpPort, sim.port());
        session = std::make_unique<Session>(data, ui, clock);
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(
            waitFor([&] { return session->link().transport() && session->link().transport()->isConnected(); },
                30000));
        session->link().setSentLineHook([this](const QString& l) {
            sent << l;
            sentAt.push_back(clock.monotonicMs());
        });
        editor = session->paramEditor();
        ASSERT_NE(editor, nullptr);
    }

    QSqlDatabase db() { return session->databases().switchDb(); }
    QString value(const char* table, int index, const char* column)
    {
        return db::readValue(
            db(), QString::fromUtf8(table), QStringLiteral("CsIndex"), index, QString::fromUtf8(column))
            .value_or(QVariant())
            .toString();
    }
    FlexGrid& grid() { return editor->grid(); }
    bool cellBecomes(int row, int col, const QString& text)
    {
        return waitFor([&] { return grid().text(row, col) == text; }, 30000);
    }
    bool jobDone()
    {
        return waitFor([&] { return !session->link().jobs().busy(); }, 180000);
    }

    // The exchange's copy of a table: key -> value as it travels.
    std::map<QString, QString> simTable(const QString& type)
    {
        const qsizetype from = sim.output().size();
        sim.command(QStringLiteral("dump ") + type);
        const QString end = QStringLiteral("dump ") + type + QStringLiteral(" end ");
        EXPECT_TRUE(waitFor([&] { return sim.output().indexOf(end, from) >= 0; }, 30000));
        std::map<QString, QString> rows;
        for (const QString& line : sim.output().mid(from).split(QLatin1Char('\n'))) {
            // A row whose value is empty (a prefix list's entry) has none.
            const QStringList f = line.trimmed().split(QLatin1Char(' '));
            if (f.size() >= 3 && f[0] == QLatin1String("dump") && f[1] == type
                && f[2] != QLatin1String("end"))
                rows[f[2]] = f.value(3);
        }
        return rows;
    }
    // The lines the exchange received, in order, from its trace.
    QStringList simReceived(const QString& prefix)
    {
        QStringList out;
        for (const QString& l :
            readTextFile(tmp.filePath(QStringLiteral("sim.log"))).split(QLatin1Char('\n'))) {
            const qsizetype at = l.indexOf(QLatin1String(" < "));
            if (at >= 0 && l.mid(at + 3).startsWith(prefix))
                out << l.mid(at + 3).trimmed();
        }
        return out;
    }

    QTemporaryDir tmp;
    SimProcess sim;
    ScriptedUiServices ui;
    SystemClock clock;
    std::unique_ptr<Session> session;
    ParamEditor* editor = nullptr;
    // Every line the program wrote to the link, and when (monotonic ms).
    QStringList sent;
    std::vector<qint64> sentAt;
};

} // namespace quorvel::test

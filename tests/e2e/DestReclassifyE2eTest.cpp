// A ticket prefix added in table 9 while the program runs against
// quorvel-sim: the next ticket to that prefix is stored with the new place
// name and ticket type, although the table and the ticket intake share one
// connection to Switch.db (no other writer tells the intake).
#include "E2eSupport.h"
#include "ScriptedUiServices.h"
#include "Session.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "db/DataBaseRelated.h"
#include "link/LinkTransport.h"
#include "link/SwitchLink.h"
#include "params/DestTable.h"
#include "params/ParamEditor.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace quorvel;
using namespace quorvel::test;

using DestReclassifyE2e = E2eTest;

namespace {

const QString kStart = QStringLiteral(" start=2024-03-06T14:05:09");

// Dest and TShCls of the ticket with that caller, "" while it is not stored.
QString storedAs(Session& session, const QString& caller)
{
    QSqlQuery q(session.databases().billDb());
    if (!q.prepare(QStringLiteral("SELECT Dest, TShCls FROM Bill WHERE Caller = ?")))
        return QString();
    q.addBindValue(caller);
    return q.exec() && q.next() ? q.value(0).toString() + "/" + q.value(1).toString() : QString();
}

} // namespace

TEST_F(DestReclassifyE2e, ATicketAfterAPrefixIsAddedIsStoredWithTheNewDestination)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0") }, simLog));
    {
        Settings s(data);
        s.write(key::LinkType, 1);
        s.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        s.write(key::LinkTcpPort, sim.port());
    }
    ScriptedUiServices ui;
    SystemClock clock;
    Session session(data, ui, clock);
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(waitFor(
        [&] { return session.link().transport() && session.link().transport()->isConnected(); }, 30000));

    // Before: a number under "0" is a domestic trunk call.
    sim.command(
        QStringLiteral("ticket caller=8001 called=057187654321 dur=60 charge=0.30 rate=0.30") + kStart);
    ASSERT_TRUE(waitFor([&] { return !storedAs(session, QStringLiteral("8001")).isEmpty(); }, 90000))
        << readTextFile(simLog).right(2000).toStdString();
    EXPECT_EQ(storedAs(session, QStringLiteral("8001")), QStringLiteral("国内长途/1"));

    // The operator adds 0571 in table 9: 新增字头, the name, the type from the
    // list, then the prefix, which stores the row.
    const QString queuedBefore = session.link().sendQueueContents();
    ParamEditor* editor = session.paramEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->showTable(DestTable::kNumber));
    editor->toolbarClick(3);
    FlexGrid& grid = editor->grid();
    const int row = grid.rows() - 1;
    ASSERT_TRUE(grid.setCurrent(row, DestTable::kNameCol));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
    editor->commitEdit(QStringLiteral("杭州"));
    ASSERT_TRUE(grid.setCurrent(row, DestTable::kTypeCol));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::ChoiceList);
    editor->chooseEntry(QStringLiteral("港澳台"));
    ASSERT_TRUE(grid.setCurrent(row, DestTable::kPrefixCol));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
    editor->commitEdit(QStringLiteral("0571"));
    ASSERT_TRUE(ui.texts().isEmpty()) << ui.texts().join(' ').toStdString();
    // Dest lives only here: nothing was queued for the exchange.
    EXPECT_EQ(session.link().sendQueueContents(), queuedBefore);

    sim.command(
        QStringLiteral("ticket caller=8002 called=057187654321 dur=60 charge=0.30 rate=0.30") + kStart);
    ASSERT_TRUE(waitFor([&] { return !storedAs(session, QStringLiteral("8002")).isEmpty(); }, 90000))
        << readTextFile(simLog).right(2000).toStdString();
    EXPECT_EQ(storedAs(session, QStringLiteral("8002")), QStringLiteral("杭州/8"));

    // Its type changed again: the ticket after that follows.
    ASSERT_TRUE(grid.setCurrent(row, DestTable::kTypeCol));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::ChoiceList);
    editor->chooseEntry(QStringLiteral("异地手机"));
    sim.command(
        QStringLiteral("ticket caller=8003 called=057187654321 dur=60 charge=0.30 rate=0.30") + kStart);
    ASSERT_TRUE(waitFor([&] { return !storedAs(session, QStringLiteral("8003")).isEmpty(); }, 90000));
    EXPECT_EQ(storedAs(session, QStringLiteral("8003")), QStringLiteral("杭州/2"));
}

/*
 * Sets up trunks, accounts and night service in one editor, and offers a host that stands between
 * a dialog model and that editor. PortTablesRig builds the context and registry while its members
 * are being initialized, then gives the editor the same context and shows the requested table.
 * Tests that build a dialog model by hand pass it the host, where they can cut the link and count
 * started jobs; everything else is forwarded to the real editor. Accessors read and write records
 * by zero-based index, while grid rows start one later.
 */
#pragma once

// The trunk and account tables (4 and 3) over the parameter editor: a
// Switch.db holding 32 trunks, 256 accounts and 256 extensions numbered
// 8000 + port, as initdb writes them; 8 trunks, 16 accounts and 64 ports in
// service. Whatever a table or dialog sends stays in the send queue.
#include "ParamTestSupport.h"
#include "app/PortCounts.h"
#include "db/SqlValues.h"
#include "monitor/ExtCodes.h"
#include "params/AccTable.h"
#include "params/NightServiceTable.h"
#include "params/TrkTable.h"

#include <gtest/gtest.h>
#include <optional>

namespace quorvel::test {

// Port p answers to 8000 + p.
class NumberedCodes final : public ExtCodes {
public:
    // A port outside 0 to kPorts - 1 has no code and gives an empty string.
    QString codeOf(int port) const override
    {
        return (port >= 0 && port < kPorts) ? QString::number(8000 + port) : QString();
    }
};

// Every table is filled beyond the numbers in service, so tests can check what happens to records
// that exist but are not shown.
inline QSqlDatabase portTablesDatabase()
{
    QSqlDatabase db = periodDatabase();
    for (int p = 0; p < 256; ++p)
        db::insertRow(
            db, QStringLiteral("InsideExt"), { { "CsIndex", p }, { "CsCode", QString::number(8000 + p) } });
    // CsIndex counts from 0 but the name counts from 1: the trunk with index 0 is called 中继1.
    for (int t = 0; t < 32; ++t)
        db::insertRow(db, QStringLiteral("TrkPara"),
            { { "CsIndex", t }, { "CsTrkGroup", "0" }, { "CsOnOff", "01" },
                { "CsTrkInfo", QStringLiteral("中继%1").arg(t + 1) }, { "CsOutNumber", "" },
                { "CsTrkOutType", "FF" }, { "CsTrkType", "00" }, { "CsTrkFee", "00" }, { "CsSendType", "01" },
                { "CsFeeSwitch", "01" }, { "CsTrkGroupCall", QString(32, QLatin1Char('F')) },
                { "CsTrkBusyCall", "01" }, { "CsTrkConnectBusyCall", "00" }, { "CsTrkDayConnect", "01" },
                { "CsTrkNightConnect", "01" }, { "CsTrkInside1", "0" }, { "CsTrkInside2", "0" },
                { "CsTrkShowCall", "01" }, { "CsShowType", "00" }, { "CsCallKeep", "00" },
                { "CsTrkInCall", "01" }, { "CsAddIP", "" }, { "CsAddType", "00" }, { "CsEqptCall", "00" },
                { "CsTrkAutoWay", "0" }, { "CsTrkOutLinkNumber", "" }, { "CsLxCheck", "00" },
                { "CsLxGroupShowId", "00" }, { "CsTrkInNoDialToSwitchBoard", "00" },
                { "CsTrkInRingTime", "10" }, { "CsSendOutNo", "00" } });
    for (int a = 0; a < 256; ++a)
        db::insertRow(db, QStringLiteral("Account"),
            { { "CsIndex", a }, { "CsOnOff", "00" }, { "CsInfo", "" }, { "CsLevelA", "1" },
                { "CsRoam", "FFFF" }, { "CsKeep", "10" }, { "CsPass", "FFFF" }, { "CsForeMode", "FF" },
                { "CsIniFore", db::moneyValue(Money {}) }, { "CsFore", db::moneyValue(Money {}) } });
    return db;
}

// The editor as a table's routines see it, with a link that can be said up:
// the dialogs refuse their commands while it is down.
class LinkUpHost final : public ParamTableHost {
public:
    // Keeps a reference to the editor and owns nothing, so the editor must outlive the host.
    explicit LinkUpHost(ParamEditor& e)
        : editor(e)
    { }
    FlexGrid& grid() override { return editor.grid(); }
    QSqlDatabase switchDb() const override { return editor.switchDb(); }
    UiServices& ui() override { return editor.ui(); }
    const ParamTableContext& context() const override { return editor.context(); }
    void send(const QString& line) override { editor.send(line); }
    void sendEdit(int record, int col, const QString& line) override { editor.sendEdit(record, col, line); }
    std::optional<QString> startJob(LinkJob job) override
    {
        // Counted before forwarding, so the number covers each request made through this host,
        // whatever the editor answers.
        ++jobsStarted;
        return editor.startJob(std::move(job));
    }
    void markPending(int row, int col, const ParamMark& mark) override { editor.markPending(row, col, mark); }
    void clearMark(int row, int col) override { editor.clearMark(row, col); }
    bool isPending(int row, int col) const override { return editor.isPending(row, col); }
    void redisplayKeepingCursor() override { editor.redisplayKeepingCursor(); }
    void countsChanged() override { editor.countsChanged(); }
    bool openDialog(std::shared_ptr<DialogModel> model) override
    {
        return editor.openDialog(std::move(model));
    }
    // The answer comes from the flag, since the link beneath is not started. Setting up to false
    // lets a test see a dialog refuse its command.
    bool linkUp() const override { return up; }
    void toolbarChanged() override { editor.toolbarChanged(); }
    void setRowKeys(std::vector<QVariantList> keys) override { editor.setRowKeys(std::move(keys)); }

    ParamEditor& editor;
    bool up = true;
    int jobsStarted = 0;
};

struct PortTablesRig {
    // Passing 0 registers the tables but shows none.
    explicit PortTablesRig(int shown = TrkTable::kNumber)
        : rig(registry(), portTablesDatabase())
        , host(rig.editor)
    {
        rig.editor.setContext(context());
        if (shown) {
            // A fatal ASSERT returns from the function with a value, which a constructor does not
            // allow, so this is an EXPECT.
            EXPECT_TRUE(rig.editor.showTable(shown));
        }
    }

    // Runs twice during construction, first for the registry and then for the editor. Both
    // contexts point to the same counts and codes, and the second run writes the same numbers
    // again.
    ParamTableContext context()
    {
        counts.ExtPortCount = 64;
        counts.AccountCount = 16;
        counts.TrunkCount = 8;
        counts.ExtCodeLength = 4;
        ParamTableContext c;
        c.counts = &counts;
        c.extCodes = &codes;
        c.settings = nullptr;
        return c;
    }
    ParamTableRegistry registry()
    {
        ParamTableRegistry r;
        const ParamTableContext c = context();
        r.add(std::make_unique<TrkTable>(c));
        r.add(std::make_unique<AccTable>(c));
        r.add(std::make_unique<NightServiceTable>());
        return r;
    }

    // The cast is unchecked and relies on registry having stored a TrkTable under this number.
    TrkTable& trunks() { return static_cast<TrkTable&>(*rig.editor.table(TrkTable::kNumber)); }
    AccTable& accounts() { return static_cast<AccTable&>(*rig.editor.table(AccTable::kNumber)); }
    QString trunk(int index, const char* column) const
    {
        return rig.value(QStringLiteral("TrkPara"), index, QString::fromLatin1(column));
    }
    QString account(int index, const char* column) const
    {
        return rig.value(QStringLiteral("Account"), index, QString::fromLatin1(column));
    }
    // Goes through toMoney instead of text, so amounts can be compared exactly with other Money
    // values.
    Money money(int index, const char* column) const
    {
        return db::toMoney(db::readValue(
            rig.db, QStringLiteral("Account"), QStringLiteral("CsIndex"), index, QString::fromLatin1(column))
                               .value_or(QVariant()));
    }
    // Writes the record alone; the grid keeps its old text until the editor is refreshed.
    void setMoney(int index, const char* column, Money m)
    {
        db::updateRow(rig.db, QStringLiteral("Account"), QStringLiteral("CsIndex"), index,
            { { QString::fromLatin1(column), db::moneyValue(m) } });
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& m : rig.ui.messages)
            out << m.text;
        return out;
    }
    FlexGrid& grid() { return rig.grid(); }

    // Counts and codes first: the tables keep pointers to them.
    PortCounts counts;
    NumberedCodes codes;
    ParamRig rig;
    // Declared after rig because it is bound to rig.editor.
    LinkUpHost host;
};

} // namespace quorvel::test

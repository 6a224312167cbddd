/*
 * Puts the extension table on screen inside a parameter editor and lets a test act on it by port
 * number. ExtRig fills the database and the code table first, hands both to the table through the
 * context, then shows the table, so the first display already has its data. A test drives it from
 * two sides: click and type act as the user at a cell, feed acts as the exchange sending a line.
 * Results are read back from the database, the send queue, the messages or the last dialog.
 */
#pragma once

// Table 2 over the parameter editor: an in-memory Switch.db with 32
// extension rows as a fresh exchange has them (port p answers to 8000 + p),
// 16 ports in service, and ExtCodeByPort filled from the rows and kept by
// the table.
#include "ParamTestSupport.h"
#include "app/DialogServices.h"
#include "app/PortCounts.h"
#include "db/SqlValues.h"
#include "monitor/ExtCodeTable.h"
#include "params/ExtTable.h"

namespace quorvel::test {

// CsIndex is the key that later reads and updates look the row up by, so each port may be inserted
// once per database. Port 5, for example, gets CsIndex 5 and CsCode 8005.
inline void insertExtensionRow(QSqlDatabase db, int port)
{
    db::insertRow(db, QStringLiteral("InsideExt"),
        { { "CsIndex", port }, { "CsCode", QString::number(8000 + port) }, { "CsInfo", QString() },
            { "CsCallRob", "0" }, { "CsABGradeIn", "0" }, { "CsGradeA", "1" }, { "CsGradeB", "1" },
            { "CsType", "0" }, { "CsDept", "0" }, { "CsShowCall", "1" }, { "CsGradeLand", "0" },
            { "CsGradeCommOnly", "0" }, { "CsGradeDDD", "0" }, { "CsGradeSever", "1" },
            { "CsCallInTrans", "1" }, { "CsCallOut", "0" }, { "CsCallLimit", "0000000000000000" },
            { "CsCalln", "1" }, { "CsPassGrade", "1" }, { "CsPass", "FFFF" }, { "CsWakeTime", "FFFF" },
            { "CsWakeType", "00" }, { "CsTransBack", "0" }, { "CsLine", "0" }, { "CsLineInfo", "0" },
            { "CsHotType", "FFFF" }, { "CsBusyCall", "0" }, { "CsLeaveCall", "0" }, { "CsLongCall", "0" },
            { "CsGetTrans", "0" }, { "CsInCallHint", "0" }, { "CsNoFaze", "03" }, { "CsZoomOut", "0" },
            { "CsStrongInto", "0" }, { "CsLookInCall", "0" }, { "CsTrkGroup", "0" }, { "CsUniChief", "0" },
            { "CsBillReport", "0" }, { "CsAgentAll", "0" }, { "CsRent", "0" }, { "CsShowIdFee", "0" },
            { "CsCreType", "FF" }, { "CsIniFore", db::moneyValue({}) }, { "CsFore", db::moneyValue({}) },
            { "CsFee", "1" }, { "CsListen", "0" }, { "CsListenIn", "0" }, { "CsCallProtect", "0" },
            { "CsHighWayExt", "0" }, { "CsFlashTime", "20" }, { "CsTransNumber1", QString() },
            { "CsTransNumber2", QString() }, { "CsSingleNumber", QString() }, { "CsHotTime", "0" },
            { "CsNightGrade", 1 } });
}

// The rows go on top of the schema and periods that periodDatabase creates. Passing fewer rows
// leaves the higher ports without a record.
inline QSqlDatabase extensionDatabase(int rows = 32)
{
    QSqlDatabase db = periodDatabase();
    for (int port = 0; port < rows; ++port)
        insertExtensionRow(db, port);
    return db;
}

// By default there are more rows (32) than ports in service (16), so a test can tell a stored
// extension from a usable one.
struct ExtRig {
    explicit ExtRig(int inService = 16, int rows = 32)
        : db(extensionDatabase(rows))
    {
        counts.ExtPortCount = inService;
        counts.ExtCodeLength = 4;
        // Reads the codes out of the rows inserted above, so it has to follow the filling of db.
        LoadExtCodeTable(db, codes);
        context.counts = &counts;
        context.extCodes = &codes;
        // A code changed by the table lands in the same codes object that context.extCodes points
        // to, which keeps later lookups in step.
        context.setExtCode = [this](int port, const QString& code) { codes.setCode(port, code); };
        ParamTableRegistry r;
        auto t = std::make_unique<ExtTable>(context);
        // The plain pointer is taken before the registry receives ownership, because t is empty
        // after the move.
        table = t.get();
        r.add(std::move(t));
        rig = std::make_unique<ParamRig>(std::move(r), db);
        rig->editor.setContext(context);
        for (const char* form : { "AskWakeTime", "frmTalkLimit", "frmLimitTime", "frmHotTypeSetup",
                 "frmDepositRemain", "frmBatchNumber" })
            dialogs.registerForm(QString::fromLatin1(form), [this](std::shared_ptr<DialogModel> m) {
                lastDialog = m;
                // The connection captures the raw pointer. A shared pointer held by the dialog's
                // own signal would keep the dialog alive for good. Comparing it with lastDialog
                // makes a late close from an earlier dialog leave the flag of the current one
                // alone.
                QObject::connect(m.get(), &DialogModel::closeRequested, [this, raw = m.get()] {
                    if (lastDialog.get() == raw)
                        closed = true;
                });
                closed = false;
            });
        rig->editor.setDialogs(&dialogs);
        rig->editor.showTable(ExtTable::kNumber);
    }

    void feed(const QString& line) { rig->link.ComDataHandling(line); }
    QString value(int port, const QString& column) const { return rig->value("InsideExt", port, column); }
    qint64 money(int port, const QString& column) const { return value(port, column).toLongLong(); }
    FlexGrid& grid() { return rig->grid(); }
    QStringList queued() const { return rig->queued(); }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& m : rig->ui.messages)
            out << m.text;
        return out;
    }
    // A double-click on the cell of a port.
    CellOutcome click(int port, int col)
    {
        // Grid row 0 is the header, so port 0 sits in row 1.
        grid().setCurrent(port + 1, col);
        return rig->editor.doubleClick();
    }
    void type(int port, int col, const QString& text)
    {
        grid().setCurrent(port + 1, col);
        rig->editor.commitEdit(text);
    }
    void setStored(int port, const QString& column, const QVariant& v)
    {
        // Changes the record behind the editor's back, hence the refresh that brings the grid up
        // to date.
        db::updateRow(db, "InsideExt", "CsIndex", port, { { column, v } });
        rig->editor.refresh();
    }

    // The model of the dialog opened last (nullptr when it is another kind).
    template <class Model> std::shared_ptr<Model> opened() const
    {
        return std::dynamic_pointer_cast<Model>(lastDialog);
    }

    // Members are destroyed in reverse order, so rig, declared last, goes before the counts, codes
    // and dialogs its editor was given pointers to.
    QSqlDatabase db;
    DialogServices dialogs;
    std::shared_ptr<DialogModel> lastDialog;
    bool closed = false;
    PortCounts counts;
    ExtCodeTable codes;
    ParamTableContext context;
    ExtTable* table = nullptr;
    std::unique_ptr<ParamRig> rig;
};

} // namespace quorvel::test

/*
 * Wires a parameter editor to a scripted user interface, a manual clock and a link, all over a
 * private database. Lines handed to the link reach the editor through the handlers registered in
 * the constructor, and lines the editor sends are read back with queued. The other rigs build on
 * this one and pass in their own tables and database.
 */
#pragma once

// A parameter editor over an in-memory Switch.db holding the twelve periods
// of a fresh exchange, and a link that is never started: whatever a table
// sends stays in the send queue, where the test reads it.
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "link/SwitchLink.h"
#include "params/ParamEditor.h"
#include "params/ParamTableState.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel::test {

// The random connection name matters: addDatabase with a name already in use replaces that
// connection, and an in-memory SQLite database lives and dies with its connection. Two rigs in one
// test therefore share no rows.
inline QSqlDatabase periodDatabase()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
        QStringLiteral("params-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    db::createSchema(db, db::DbFile::Switch);
    for (int i = 0; i < 12; ++i) {
        db::insertRow(db, QStringLiteral("AutoTimes"),
            { { "CsIndex", i }, { "TimeBegin", "FFFF" }, { "TimeEnd", "FFFF" }, { "CsInfo", QString() } });
        db::insertRow(db, QStringLiteral("PabxTimes"),
            { { "CsIndex", i }, { "DayTime", 0 }, { "TimeBegin", "00:00" }, { "TimeEnd", "00:00" },
                { "InnerPercent1", 100 }, { "NationPercent1", 100 }, { "LanPercent1", 100 },
                { "CityPercent1", 100 }, { "MobilPercent1", 100 }, { "InnerPercent2", 100 },
                { "NationPercent2", 100 }, { "LanPercent2", 100 }, { "CityPercent2", 100 },
                { "MobilPercent2", 100 }, { "CsInfo", QStringLiteral("说明%1").arg(i) } });
    }
    return db;
}

struct ParamRig {
    // A default-constructed QSqlDatabase is invalid, which selects the plain period database.
    explicit ParamRig(ParamTableRegistry tables = ParamTableRegistry::standard(), QSqlDatabase database = {})
        : db(database.isValid() ? database : periodDatabase())
        , settings(dir.path())
        , link(settings, clock, timing, ui, panes, dir.path())
        , editor(std::move(tables), state, db, ui, link, clock)
    {
        editor.registerHandlers(link);
    }

    // The lines queued so far, oldest first, and nothing more.
    QStringList queued() const
    {
        // Queued lines end in a carriage return, so the empty piece after the last one is dropped.
        QStringList out = link.sendQueueContents().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        return out;
    }
    QString value(const QString& table, int index, const QString& column) const
    {
        // A missing record and a null column both come back as an empty string.
        return db::readValue(db, table, QStringLiteral("CsIndex"), index, column)
            .value_or(QVariant())
            .toString();
    }
    FlexGrid& grid() { return editor.grid(); }

    // Initialization follows this order, not that of the constructor's list: the directory
    // precedes the settings and link that use its path, and the editor comes last because it takes
    // state, ui, link and clock.
    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    Timing timing;
    ScriptedUiServices ui;
    StatusPanes panes;
    Settings settings;
    SwitchLink link;
    ParamTableState state;
    ParamEditor editor;
};

} // namespace quorvel::test

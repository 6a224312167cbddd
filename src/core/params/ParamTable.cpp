/*
 * Holds the default behaviour of a parameter table, driven by its column descriptions. display()
 * fills the host's grid from the database and hands over the row keys by which reports later find
 * their rows. cellAction() decides what a double-click does: open an editor or list, or send the
 * next value at once. commit() checks what was entered and sends it. Neither writes the cell's new
 * value itself; both pass the command to the host's sendEdit.
 */
#include "params/ParamTable.h"

#include "app/InputChecks.h"
#include "app/Log.h"
#include "db/SqlAccess.h"
#include "grid/FlexGrid.h"
#include "grid/GridStriping.h"

#include <QSqlQuery>
#include <algorithm>

namespace quorvel {

const ParamColumn* ParamTable::column(int col) const
{
    const auto& cols = columns();
    return (col >= 0 && col < int(cols.size())) ? &cols[size_t(col)] : nullptr;
}

void ParamTable::display(ParamTableHost& host)
{
    FlexGrid& grid = host.grid();
    const auto& cols = columns();
    FlexGrid::RedrawSuspender hold(grid);

    // A fresh shape: no cell, colour or width of the table shown before.
    grid.setRows(0);
    grid.setCols(int(cols.size()));
    // Row 0 becomes the caption row, and each record is appended below it, so record n stands in
    // grid row n + 1.
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(fixedCols());
    grid.setFixedRowHeight(headerHeight());
    grid.setAllColAlignment(FlexAlign::Centre);
    grid.setAllFixedAlignment(FlexAlign::Centre);
    for (int c = 0; c < int(cols.size()); ++c) {
        grid.setColWidth(c, cols[size_t(c)].width);
        grid.setColAlignment(c, cols[size_t(c)].align);
        grid.setText(0, c, cols[size_t(c)].caption);
    }

    const QString table = dbTable();
    const QString key = keyColumn();
    const QStringList keys = keyColumns();
    const ParamRowSelection rows = rowSelection();
    std::vector<QVariantList> rowKeys;
    // Table and key names go into the SQL text and cannot be bound, so one bad name leaves the
    // grid with captions only.
    const bool plainNames = db::isPlainIdentifier(table) && db::isPlainIdentifier(key)
        && std::all_of(keys.begin(), keys.end(), [](const QString& k) { return db::isPlainIdentifier(k); });
    if (plainNames) {
        QSqlQuery q(host.switchDb());
        // The three-argument arg() fills all places in one pass, so a percent sign in the where
        // clause is not taken for a place marker. For table T with key K and no condition this
        // gives "SELECT * FROM T ORDER BY K".
        const QString sql
            = QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
                  .arg(table, rows.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + rows.where,
                      rows.rowidOrder ? QStringLiteral("rowid") : key);
        if (db::execBound(q, sql, rows.values)) {
            int record = 0;
            while (q.next()) {
                const QSqlRecord row = q.record();
                QStringList texts;
                // A column's show function takes precedence over its database column; a column
                // with neither stays empty.
                for (const ParamColumn& col : cols)
                    texts << (col.show
                            ? col.show(row, record)
                            : (col.dbColumn.isEmpty() ? QString() : row.value(col.dbColumn).toString()));
                grid.insertRow(grid.rows(), texts);
                QVariantList k;
                for (const QString& c : keys)
                    k << row.value(c);
                rowKeys.push_back(std::move(k));
                ++record;
            }
        }
    } else {
        qCWarning(lcParams) << "parameter table" << number() << "names no plain table:" << table << key;
    }
    // Handed over even when no row was read, so the keys of the table shown before cannot match a
    // later report. The order must be that of the grid rows.
    host.setRowKeys(std::move(rowKeys));

    if (striped())
        StripeGridRows(grid);
    // Column colours come after the striping so that they win over it; the caption row is left
    // out.
    for (int c = 0; c < int(cols.size()); ++c) {
        if (!cols[size_t(c)].back.isSet())
            continue;
        for (int r = 1; r < grid.rows(); ++r)
            grid.setBackColor(r, c, cols[size_t(c)].back);
    }
    if (grid.rows() > 1)
        grid.setCurrent(1, std::min(firstEditCol(), grid.cols() - 1));
}

CellOutcome ParamTable::cellAction(ParamTableHost& host, int record, int col, const QString& text)
{
    const ParamColumn* c = cellColumn(record, col);
    if (!c)
        return CellOutcome::Done;
    switch (c->kind) {
    case ParamCellKind::Fixed:
        return CellOutcome::Done;
    case ParamCellKind::Text:
    case ParamCellKind::Time:
    case ParamCellKind::NumberRange:
        return CellOutcome::EditBox;
    case ParamCellKind::Choice:
        return CellOutcome::ChoiceList;
    case ParamCellKind::Toggle:
    case ParamCellKind::Cycle: {
        QString value;
        if (c->kind == ParamCellKind::Toggle) {
            // Any text other than toggleOn, an empty one included, counts as off and sends "1".
            value = (text == c->toggleOn) ? QStringLiteral("0") : QStringLiteral("1");
        } else {
            // At least 1, so that an empty value list does not lead to a division by zero below.
            const qsizetype n = std::max<qsizetype>(c->values.size(), 1);
            const qsizetype at = c->values.indexOf(text);
            if (at < 0 && c->unknownEntry) {
                if (*c->unknownEntry == ParamColumn::kSendNothing)
                    return CellOutcome::Done;
                value = QString::number(*c->unknownEntry);
            } else {
                // What is sent is the position of the next value, not its text. With three values,
                // the last one (position 2) gives (2 + 1) % 3 = 0. An unknown text without
                // unknownEntry is treated like position 0 and sends "1".
                value = QString::number((std::max<qsizetype>(at, 0) + 1) % n);
            }
        }
        const QString line = c->command ? c->command(record, value) : QString();
        // A column without a command, or one that returns an empty line, sends nothing and the
        // cell keeps its text unmarked.
        if (!line.isEmpty())
            host.sendEdit(record, col, line);
        return CellOutcome::Done;
    }
    }
    return CellOutcome::Done;
}

void ParamTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    const ParamColumn* c = cellColumn(record, col);
    if (!c || !c->command || c->kind == ParamCellKind::Fixed)
        return;
    // The range check comes first, then the column's own check, and the command is built only from
    // input that passed both. Either check may stop the commit, and then the cell is left as it
    // was.
    if (c->kind == ParamCellKind::NumberRange && !CheckRange(host.ui(), input, c->min, c->max))
        return;
    if (c->check && !c->check(host.ui(), input))
        return;
    const QString line = c->command(record, input);
    if (!line.isEmpty())
        host.sendEdit(record, col, line);
}

ParamTip ParamTable::toolTip(int col) const
{
    const ParamColumn* c = column(col);
    return c ? ParamTip { c->tipTitle, c->tipText } : ParamTip {};
}

} // namespace quorvel

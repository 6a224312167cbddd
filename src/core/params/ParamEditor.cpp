/*
 * Routes the operator's clicks and commits to the table shown and brings the exchange's reports
 * back into the database and the grid. A table's routine answers an edit with sendEdit, which
 * marks the cell in m_pending; applyReport, clearMark, expirePending or refresh takes the mark
 * away again. Records count from 0 while grid rows count from 1, since row 0 holds the captions,
 * so the code shifts by one wherever it passes between them. Reports reach applyReport through the
 * handlers that registerHandlers sets up, and clicks, commits and toolbar calls do nothing while
 * CurrentParaTable names no table.
 */
#include "params/ParamEditor.h"

#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/DialogServices.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "link/SwitchLink.h"
#include "params/ParamTableState.h"

#include <QSqlQuery>

namespace quorvel {

namespace {

// "a = ? AND b = ?" over plain column names, or nothing when a name is not
// one (logged by the caller).
std::optional<QString> whereOf(const QStringList& columns)
{
    // Column names are joined into the SQL text because a placeholder can stand only for a value,
    // hence the check on each name. An empty list gives an empty string, not nullopt, so callers
    // can tell "no condition" from "bad name".
    QStringList terms;
    for (const QString& c : columns) {
        if (!db::isPlainIdentifier(c))
            return std::nullopt;
        terms << c + QStringLiteral(" = ?");
    }
    return terms.join(QStringLiteral(" AND "));
}

// Runs a statement over the rows a where clause finds; -1 on failure, else
// the number of rows changed.
int execWhere(QSqlDatabase db, const QString& statement, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!db::execBound(q, statement, values))
        return -1;
    return q.numRowsAffected();
}

} // namespace

ParamEditor::ParamEditor(ParamTableRegistry tables, ParamTableState& state, QSqlDatabase switchDb,
    UiServices& ui, SwitchLink& link, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_tables(std::move(tables))
    , m_state(state)
    , m_db(std::move(switchDb))
    , m_ui(ui)
    , m_link(link)
    , m_clock(clock)
{
    m_grid.setObjectName(QStringLiteral("MSFlexGrid2"));
    // The timer only polls: an expired cell gets its text back at the first tick after its
    // deadline, about 100 ms late at worst while the event loop runs. It stays stopped until
    // markPending has a cell to watch.
    m_pendingTimer.setInterval(100);
    connect(&m_pendingTimer, &QTimer::timeout, this, &ParamEditor::expirePending);
}

ParamEditor::~ParamEditor() = default;

void ParamEditor::registerHandlers(SwitchLink& link)
{
    // Handlers are registered for all tables, not just the one shown, so a report updates the
    // database whichever table is on screen. Each handler keeps a plain pointer to its table and
    // to this editor, so both must live as long as the dispatcher may call it.
    for (int n : m_tables.numbers()) {
        const ParamTable* t = m_tables.table(n);
        for (const ParamReport& report : t->reports()) {
            link.registerHandler(report.type, [this, t, report](const QString& line) {
                // A line that does not decode throws before anything is
                // written; the dispatcher logs it.
                const auto updates = report.parse(line);
                const auto written = applyReport(*t, updates);
                // Runs even when nothing was written, with an empty list, so a callback must look
                // at the list before it relies on the change being stored.
                if (report.afterCommit)
                    report.afterCommit(*this, line, written);
            });
        }
    }
}

ParamTable* ParamEditor::currentTable() const
{
    return m_tables.table(m_state.CurrentParaTable());
}

bool ParamEditor::showTable(int number)
{
    ParamTable* t = m_tables.table(number);
    if (!t)
        return false;
    // The number must be set before refresh(), which finds the table through it. The signal comes
    // last, so its receivers see a grid that is already filled.
    m_state.setCurrentParaTable(number);
    refresh();
    Q_EMIT tableShown(number);
    return true;
}

void ParamEditor::refresh()
{
    ParamTable* t = currentTable();
    if (!t)
        return;
    // Marks are kept by grid row and column, and the display routine is about to rebuild the rows.
    // A mark left behind would later put its old text into a cell that may belong to another
    // record. The tip column is reset so that the first tip after the rebuild is made afresh.
    m_pending.clear();
    m_pendingTimer.stop();
    m_lastTipCol = -1;
    t->display(*this);
}

void ParamEditor::setGridEnabled(bool enabled)
{
    if (enabled == m_gridEnabled)
        return;
    m_gridEnabled = enabled;
    Q_EMIT gridEnabledChanged(enabled);
}

CellOutcome ParamEditor::doubleClick()
{
    m_keepRow = false;
    if (!m_gridEnabled)
        return CellOutcome::Done;
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    const int col = m_grid.currentCol();
    // Header rows have no record, so a click there ends here; below them, row - 1 is the record
    // handed to the table.
    if (!t || row < m_grid.fixedRows() || !m_grid.contains(row, col))
        return CellOutcome::Done;
    CellOutcome outcome = CellOutcome::Done;
    if (isPending(row, col)) {
        // The cell waits for the exchange ("…", "待收"): what it shows is no
        // value to toggle or edit.
        qCInfo(lcParams) << "cell" << row << col << "waits for the exchange; not edited";
        if (row < m_grid.rows() - 1)
            m_grid.setCurrent(row + 1, col);
        return outcome;
    }
    // A ConversionError leaves outcome at Done, so the cursor still moves down as it does after a
    // command was sent.
    try {
        outcome = t->cellAction(*this, row - 1, col, m_grid.text(row, col));
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "cell" << row << col << "not sent:" << e.message();
    }
    m_keepRow = outcome == CellOutcome::KeepRow;
    // The menu of an earlier click is dropped first, so popupMenu() is filled only when this click
    // asked for one. The cell is remembered because the current cell may have changed by the time
    // an entry is taken.
    m_popup = {};
    if (outcome == CellOutcome::PopupMenu) {
        m_popup = t->popupMenu(row - 1, col);
        m_popupRow = row;
        m_popupCol = col;
    }
    if (outcome == CellOutcome::Done && row < m_grid.rows() - 1)
        m_grid.setCurrent(row + 1, col);
    return outcome;
}

void ParamEditor::commitEdit(const QString& text)
{
    if (!m_gridEnabled)
        return;
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    const int col = m_grid.currentCol();
    if (!t || row < m_grid.fixedRows())
        return;
    // The cursor moves down whether or not the commit sent anything: a refused or pending cell is
    // passed over just the same.
    commitAt(*t, row - 1, col, text.trimmed());
    if (row < m_grid.rows() - 1)
        m_grid.setCurrent(row + 1, col);
}

void ParamEditor::chooseEntry(const QString& entry)
{
    if (!m_gridEnabled)
        return;
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    // Unlike commitEdit, the entry goes on untrimmed and the cursor stays on its row.
    if (t && row >= m_grid.fixedRows())
        commitAt(*t, row - 1, m_grid.currentCol(), entry);
}

void ParamEditor::choosePopupEntry(int entry)
{
    ParamTable* t = currentTable();
    const int row = m_popupRow;
    const int col = m_popupCol;
    // The count is taken before the menu is cleared. Clearing it at once makes each menu good for
    // one choice: a second call finds no entries and returns.
    const int count = int(m_popup.entries.size());
    m_popup = {};
    // The grid may have been rebuilt with fewer rows since the menu opened, so the remembered cell
    // is checked again.
    if (!m_gridEnabled || !t || entry < 0 || entry >= count || !m_grid.contains(row, col)
        || row < m_grid.fixedRows())
        return;
    if (isPending(row, col)) {
        qCInfo(lcParams) << "cell" << row << col << "waits for the exchange; the menu entry is not sent";
        return;
    }
    try {
        t->popupChosen(*this, row - 1, col, entry);
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "menu entry" << entry << "for column" << col << "not sent:" << e.message();
    }
}

void ParamEditor::commitAt(ParamTable& table, int record, int col, const QString& value)
{
    // A second command for a waiting cell is held back here, since the cell shows the mark and not
    // a value the exchange has confirmed.
    if (isPending(record + 1, col)) {
        qCInfo(lcParams) << "cell" << record + 1 << col << "waits for the exchange; the edit is not sent";
        return;
    }
    // A typed value that cannot become a command (a time byte out of range)
    // sends nothing; the log says why.
    try {
        table.commit(*this, record, col, value);
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "input" << value << "for column" << col << "not sent:" << e.message();
    }
}

const ParamToolButton* ParamEditor::toolButton(const std::vector<ParamToolButton>& buttons, int index) const
{
    // Toolbar indexes count from 1: index 1 is buttons[0], while 0 or size + 1 gives nullptr. The
    // pointer reaches into the caller's vector and is valid only as long as that vector is.
    return (index >= 1 && index <= int(buttons.size())) ? &buttons[size_t(index - 1)] : nullptr;
}

void ParamEditor::toolbarClick(int index)
{
    ParamTable* t = currentTable();
    if (!t)
        return;
    // Kept in a local because b points into it until the action has run. A button without an
    // action of its own, or an index outside the list, falls through to the table's toolbarClick;
    // a disabled button stops here.
    const std::vector<ParamToolButton> buttons = t->toolbar();
    const ParamToolButton* b = toolButton(buttons, index);
    if (b && !b->enabled)
        return;
    if (b && b->action)
        b->action(*this);
    else
        t->toolbarClick(*this, index);
}

void ParamEditor::toolbarMenuClick(int index, int entry)
{
    ParamTable* t = currentTable();
    if (!t)
        return;
    const std::vector<ParamToolButton> buttons = t->toolbar();
    const ParamToolButton* b = toolButton(buttons, index);
    if (b && !b->enabled)
        return;
    // The same order as in toolbarClick: the button's own menu action goes first, and the table's
    // routine is the fallback.
    if (b && b->menuAction)
        b->menuAction(*this, entry);
    else
        t->toolbarMenuClick(*this, index, entry);
}

std::optional<ParamTip> ParamEditor::toolTipAt(int col)
{
    if (col == m_lastTipCol)
        return std::nullopt;
    // Remembered even when no table is shown, so an empty tip is also handed out once per column.
    m_lastTipCol = col;
    ParamTable* t = currentTable();
    return t ? t->toolTip(col) : ParamTip {};
}

int ParamEditor::gridRowOf(const ParamCellUpdate& u) const
{
    // A key is searched in m_rowKeys, where entry i belongs to grid row i + 1; the first match
    // wins. With a key that is not found the record number is not tried, as it could point at
    // another row. Without a key, record 0 is row 1, and a record beyond the last row gives -1.
    if (!u.key.isEmpty()) {
        for (size_t i = 0; i < m_rowKeys.size(); ++i)
            if (m_rowKeys[i] == u.key)
                return int(i) + 1;
        return -1;
    }
    return u.record >= 0 && u.record + 1 < m_grid.rows() ? u.record + 1 : -1;
}

std::vector<ParamCellUpdate> ParamEditor::applyReport(
    const ParamTable& table, const std::vector<ParamCellUpdate>& updates)
{
    if (updates.empty())
        return {};
    const QString dbTable = table.dbTable();
    if (!db::isPlainIdentifier(dbTable)) {
        qCWarning(lcParams) << "parameter table" << table.number() << "names no plain table:" << dbTable;
        return {};
    }
    // All updates of one report share this transaction. A failed statement returns and undoes the
    // whole report, while an update that merely does not fit the table is skipped and the others
    // go on.
    db::Transaction tx(m_db);
    if (!tx.active()) {
        qCWarning(lcParams) << "table" << dbTable << "not written:" << tx.lastError();
        return {};
    }
    using Kind = ParamCellUpdate::Kind;
    std::vector<ParamCellUpdate> written;
    bool rowsChanged = false;
    for (const ParamCellUpdate& u : updates) {
        // A colour has no database column; the update goes straight to the written list so that
        // the grid loop below can apply it.
        if (u.colourOnly) {
            written.push_back(u);
            continue;
        }
        if (u.kind == Kind::InsertRow) {
            if (!db::insertRow(m_db, dbTable, u.rowValues))
                return {}; // logged; the transaction rolls back
            rowsChanged = true;
            written.push_back(u);
            continue;
        }
        if (u.kind == Kind::DeleteRows) {
            QStringList cols;
            QVariantList values;
            for (const auto& [c, v] : u.rowValues) {
                cols << c;
                values << v;
            }
            // With no row values the where clause is empty and the statement deletes every row of
            // the table; with values, a row must match all of them.
            const auto where = whereOf(cols);
            if (!where) {
                qCWarning(lcParams) << "deletion in" << dbTable
                                    << "by a column that is no plain name; ignored";
                continue;
            }
            const QString sql = QStringLiteral("DELETE FROM ") + dbTable
                + (cols.isEmpty() ? QString() : QStringLiteral(" WHERE ") + *where);
            if (execWhere(m_db, sql, values) < 0)
                return {};
            rowsChanged = true;
            written.push_back(u);
            continue;
        }

        const ParamColumn* c = table.column(u.col);
        if (!c || c->dbColumn.isEmpty() || !db::isPlainIdentifier(c->dbColumn)) {
            qCWarning(lcParams) << "report for column" << u.col << "of" << dbTable
                                << "which keeps no database column; ignored";
            continue;
        }
        // An update without a key names its row by record number, which keyOf turns into a value
        // of the single key column. One with a key must bring a value for each of the table's key
        // columns, or the placeholders and bound values would not match.
        const QStringList keyCols = u.key.isEmpty() ? QStringList { table.keyColumn() } : table.keyColumns();
        const QVariantList keyValues = u.key.isEmpty() ? QVariantList { table.keyOf(u.record) } : u.key;
        const auto where = whereOf(keyCols);
        if (!where || keyCols.size() != keyValues.size()) {
            qCWarning(lcParams) << "report for" << dbTable
                                << "with a key that does not fit its key columns; ignored";
            continue;
        }
        // A copy, because Splice and Add replace the value and text with the full result. The grid
        // and afterCommit then see what was stored, not the fragment or the difference reported.
        ParamCellUpdate done = u;
        QVariant value = u.value;
        if (u.kind == Kind::Splice) {
            QSqlQuery q(m_db);
            if (!db::execBound(q,
                    QStringLiteral("SELECT ") + c->dbColumn + QStringLiteral(" FROM ") + dbTable
                        + QStringLiteral(" WHERE ") + *where,
                    keyValues))
                return {};
            if (!q.next()) {
                qCInfo(lcParams) << "report for a row" << dbTable << "does not hold:" << keyValues;
                continue;
            }
            const QString part = u.value.toString();
            QString stored = q.value(0).toString();
            // The stored text is padded first so that the part has characters to replace. With
            // "12" stored, at 4, part "56" and fill '0', the text grows to "120000" and becomes
            // "120056".
            if (stored.size() < u.at + part.size())
                stored = stored.leftJustified(u.at + int(part.size()), u.fill);
            stored.replace(u.at, part.size(), part);
            value = stored;
            done.value = value;
            done.text = u.textOf ? u.textOf(value) : stored;
        }
        if (u.kind == Kind::Add) {
            QSqlQuery q(m_db);
            if (!db::execBound(q,
                    QStringLiteral("SELECT ") + c->dbColumn + QStringLiteral(" FROM ") + dbTable
                        + QStringLiteral(" WHERE ") + *where,
                    keyValues))
                return {};
            if (!q.next()) {
                qCInfo(lcParams) << "report for a row" << dbTable << "does not hold:" << keyValues;
                continue;
            }
            // The reported value is a difference: 5 stored and -2 reported gives 3. A stored NULL
            // counts as 0. The read and the update below share the transaction.
            value = q.value(0).toDouble() + u.value.toDouble();
            done.value = value;
            done.text = u.textOf ? u.textOf(value) : value.toString();
        }
        // The new value comes first because the SET placeholder stands before those of the where
        // clause.
        QVariantList binds { value };
        binds << keyValues;
        const int changed = execWhere(m_db,
            QStringLiteral("UPDATE ") + dbTable + QStringLiteral(" SET ") + c->dbColumn
                + QStringLiteral(" = ? WHERE ") + *where,
            binds);
        if (changed < 0)
            return {}; // logged; the transaction rolls back
        if (changed == 0) {
            qCInfo(lcParams) << "report for a row" << dbTable << "does not hold:" << keyValues;
            continue;
        }
        written.push_back(std::move(done));
    }
    // The grid is touched only after the commit, so it never shows a report that was rolled back.
    if (!tx.commit())
        return {};
    if (m_state.CurrentParaTable() != table.number())
        return written;
    // Inserted or deleted rows shift the row numbers, so the whole table is read again from the
    // database instead of patching cells. This also drops all pending marks.
    if (rowsChanged) {
        redisplayKeepingCursor();
        return written;
    }
    for (const ParamCellUpdate& u : written) {
        const int row = gridRowOf(u);
        if (row < 0)
            continue;
        if (u.fore.isSet()) {
            // A negative column colours the whole row. Only colour-only updates get here with one,
            // since ParamTable::column finds no column for it, and they leave the loop before the
            // text is set.
            if (u.col < 0)
                for (int c = 0; c < m_grid.cols(); ++c)
                    m_grid.setForeColor(row, c, u.fore);
            else
                m_grid.setForeColor(row, u.col, u.fore);
        }
        if (u.colourOnly)
            continue;
        // The mark goes together with the new text; otherwise expirePending would later put the
        // old text back over the reported value.
        m_pending.erase({ row, u.col });
        m_grid.setText(row, u.col, u.text);
    }
    if (m_pending.empty())
        m_pendingTimer.stop();
    return written;
}

void ParamEditor::expirePending()
{
    const qint64 now = m_clock.monotonicMs();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now >= it->second.deadline) {
            qCInfo(lcParams) << "no report for cell" << it->first.first << it->first.second
                             << "in time; it shows its old value again";
            // The mark's failText, when it was given, takes the place of the old text. Only the
            // grid changes here.
            m_grid.setText(
                it->first.first, it->first.second, it->second.failText.value_or(it->second.oldText));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pending.empty())
        m_pendingTimer.stop();
}

void ParamEditor::send(const QString& line)
{
    m_link.SendCommand(line);
}

void ParamEditor::sendEdit(int record, int col, const QString& line)
{
    m_link.SendCommand(line);
    // The mark is set after the command was handed over, and a default ParamMark brings its own
    // text and timeout.
    markPending(record + 1, col, ParamMark {});
}

void ParamEditor::markPending(int row, int col, const ParamMark& mark)
{
    if (!m_grid.contains(row, col) || row < m_grid.fixedRows())
        return;
    // The old text is kept only from the first mark. If a cell showing "1" is marked twice, the
    // second call finds the mark's text in the grid, and saving that would lose the "1". Deadline
    // and failText are renewed each time.
    auto [it, added] = m_pending.try_emplace({ row, col });
    if (added)
        it->second.oldText = m_grid.text(row, col);
    it->second.deadline = m_clock.monotonicMs() + (mark.timeoutMs > 0 ? mark.timeoutMs : m_pendingMs);
    it->second.failText = mark.failText;
    m_grid.setText(row, col, mark.text);
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

void ParamEditor::clearMark(int row, int col)
{
    const auto it = m_pending.find({ row, col });
    if (it == m_pending.end())
        return;
    // Restores the old text and ignores failText, which is meant for a mark that runs out.
    m_grid.setText(row, col, it->second.oldText);
    m_pending.erase(it);
    if (m_pending.empty())
        m_pendingTimer.stop();
}

void ParamEditor::redisplayKeepingCursor()
{
    ParamTable* t = currentTable();
    if (!t)
        return;
    // The position is read before refresh(), because the display routine puts the cursor on the
    // first record. If it was on row 8 and only rows 1 to 5 remain, it lands on row 5. With no
    // records left the cursor is not set, which also keeps the clamp's bounds in order.
    const int row = m_grid.currentRow();
    const int col = m_grid.currentCol();
    refresh();
    if (m_grid.rows() > m_grid.fixedRows())
        m_grid.setCurrent(std::clamp(row, m_grid.fixedRows(), m_grid.rows() - 1),
            std::clamp(col, 0, std::max(m_grid.cols() - 1, 0)));
}

void ParamEditor::countsChanged()
{
    Q_EMIT countsUpdated();
    ParamTable* t = currentTable();
    // Only tables that follow the counts are rebuilt; for others a rebuild would needlessly drop
    // their pending marks.
    if (t && t->followsCounts())
        redisplayKeepingCursor();
}

bool ParamEditor::openDialog(std::shared_ptr<DialogModel> model)
{
    if (!m_dialogs) {
        qCWarning(lcParams) << "no forms in this program; dialog" << (model ? model->formName() : QString())
                            << "not shown";
        return false;
    }
    return m_dialogs->open(std::move(model));
}

bool ParamEditor::shows(int number) const
{
    // The number alone is not enough: CurrentParaTable may hold one for which the registry has no
    // table.
    return m_state.CurrentParaTable() == number && currentTable() != nullptr;
}

bool ParamEditor::linkUp() const
{
    return m_link.LinkUp();
}

std::optional<QString> ParamEditor::startJob(LinkJob job)
{
    // A table's job belongs to the editor: it ends when the editor goes.
    job.setContext(this);
    auto refused = m_link.jobs().start(std::move(job));
    // A refusal is shown to the operator here and also returned, so a caller needs no message of
    // its own.
    if (refused)
        m_ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle), *refused);
    return refused;
}

} // namespace quorvel

#include "params/ParamEditor.h"

#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "link/SwitchLink.h"
#include "params/ParamTableState.h"

namespace quorvel {

namespace {

const QString kPendingMark = QStringLiteral("…");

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
    m_pendingTimer.setInterval(100);
    connect(&m_pendingTimer, &QTimer::timeout, this, &ParamEditor::expirePending);
}

ParamEditor::~ParamEditor() = default;

void ParamEditor::registerHandlers(SwitchLink& link)
{
    for (int n : m_tables.numbers()) {
        const ParamTable* t = m_tables.table(n);
        for (const ParamReport& report : t->reports()) {
            link.registerHandler(report.type, [this, t, report](const QString& line) {
                // A line that does not decode throws before anything is
                // written; the dispatcher logs it.
                applyReport(*t, report.parse(line));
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
    m_pending.clear();
    m_pendingTimer.stop();
    m_lastTipCol = -1;
    t->display(*this);
}

CellOutcome ParamEditor::doubleClick()
{
    m_keepRow = false;
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    const int col = m_grid.currentCol();
    if (!t || row < m_grid.fixedRows() || !m_grid.contains(row, col))
        return CellOutcome::Done;
    CellOutcome outcome = CellOutcome::Done;
    try {
        outcome = t->cellAction(*this, row - 1, col, m_grid.text(row, col));
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "cell" << row << col << "not sent:" << e.message();
    }
    m_keepRow = outcome == CellOutcome::KeepRow;
    if (outcome == CellOutcome::Done && row < m_grid.rows() - 1)
        m_grid.setCurrent(row + 1, col);
    return outcome;
}

void ParamEditor::commitEdit(const QString& text)
{
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    const int col = m_grid.currentCol();
    if (!t || row < m_grid.fixedRows())
        return;
    commitAt(*t, row - 1, col, text.trimmed());
    if (row < m_grid.rows() - 1)
        m_grid.setCurrent(row + 1, col);
}

void ParamEditor::chooseEntry(const QString& entry)
{
    ParamTable* t = currentTable();
    const int row = m_grid.currentRow();
    if (t && row >= m_grid.fixedRows())
        commitAt(*t, row - 1, m_grid.currentCol(), entry);
}

void ParamEditor::commitAt(ParamTable& table, int record, int col, const QString& value)
{
    // A typed value that cannot become a command (a time byte out of range)
    // sends nothing; the log says why.
    try {
        table.commit(*this, record, col, value);
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "input" << value << "for column" << col << "not sent:" << e.message();
    }
}

void ParamEditor::toolbarClick(int index)
{
    if (ParamTable* t = currentTable())
        t->toolbarClick(*this, index);
}

void ParamEditor::toolbarMenuClick(int index, int entry)
{
    if (ParamTable* t = currentTable())
        t->toolbarMenuClick(*this, index, entry);
}

std::optional<ParamTip> ParamEditor::toolTipAt(int col)
{
    if (col == m_lastTipCol)
        return std::nullopt;
    m_lastTipCol = col;
    ParamTable* t = currentTable();
    return t ? t->toolTip(col) : ParamTip {};
}

void ParamEditor::applyReport(const ParamTable& table, const std::vector<ParamCellUpdate>& updates)
{
    if (updates.empty())
        return;
    db::Transaction tx(m_db);
    if (!tx.active()) {
        qCWarning(lcParams) << "table" << table.dbTable() << "not written:" << tx.lastError();
        return;
    }
    std::vector<const ParamCellUpdate*> written;
    for (const ParamCellUpdate& u : updates) {
        const ParamColumn* c = table.column(u.col);
        if (!c || c->dbColumn.isEmpty()) {
            qCWarning(lcParams) << "report for column" << u.col << "of" << table.dbTable()
                                << "which keeps no database column; ignored";
            continue;
        }
        switch (db::updateRow(
            m_db, table.dbTable(), table.keyColumn(), table.keyOf(u.record), { { c->dbColumn, u.value } })) {
        case db::RowResult::Changed:
            written.push_back(&u);
            break;
        case db::RowResult::NotFound:
            qCInfo(lcParams) << "report for a row" << table.dbTable() << "does not hold:" << u.record;
            break;
        case db::RowResult::Failed:
            return; // logged; the transaction rolls back
        }
    }
    if (!tx.commit())
        return;
    if (m_state.CurrentParaTable() != table.number())
        return;
    for (const ParamCellUpdate* u : written) {
        m_pending.erase({ u->record + 1, u->col });
        m_grid.setText(u->record + 1, u->col, u->text);
    }
    if (m_pending.empty())
        m_pendingTimer.stop();
}

void ParamEditor::expirePending()
{
    const qint64 now = m_clock.monotonicMs();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now >= it->second.deadline) {
            qCInfo(lcParams) << "no report for cell" << it->first.first << it->first.second
                             << "in time; it shows its old value again";
            m_grid.setText(it->first.first, it->first.second, it->second.oldText);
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
    const int row = record + 1;
    if (!m_grid.contains(row, col))
        return;
    auto [it, added] = m_pending.try_emplace({ row, col });
    if (added)
        it->second.oldText = m_grid.text(row, col);
    it->second.deadline = m_clock.monotonicMs() + m_pendingMs;
    m_grid.setText(row, col, kPendingMark);
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

std::optional<QString> ParamEditor::startJob(LinkJob job)
{
    auto refused = m_link.jobs().start(std::move(job));
    if (refused)
        m_ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle), *refused);
    return refused;
}

} // namespace quorvel

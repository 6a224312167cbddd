/*
 * Runs one batch of parameter commands over a range of extensions, trunks or accounts as a single
 * link job. A BatchTable describes what differs between the three, and BatchBuilder turns the
 * operator's choice into read requests, unified set commands or set commands rebuilt from the
 * database. The commands are prepared first, then the cells are marked, then the job is started.
 * The job's steps outlive the builder, so they share a BatchState that collects failures and
 * marks, and a final step restores unanswered cells and reports what went wrong.
 */
#include "params/PortBatch.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"
#include "grid/FlexGrid.h"
#include "link/LinkJob.h"
#include "link/RangeRead.h"
#include "params/AccItems.h"
#include "params/AccTable.h"
#include "params/ExtItems.h"
#include "params/ExtReports.h"
#include "params/ExtTable.h"
#include "params/ParamTable.h"
#include "params/PortBatchEncoders.h"
#include "params/TrkItems.h"
#include "params/TrkTable.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quorvel {

namespace {

// How long the "…" of a batch lasts at most: the batch clears what is left
// of them when it ends, so this only matters if it never does.
constexpr int kBatchMarkMs = 24 * 3600 * 1000;

// What the engines need to know of a table.
struct BatchTable {
    int number = 0;       // the parameter table (CurrentParaTable)
    QString dbTable;      // InsideExt, TrkPara, Account
    QString readCode;     // "CC20"
    QString setCode;      // "CC22"
    QString caption;      // of the job
    QString portNoun;     // how a person names a row in the closing notice
    int shownBase = 0;    // what is added to an index to name it (trunks and accounts count from 1)
    int depositCol = -1;  // the grid column of CsIniFore
    int slottedItem = -1; // the item sent per slot (extension talk limits)
    int slots = 0;
    std::function<int(int item)> column; // grid column; <= 0 none
    std::function<QString(int item)> field;
    std::function<int(int item)> width;
    std::function<QString(int item, const QString& value)> encode;
    std::set<int> localItems; // items kept only by the program (extension 44)
};

const BatchTable& extTable()
{
    // Built on the first call and kept for the life of the program; the steps of a job hold a
    // pointer to it after the builder is gone, so it must not become a temporary.
    static const BatchTable t = [] {
        BatchTable b;
        b.number = ExtTable::kNumber;
        b.dbTable = QStringLiteral("InsideExt");
        b.readCode = QStringLiteral("CC20");
        b.setCode = QStringLiteral("CC22");
        b.caption = QStringLiteral("分机参数批处理");
        b.portNoun = QStringLiteral("分机物理号");
        b.depositCol = ext::kDepositSumCol;
        b.slottedItem = 14;
        b.slots = ext::kTalkLimitSlots;
        b.column = &ext::ExtItemColumn;
        b.field = &ext::ExtItemField;
        b.width = &ext::ExtItemWidth;
        b.encode = &EncodeExtItemValue;
        b.localItems = { 44 };
        return b;
    }();
    return t;
}

const BatchTable& trkTable()
{
    // depositCol, slottedItem and localItems keep their defaults, so the deposit and per-slot
    // branches never apply to trunks.
    static const BatchTable t = [] {
        BatchTable b;
        b.number = TrkTable::kNumber;
        b.dbTable = QStringLiteral("TrkPara");
        b.readCode = QStringLiteral("CC40");
        b.setCode = QStringLiteral("CC42");
        b.caption = QStringLiteral("中继参数批处理");
        b.portNoun = QStringLiteral("中继");
        b.shownBase = 1;
        b.column = &trk::TrkItemColumn;
        b.field = &trk::TrkItemField;
        b.width = &trk::TrkItemWidth;
        b.encode = &EncodeTrkItemValue;
        return b;
    }();
    return t;
}

const BatchTable& accTable()
{
    static const BatchTable t = [] {
        BatchTable b;
        b.number = AccTable::kNumber;
        b.dbTable = QStringLiteral("Account");
        b.readCode = QStringLiteral("CC30");
        b.setCode = QStringLiteral("CC32");
        b.caption = QStringLiteral("帐号参数批处理");
        b.portNoun = QStringLiteral("帐号");
        b.shownBase = 1;
        // localItems stays empty here, so an account deposit can come only from the choice's
        // depositSum, not from an item's value.
        b.depositCol = AccTable::kIniForeCol;
        b.column = &acc::AccItemColumn;
        b.field = &acc::AccItemField;
        b.width = &acc::AccItemWidth;
        b.encode = &acc::EncodeAccItemValue;
        return b;
    }();
    return t;
}

QString twoDigits(int value)
{
    // Pads but never cuts: 7 gives "07", while a value of three digits would stay three digits
    // long and shift the rest of the command.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// One chosen item: its number and, in "Unified", the value to send.
struct Entry {
    int item = -1;
    QString value;
};

// Splits each text into a two-digit item number and the value after it: "0712" becomes item 7 with
// value "12", and a bare "07" gives an empty value. Both characters are tested as digits because
// toInt() alone would also take a sign or a leading space, as in "+7".
std::vector<Entry> entriesOf(const PortBatchChoice& choice)
{
    std::vector<Entry> out;
    for (const QString& text : choice.colContent) {
        bool ok = false;
        const int item = text.left(2).toInt(&ok);
        if (!ok || text.size() < 2 || !text.at(0).isDigit() || !text.at(1).isDigit()) {
            qCWarning(lcParams).noquote() << "batch entry without an item number left out:" << text;
            continue;
        }
        out.push_back({ item, text.mid(2) });
    }
    return out;
}

// The grid columns that show an item (the wake-up time has two).
std::vector<int> columnsOf(const BatchTable& t, int item)
{
    std::vector<int> cols;
    const int col = t.column(item);
    if (col > 0)
        cols.push_back(col);
    if (t.number == ExtTable::kNumber && item == 18)
        cols.push_back(ext::kWakeCountCol);
    return cols;
}

// One set command of the batch and where its answer shows.
struct Command {
    QString line;
    int index = 0; // port, trunk or account
};

// What a batch learns as it runs, shared by its steps.
struct BatchState {
    std::set<int> failedPorts;
    // Counts commands, whereas failedPorts holds each index once, so several failures on one port
    // raise only this number.
    int failed = 0;
    // One for each chunk of a read, or one for each set line plus each value that gave no line.
    int commands = 0;
    // Set by the step after the last command; still false in the final step when the batch was cut
    // short.
    bool ranThrough = false;
    // Cells marked "…" (grid row, column), cleared when the batch ends.
    std::vector<std::pair<int, int>> marks;
};

// Lives only while runBatch() is on the stack and refers to the caller's choice. Steps that run
// later must therefore not capture this or m_choice; they copy what they need and share m_state.
class BatchBuilder {
public:
    BatchBuilder(ParamTableHost& host, const BatchTable& table, const PortBatchChoice& choice)
        : m_host(host)
        , m_table(table)
        , m_choice(choice)
        , m_entries(entriesOf(choice))
        , m_state(std::make_shared<BatchState>())
    { }

    std::optional<QString> run();

private:
    void markCells();
    void addRead(LinkJob& job);
    std::vector<Command> unifiedCommands();
    std::vector<Command> replaceCommands();
    void commandsFor(std::vector<Command>& out, int item, int index, const QString& value);
    QString setLine(int item, int index, const QString& value) const
    {
        // The line is the set code, the item in two decimal digits, the index as a hex word, then
        // the value already encoded.
        return m_table.setCode + twoDigits(item) + WordToHex(index) + value;
    }
    void failedBeforeSending(int index, const QString& why);
    std::optional<Money> localDeposit() const;

    ParamTableHost& m_host;
    const BatchTable& m_table;
    const PortBatchChoice& m_choice;
    std::vector<Entry> m_entries;
    std::shared_ptr<BatchState> m_state;
};

// Records a command that could not be built as both issued and failed, so the totals of the
// closing notice include it and its port is named there.
void BatchBuilder::failedBeforeSending(int index, const QString& why)
{
    qCWarning(lcParams).noquote() << m_table.caption << ": no command for" << m_table.portNoun
                                  << index + m_table.shownBase << "-" << why;
    ++m_state->commands;
    ++m_state->failed;
    m_state->failedPorts.insert(index);
}

// An explicit depositSum wins in every mode. Without one, only Unified looks further and takes the
// first local item whose value reads as a number; a value that does not is logged and the search
// goes on. No result means that the batch writes no deposit.
std::optional<Money> BatchBuilder::localDeposit() const
{
    if (m_choice.depositSum)
        return m_choice.depositSum;
    if (m_choice.sMode != QLatin1String("Unified"))
        return std::nullopt;
    for (const Entry& e : m_entries) {
        if (m_table.localItems.count(e.item) == 0)
            continue;
        const std::optional<double> amount = numberFromText(e.value);
        if (amount)
            return moneyFromDouble(*amount);
        qCWarning(lcParams).noquote()
            << m_table.caption << ": the accumulated deposit" << e.value << "is no amount; left out";
    }
    return std::nullopt;
}

// Every chosen item's cells of the range show "…" until the exchange's
// answer writes them; the batch gives the others their old text back at
// its end.
void BatchBuilder::markCells()
{
    // Marks go to grid rows by index, so with another table on screen they would land on that
    // table's cells.
    if (!m_host.shows(m_table.number))
        return;
    std::set<int> cols;
    for (const Entry& e : m_entries) {
        // The exchange is never asked about a local item, so nothing would answer its mark in Read
        // or Replace.
        if (m_choice.sMode != QLatin1String("Unified") && m_table.localItems.count(e.item) > 0)
            continue;
        for (int col : columnsOf(m_table, e.item))
            cols.insert(col);
    }
    // A deposit given through depositSum may belong to no chosen item, so its column is added
    // here; the set keeps it from being marked twice.
    if (localDeposit() && m_table.depositCol > 0)
        cols.insert(m_table.depositCol);
    const ParamMark mark { QStringLiteral("…"), kBatchMarkMs, std::nullopt };
    for (int index = m_choice.nStart; index <= m_choice.nEnd; ++index) {
        for (int col : cols) {
            // Row 0 of the grid holds the captions, so index 0 sits in row 1.
            m_host.markPending(index + 1, col, mark);
            // Only cells the host confirms as waiting are remembered, so the clean-up list holds
            // no cell whose mark was not taken.
            if (m_host.isPending(index + 1, col))
                m_state->marks.push_back({ index + 1, col });
        }
    }
}

void BatchBuilder::addRead(LinkJob& job)
{
    const auto state = m_state;
    for (const Entry& e : m_entries) {
        // Items kept by the program alone, or with no database field to store the answer in, are
        // not requested.
        if (m_table.localItems.count(e.item) > 0 || m_table.field(e.item).isEmpty())
            continue;
        RangeRead whole;
        whole.code = m_table.readCode;
        whole.item = e.item;
        whole.first = m_choice.nStart;
        whole.last = m_choice.nEnd;
        whole.width = m_table.width(e.item);
        if (e.item == m_table.slottedItem) {
            for (int slot = 0; slot < m_table.slots; ++slot)
                whole.slots << twoDigits(slot);
        }
        // Chunk by chunk, so that an unanswered one names its ports.
        for (const RangeRead::Chunk& chunk : whole.chunks()) {
            // A copy of the whole read narrowed to one chunk, so code, item, width and slots stay
            // the same for every part.
            RangeRead part = whole;
            part.first = chunk.first;
            part.last = chunk.last;
            ++state->commands;
            // The callback holds state and chunk by value because it runs after this function has
            // returned. One unanswered chunk counts as one failed command but names every port in
            // it: a chunk of ports 8 to 15 adds eight ports.
            job.append(part.steps({}, [state, chunk](bool answered) {
                if (answered)
                    return;
                ++state->failed;
                for (int i = chunk.first; i <= chunk.last; ++i)
                    state->failedPorts.insert(i);
            }));
            // The request counts; the step that hears the outcome does not.
            job.uncounted();
        }
    }
    job.send(QStringLiteral("CC0400"));
}

void BatchBuilder::commandsFor(std::vector<Command>& out, int item, int index, const QString& value)
{
    // The exception is caught for each value, so one that does not encode costs only its own
    // command. The line is complete before push_back runs, which leaves out unchanged on a throw.
    try {
        out.push_back({ setLine(item, index, m_table.encode(item, value)), index });
    } catch (const ConversionError& e) {
        failedBeforeSending(index, QString::fromUtf8(e.what()));
    }
}

std::vector<Command> BatchBuilder::unifiedCommands()
{
    std::vector<Command> out;
    const bool extensions = m_table.number == ExtTable::kNumber;
    for (const Entry& e : m_entries) {
        if (m_table.localItems.count(e.item) > 0)
            continue;
        // Commands are grouped by item and ascend by index within it; this is the order in which
        // they are sent.
        for (int i = m_choice.nStart; i <= m_choice.nEnd; ++i) {
            if (extensions && e.item == 0) {
                // Consecutive numbers from the one chosen.
                const QString first = e.value.trimmed();
                bool ok = false;
                const qlonglong base = first.toLongLong(&ok);
                // The test is repeated for each index, so an unusable first number marks every
                // port of the range as failed instead of dropping the item unnoticed.
                if (!ok || base < 0) {
                    failedBeforeSending(i, QStringLiteral("no first extension number: ") + first);
                    continue;
                }
                // The offset counts from the start of the range, not from port 0: with "8001"
                // chosen for ports 4 to 6, port 6 gets 8001 + (6 - 4) = 8003.
                commandsFor(out, 0, i, QString::number(base + (i - m_choice.nStart)));
            } else if (e.item == m_table.slottedItem) {
                // Every talk limit cleared: one command per slot.
                for (int slot = 0; slot < m_table.slots; ++slot)
                    out.push_back({ m_table.setCode + twoDigits(e.item) + twoDigits(slot) + WordToHex(i)
                            + QStringLiteral("00"),
                        i });
            } else {
                commandsFor(out, e.item, i, e.value);
            }
        }
    }
    return out;
}

// The set commands of a Replace of the items for indices first..last, from
// the database as it is now; a stored value that does not encode is told
// to noEncoding and left out.
std::vector<Command> storedCommands(QSqlDatabase db, const BatchTable& table,
    const std::vector<Entry>& entries, int first, int last,
    const std::function<void(int index, const QString& why)>& noEncoding)
{
    // A free function without the builder, so that a running batch and PortBatchReplaceLines() get
    // their lines from the same code; noEncoding is the one point where they differ.
    std::vector<Command> out;
    auto setLine = [&table](int item, int index, const QString& value) -> QString {
        return table.setCode + twoDigits(item) + WordToHex(index) + value;
    };
    for (const Entry& e : entries) {
        if (table.localItems.count(e.item) > 0)
            continue;
        // One item may be stored in several columns, named in a comma-separated list.
        const QStringList fields = table.field(e.item).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.isEmpty()) {
            qCInfo(lcParams).noquote() << table.caption << ": item" << e.item << "is not kept; left out";
            continue;
        }
        // Table and column names cannot be bound as values and are pasted into the SQL text, so an
        // item is left out unless every name is a plain identifier.
        bool plain = db::isPlainIdentifier(table.dbTable);
        for (const QString& f : fields)
            plain = plain && db::isPlainIdentifier(f);
        if (!plain)
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // A failed query leaves out this item only; the loop goes on with the next one.
        if (!db::execBound(q,
                QStringLiteral(
                    "SELECT CsIndex, %1 FROM %2 WHERE CsIndex >= ? AND CsIndex <= ? ORDER BY CsIndex")
                    .arg(fields.join(QStringLiteral(", ")), table.dbTable),
                { first, last }))
            continue;
        // Amounts go through Money and FormatMoney, so the encoder gets the program's own money
        // text and not the database value's default rendering.
        const bool money = (table.number == ExtTable::kNumber && e.item == 45)
            || (table.number == AccTable::kNumber && e.item == 10);
        // Only stored rows give commands: an index of the range without a row is passed over and
        // is not counted as a failure.
        while (q.next()) {
            const int i = q.value(0).toInt();
            const QSqlRecord row = q.record();
            try {
                if (e.item == table.slottedItem) {
                    // The eight slots of the stored limits, two characters each.
                    const QString limits = row.value(1).toString().trimmed();
                    for (int slot = 0; slot < table.slots; ++slot) {
                        // Slot n takes characters 2n and 2n+1. With limits "0510", slot 0 gives
                        // "05", slot 1 gives "10", and slot 2 lies beyond the text and is padded
                        // to "00".
                        const QString part = PadLeft(limits.mid(2 * slot, 2), 2, QLatin1Char('0'));
                        out.push_back({ table.setCode + twoDigits(e.item) + twoDigits(slot) + WordToHex(i)
                                + table.encode(e.item, part),
                            i });
                    }
                    continue;
                }
                QString stored;
                if (money) {
                    stored = FormatMoney(db::toMoney(row.value(1)));
                } else {
                    // The columns are joined in the order field() lists them, each trimmed, with
                    // nothing between: "07" and "30" become "0730".
                    for (int c = 1; c < row.count(); ++c)
                        stored += row.value(c).toString().trimmed();
                }
                out.push_back({ setLine(e.item, i, table.encode(e.item, stored)), i });
            } catch (const ConversionError& err) {
                // Ends this row only. For the slotted item, commands of earlier slots are already
                // in the list and stay there.
                noEncoding(i, QString::fromUtf8(err.what()));
            }
        }
    }
    return out;
}

std::vector<Command> BatchBuilder::replaceCommands()
{
    return storedCommands(m_host.switchDb(), m_table, m_entries, m_choice.nStart, m_choice.nEnd,
        [this](int index, const QString& why) { failedBeforeSending(index, why); });
}

std::optional<QString> BatchBuilder::run()
{
    const QString& mode = m_choice.sMode;
    const bool read = mode == QLatin1String("Read");
    const bool unified = mode == QLatin1String("Unified");
    const bool replace = mode == QLatin1String("Replace");
    if (!read && !unified && !replace)
        return QStringLiteral("批处理方式不明：") + mode;
    // Start and end may be equal, which is a batch of one port. The text is returned before
    // anything is marked or sent.
    if (m_choice.nStart < 0 || m_choice.nEnd < m_choice.nStart)
        return QStringLiteral("结束端口必须大于开始端口");

    // Deposit and commands are settled before the job exists, so later changes to the database or
    // the choice do not affect a batch under way.
    const std::optional<Money> deposit = localDeposit();
    std::vector<Command> commands;
    if (unified)
        commands = unifiedCommands();
    else if (replace)
        commands = replaceCommands();

    // The steps below run after the builder is destroyed, so they capture these copies: the host
    // must outlive the job, the table is static, and the state is shared.
    ParamTableHost* host = &m_host;
    const auto state = m_state;
    const BatchTable* table = &m_table;
    LinkJob job(m_table.caption);
    job.stopWhenLinkDown();
    // These two openings are matched by CC911001 and CC0601 in the final step, which closes them
    // in reverse order however the batch ends.
    job.send(QStringLiteral("CC0600")).send(QStringLiteral("CC911000"));
    if (read) {
        addRead(job);
    } else {
        QStringList lines;
        // Runs parallel to lines. The confirmation reports a position in lines, and that is not a
        // port: several items, or several slots of one item, give the same port many lines.
        auto ports = std::make_shared<std::vector<int>>();
        for (const Command& c : commands) {
            lines << c.line;
            ports->push_back(c.index);
        }
        // Added rather than assigned, because failedBeforeSending() may already have counted
        // commands while the list was being built.
        state->commands += int(lines.size());
        job.sendAndConfirmWindowed(lines, LinkJob::kConfirmWindow, [state, ports](int at, bool confirmed) {
            if (confirmed)
                return;
            ++state->failed;
            state->failedPorts.insert(ports->at(std::size_t(at)));
        });
    }
    // Reached only when the batch ran through its commands: the deposit the
    // program keeps is written then, never for a batch cut short.
    const int first = m_choice.nStart;
    const int last = m_choice.nEnd;
    job.run([host, state, table, deposit, first, last] {
           state->ranThrough = true;
           if (!deposit || table->depositCol <= 0)
               return;
           // The database is updated whether or not the table is on screen; only the grid writes
           // below depend on it.
           const bool shown = host->shows(table->number);
           for (int i = first; i <= last; ++i) {
               if (db::updateRow(host->switchDb(), table->dbTable, QStringLiteral("CsIndex"), i,
                       { { QStringLiteral("CsIniFore"), db::moneyValue(*deposit) } })
                       != db::RowResult::Changed
                   || !shown)
                   continue;
               // The mark must go first: clearMark() puts the old text back and would overwrite
               // the new amount if it came after setText().
               host->clearMark(i + 1, table->depositCol);
               host->grid().setText(i + 1, table->depositCol, FormatMoney(*deposit));
           }
       })
        .uncounted();
    job.finally(LinkJob()
                    .send(QStringLiteral("CC911001"))
                    .send(QStringLiteral("CC0601"))
                    .runInContext([host, state, table] {
                        // What no answer wrote shows its old text again.
                        if (host->shows(table->number)) {
                            for (const auto& [row, col] : state->marks) {
                                // A cell the exchange has answered is no longer pending and keeps
                                // its new value.
                                if (host->isPending(row, col))
                                    host->clearMark(row, col);
                            }
                        }
                        // A batch that ran through without a failure ends silently; the notice
                        // appears only for failed commands or an early end.
                        if (state->failed == 0 && state->ranThrough)
                            return;
                        QStringList names;
                        // The set gives each port once in ascending order, and shownBase turns the
                        // index into the number people use: account index 4 is listed as 5.
                        for (int index : state->failedPorts)
                            names << QString::number(index + table->shownBase);
                        QString text = state->ranThrough
                            ? QStringLiteral("批量处理已完成。")
                            : QStringLiteral("批量处理已中断，已发出的命令不会撤回。");
                        if (state->failed > 0)
                            text += QStringLiteral("\n共%1条命令，其中%2条没有得到交换机的确认，涉及%3：%4")
                                        .arg(state->commands)
                                        .arg(state->failed)
                                        .arg(table->portNoun, names.join(QStringLiteral("、")));
                        host->ui().showNotice(MsgIcon::Information, QString::fromUtf8(kProgramTitle), text);
                    })
                    .uncounted());
    qCInfo(lcParams).noquote() << m_table.caption << mode << "ports" << first << "to" << last << ","
                               << m_entries.size() << "items," << commands.size() << "set commands";
    // Marked before the job starts, so the cells already wait when its answers arrive. The final
    // step was built earlier but still finds these marks, because it reads them through the shared
    // state.
    markCells();
    const std::optional<QString> refused = m_host.startJob(std::move(job));
    if (refused) {
        // With the job refused, the marks just set are taken off here instead of staying until
        // they time out.
        for (const auto& [row, col] : state->marks)
            m_host.clearMark(row, col);
    }
    return refused;
}

const BatchTable& tableOf(PortBatchTable kind)
{
    switch (kind) {
    case PortBatchTable::Trunks:
        return trkTable();
    case PortBatchTable::Accounts:
        return accTable();
    case PortBatchTable::Extensions:
        break;
    }
    // Extensions are handled after the switch, so the function returns a table for any other value
    // as well.
    return extTable();
}

std::optional<QString> runBatch(ParamTableHost& host, const BatchTable& table, const PortBatchChoice& choice)
{
    // An empty choice returns nothing, the same answer as a batch that was started, so the caller
    // shows no refusal.
    if (choice.empty())
        return std::nullopt;
    BatchBuilder builder(host, table, choice);
    return builder.run();
}

} // namespace

QStringList PortBatchReplaceLines(
    QSqlDatabase db, PortBatchTable table, const QStringList& items, int first, int last)
{
    PortBatchChoice c;
    // Each item is text beginning with two digits, as in a batch choice; anything after them is
    // ignored, since the values come from the database.
    c.colContent = items;
    QStringList lines;
    // The callback does nothing, so a stored value that does not encode is simply absent from the
    // result. Nothing is sent.
    for (const Command& command :
        storedCommands(db, tableOf(table), entriesOf(c), first, last, [](int, const QString&) {}))
        lines << command.line;
    return lines;
}

const std::vector<int>& PortBatchItems(PortBatchTable table)
{
    // The order is deliberate data, not sorted by number, so callers must not search these lists
    // as if they ascended. Item 44 is listed although it is local: chosen in Unified, its value
    // becomes the deposit written at the end.
    static const std::vector<int> ext { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 34, 17, 16, 18, 20,
        21, 22, 23, 24, 25, 54, 55, 26, 19, 27, 28, 30, 31, 33, 36, 37, 38, 41, 42, 43, 44, 45, 47, 48, 49,
        50, 1, 52, 53, 56, 57, 58 };
    static const std::vector<int> trk { 9, 3, 8, 10, 2, 4, 5, 24, 13, 15, 14, 18, 19, 11, 12, 20, 28, 25, 1,
        21, 22, 23, 26, 27, 30, 31, 33, 40, 41 };
    static const std::vector<int> acc { 1, 2, 4, 5, 6, 7, 10 };
    switch (table) {
    case PortBatchTable::Trunks:
        return trk;
    case PortBatchTable::Accounts:
        return acc;
    case PortBatchTable::Extensions:
        break;
    }
    return ext;
}

std::optional<QString> RunExtBatch(ParamTableHost& host, const PortBatchChoice& choice)
{
    return runBatch(host, extTable(), choice);
}

std::optional<QString> RunTrkBatch(ParamTableHost& host, const PortBatchChoice& choice)
{
    return runBatch(host, trkTable(), choice);
}

std::optional<QString> RunAccBatch(ParamTableHost& host, const PortBatchChoice& choice)
{
    return runBatch(host, accTable(), choice);
}

} // namespace quorvel

/*
 * Turns command-line arguments into a ReportRequest and produces the report it asks for as CSV,
 * padded text or the data of a PDF. Parsing comes first. Every query then starts from the same
 * step: the request becomes filter controls, and BuildTicketFilter makes the condition from them,
 * so totals and rows select alike. Ticket lists take the totals first and use their highest ID as
 * the upper bound of the rows. Grouped reports fill a ReportTable, which the CSV, text and PDF
 * functions then format. Failures travel back as false or nullopt with the error text set by the
 * step that failed.
 */
#include "tickets/ScheduledReport.h"

#include "app/Conversions.h"
#include "app/CsvText.h"
#include "app/FileErrorText.h"
#include "app/NameTables.h"
#include "app/TextCodec.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketCsv.h"
#include "tickets/TicketReportRows.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <map>

namespace quorvel {

namespace {

// Group name for callers without a group number. deptBefore compares against this exact text to
// sort it last, so the same constant has to be used wherever such a row is made.
const QString kNoGroup = QStringLiteral("未分组");

// "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss"; a date alone is its first second,
// or with endOfDay its last.
std::optional<QDateTime> parseWhen(const QString& text, bool endOfDay)
{
    // The trimmed length picks the format: ten characters can only be a bare date, anything else
    // must carry a time. With endOfDay, "2024-03-05" gives 2024-03-05 23:59:59, otherwise
    // 00:00:00.
    const QString t = text.trimmed();
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return std::nullopt;
        return QDateTime(d, endOfDay ? QTime(23, 59, 59) : QTime(0, 0, 0), Qt::UTC);
    }
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    // fromString yields local time; the same date and clock time are put into UTC without
    // converting, so 08:30:00 stays 08:30:00. Both forms thus give UTC values, and comparing
    // --from with --to compares the clock times as typed.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

// Writes all the bytes or reports a failure; a short write counts as one. Empty input succeeds,
// since zero bytes written equals its size.
bool put(QIODevice& out, const QByteArray& bytes, QString& error)
{
    // Cleared first so that fileErrorText gets an errno from this write and not one left by an
    // earlier call.
    errno = 0;
    if (out.write(bytes) == bytes.size())
        return true;
    error = fileErrorText(out, errno);
    return false;
}

// The one place where a request becomes a query condition. Totals, lists and groups all use it,
// which keeps their figures about the same tickets.
TicketCondition conditionOf(const ScanContext& ctx, const ReportRequest& r)
{
    return BuildTicketFilter(reportControls(r), ctx.source);
}

// CsCode -> CsDept of every extension, from Switch.db opened read-only.
bool departments(const QString& switchPath, QHash<QString, QString>& depts, QString& error)
{
    depts.clear();
    // Checked up front so that a missing file gives a message with its path instead of a driver
    // error.
    if (!QFileInfo::exists(switchPath)) {
        error = QStringLiteral("no Switch.db for the extensions' group numbers: ") + switchPath;
        return false;
    }
    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // older connection. The UUID keeps two reports in one process apart.
    const QString name = QStringLiteral("report-switch-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase, which must not run while either still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // A file URI is needed to pass mode=ro, which neither creates nor changes the file. The
        // path is fully encoded so that a "?" or "#" in a directory name is not read as the start
        // of the parameters. The QSQLITE_OPEN_URI option below belongs to this: without it SQLite
        // could take the whole text as a plain file name.
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(switchPath).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT CsCode, CsDept FROM InsideExt WHERE CsCode IS NOT NULL"));
            while (ok && q.next()) {
                const QString code = q.value(0).toString().trimmed();
                // The first row of a code wins; later duplicates are ignored. A NULL CsDept is
                // stored as an empty text, which groupedReport turns into the group for callers
                // without a number.
                if (!code.isEmpty() && !depts.contains(code))
                    depts.insert(code, q.value(1).toString().trimmed());
            }
            if (!ok)
                error = QStringLiteral("Switch.db: ") + q.lastError().text();
        } else {
            error = QStringLiteral("Switch.db: ") + db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Group numbers in numeric order, texts after them, "未分组" last.
bool deptBefore(const QString& a, const QString& b)
{
    // The nameless group is never before anything, not even itself, as std::map needs a strict
    // order.
    if (a == kNoGroup || b == kNoGroup)
        return b == kNoGroup && a != kNoGroup;
    bool an = false;
    bool bn = false;
    const int ai = a.toInt(&an);
    const int bi = b.toInt(&bn);
    // Compared as numbers, "9" comes before "10", which a text comparison would reverse. Two
    // spellings of one number, such as "7" and "07", are equal here and so share one entry in a
    // map ordered by this function.
    if (an && bn)
        return ai < bi;
    // Exactly one of them is a number, and that one goes first: "10" before "A1".
    if (an != bn)
        return an;
    return a < b;
}

// The first cell of a group's row. A type code is turned into its name by its position in the name
// list; a code outside the list is shown as it is. For other groupings a null key becomes an empty
// cell.
QString groupText(ReportRequest::By by, const SummaryRow& row)
{
    if (by == ReportRequest::By::Type) {
        static const QStringList names = BuildTicketTypeNames();
        const int code = row.key.toInt();
        return code >= 0 && code < names.size() ? names.at(code) : row.key;
    }
    return row.isNull ? QString() : row.key;
}

// Fills text with blanks up to width terminal columns, on the left when right is set. "主叫" counts
// as 4 columns, so a width of 8 adds 4 blanks. Text already wider than that is returned whole,
// never cut.
QString pad(const QString& text, int width, bool right)
{
    // A CJK character takes two columns of a terminal.
    int w = 0;
    for (const QChar c : text)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    const QString fill(std::max(0, width - w), QLatin1Char(' '));
    return right ? fill + text : text + fill;
}

// Has to count columns exactly as pad does, because tableText takes its widths from here and pads
// with the other.
int textWidth(const QString& text)
{
    int w = 0;
    for (const QChar c : text)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

} // namespace

QString reportUsage()
{
    return QStringLiteral(
        "usage: quorvel-report DIR [--central [--site NAME]] --from DATE --to DATE\n"
        "         [--by caller|recver|type|dept|day|month] [--caller N] [--type NAME...]\n"
        "         [--paid|--unpaid] [--format csv|pdf|text] [--utf8] [--out FILE]\n"
        "  DATE is yyyy-MM-dd or \"yyyy-MM-dd hh:mm:ss\"; --to without a time is the end of that day.");
}

// One pass reads the options in any order; rules that involve two of them are checked after the
// loop, when all are known. A repeated option with a single value overwrites the earlier one,
// while --type adds to its list.
std::optional<ReportRequest> parseReportArguments(const QStringList& args, QString& error)
{
    ReportRequest r;
    static const QStringList typeNames = BuildTicketTypeNames();
    bool haveFrom = false;
    bool haveTo = false;
    // Takes the next argument as the option's value and moves the loop's index past it. An
    // argument starting with "--" is refused as a value, so "--out --utf8" reports a missing value
    // instead of writing to a file called "--utf8".
    auto value = [&](qsizetype& i, const QString& option) -> std::optional<QString> {
        if (i + 1 >= args.size() || args.at(i + 1).startsWith(QStringLiteral("--"))) {
            error = option + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        return args.at(++i);
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!a.startsWith(QStringLiteral("--"))) {
            if (!r.dataDir.isEmpty()) {
                error = QStringLiteral("unexpected argument: ") + a;
                return std::nullopt;
            }
            r.dataDir = a;
        } else if (a == QStringLiteral("--central")) {
            r.central = true;
        } else if (a == QStringLiteral("--utf8")) {
            r.utf8 = true;
        } else if (a == QStringLiteral("--paid") || a == QStringLiteral("--unpaid")) {
            const int want = a == QStringLiteral("--paid") ? 1 : 0;
            // Giving the same option twice is accepted; only the opposite one is an error. The
            // initial -1 means neither was given.
            if (r.paid >= 0 && r.paid != want) {
                error = QStringLiteral("--paid and --unpaid exclude each other");
                return std::nullopt;
            }
            r.paid = want;
        } else if (a == QStringLiteral("--from") || a == QStringLiteral("--to")) {
            const auto v = value(i, a);
            if (!v)
                return std::nullopt;
            const bool to = a == QStringLiteral("--to");
            // Only --to asks for the end of the day, so the same bare date for both options covers
            // that whole day.
            const auto when = parseWhen(*v, to);
            if (!when) {
                error = a + QStringLiteral(": not a date as yyyy-MM-dd[ hh:mm:ss]: ") + *v;
                return std::nullopt;
            }
            (to ? r.to : r.from) = *when;
            (to ? haveTo : haveFrom) = true;
        } else if (a == QStringLiteral("--by")) {
            const auto v = value(i, a);
            if (!v)
                return std::nullopt;
            using B = ReportRequest::By;
            // Tickets is not among the names: it is what r.by keeps when --by is left out.
            static const std::map<QString, B> bys { { QStringLiteral("caller"), B::Caller },
                { QStringLiteral("recver"), B::Recver }, { QStringLiteral("type"), B::Type },
                { QStringLiteral("dept"), B::Dept }, { QStringLiteral("day"), B::Day },
                { QStringLiteral("month"), B::Month } };
            const auto it = bys.find(*v);
            if (it == bys.end()) {
                error = QStringLiteral("--by takes caller, recver, type, dept, day or month, not ") + *v;
                return std::nullopt;
            }
            r.by = it->second;
        } else if (a == QStringLiteral("--format")) {
            const auto v = value(i, a);
            if (!v)
                return std::nullopt;
            if (*v == QStringLiteral("csv"))
                r.format = ReportRequest::Format::Csv;
            else if (*v == QStringLiteral("pdf"))
                r.format = ReportRequest::Format::Pdf;
            else if (*v == QStringLiteral("text"))
                r.format = ReportRequest::Format::Text;
            else {
                error = QStringLiteral("--format takes csv, pdf or text, not ") + *v;
                return std::nullopt;
            }
        } else if (a == QStringLiteral("--caller") || a == QStringLiteral("--out")
            || a == QStringLiteral("--site")) {
            const auto v = value(i, a);
            if (!v)
                return std::nullopt;
            (a == QStringLiteral("--caller") ? r.caller : a == QStringLiteral("--out") ? r.out : r.site) = *v;
        } else if (a == QStringLiteral("--type")) {
            // One or more names, up to the next option.
            const qsizetype before = r.types.size();
            // All arguments up to the next "--" are taken as type names, so a data directory
            // placed right after them would be rejected as an unknown type. It has to come before
            // --type or after a later option.
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QStringLiteral("--"))) {
                const QString name = args.at(++i);
                if (!typeNames.contains(name)) {
                    error = QStringLiteral("unknown ticket type \"%1\"; the types are: %2")
                                .arg(name, typeNames.join(QStringLiteral(" ")));
                    return std::nullopt;
                }
                r.types << name;
            }
            // Compared with the size before this option, so a second --type without names is an
            // error even if the first one had some.
            if (r.types.size() == before) {
                error = QStringLiteral("--type needs at least one type name");
                return std::nullopt;
            }
        } else {
            error = QStringLiteral("unknown option: ") + a;
            return std::nullopt;
        }
    }
    if (r.dataDir.isEmpty()) {
        error = QStringLiteral("no data directory given");
        return std::nullopt;
    }
    if (!haveFrom || !haveTo) {
        error = QStringLiteral("--from and --to are both needed");
        return std::nullopt;
    }
    // Equal times pass, which makes a range of a single second possible.
    if (r.from > r.to) {
        error = QStringLiteral("--from is after --to");
        return std::nullopt;
    }
    if (!r.site.isEmpty() && !r.central) {
        error = QStringLiteral("--site needs --central");
        return std::nullopt;
    }
    // Group numbers come from one Switch.db, while central tickets can belong to many sites.
    if (r.central && r.by == ReportRequest::By::Dept) {
        error = QStringLiteral("--by dept needs a site's own Switch.db; it does not go with --central");
        return std::nullopt;
    }
    return r;
}

TicketFilterControls reportControls(const ReportRequest& r)
{
    using Target = TicketFilterControls::Target;
    using Settlement = TicketFilterControls::Settlement;
    TicketFilterControls f;
    // An empty caller means no limit on the number; otherwise only the calling side is matched,
    // not the called one.
    f.target = r.caller.isEmpty() ? Target::NoLimit : Target::Calling;
    f.queryValue = r.caller;
    f.timeLimit = true;
    f.startDate = r.from.date();
    f.startTime = r.from.time();
    f.endDate = r.to.date();
    f.endTime = r.to.time();
    // Without type names the controls keep their default selection. With names, all types are
    // switched off first and just the named ones on again.
    if (!r.types.isEmpty()) {
        const QStringList names = BuildTicketTypeNames();
        f.types.fill(false);
        for (const QString& t : r.types) {
            const int code = GetTicketHeadTypeToNum(names, t);
            // Guards the array index against a name that has no code, which can occur when a
            // request was not built by parseReportArguments.
            if (code >= 0 && code < int(f.types.size()))
                f.types[size_t(code)] = true;
        }
    }
    f.settlement
        = r.paid < 0 ? Settlement::All : (r.paid == 1 ? Settlement::Settled : Settlement::NotSettled);
    f.site = r.site;
    return f;
}

QString groupCaption(ReportRequest::By by)
{
    using B = ReportRequest::By;
    switch (by) {
    case B::Caller:
        return QStringLiteral("主叫");
    case B::Recver:
        return QStringLiteral("被叫");
    case B::Type:
        return QStringLiteral("类型");
    case B::Dept:
        return QStringLiteral("组号");
    case B::Day:
        return QStringLiteral("日期");
    case B::Month:
        return QStringLiteral("月份");
    case B::Tickets:
        break;
    }
    // Reached for Tickets, which has no group column. The switch has no default, so compilers can
    // warn when a new grouping is added without a caption.
    return QString();
}

// Counts with the request's own condition and no upper ID, so tickets added between two calls can
// change the result.
bool reportTotals(const ScanContext& ctx, const ReportRequest& r, TicketTotals& totals, QString& error)
{
    return queryTotals(ctx, conditionOf(ctx, r), totals, error);
}

// Runs one summary query and turns its rows into table cells, adding up the whole on the way. For
// Dept the caller summary is first folded into groups. The table is emptied at the start and can
// be left with headers but no rows on failure.
bool groupedReport(const ScanContext& ctx, const ReportRequest& r, const QString& switchPath,
    ReportTable& table, QString& error)
{
    using B = ReportRequest::By;
    table = ReportTable {};
    table.headers = { groupCaption(r.by), QStringLiteral("话单条数"), QStringLiteral("合计时长(秒)"),
        QStringLiteral("合计金额") };
    table.kinds = { CsvCell::Text, CsvCell::Number, CsvCell::Number, CsvCell::Number };
    const TicketCondition c = conditionOf(ctx, r);
    // Caller is the starting value because it serves two cases: By::Caller itself and By::Dept,
    // which needs the figures per caller. Both reach the default branch below.
    TicketGrouping grouping = TicketGrouping::Caller;
    switch (r.by) {
    case B::Recver:
        grouping = TicketGrouping::Recver;
        break;
    case B::Type:
        grouping = TicketGrouping::Type;
        break;
    case B::Day:
        grouping = TicketGrouping::Day;
        break;
    case B::Month:
        grouping = TicketGrouping::Month;
        break;
    default:
        break;
    }
    SummaryRows rows;
    if (!groupSummary(ctx, c, grouping, rows, error))
        return false;
    if (r.by == B::Dept) {
        QHash<QString, QString> depts;
        if (!departments(switchPath, depts, error))
            return false;
        // The comparator is a function pointer, so it must be passed to the constructor as well as
        // named in the type. The map's order becomes the order of the rows.
        std::map<QString, SummaryRow, decltype(&deptBefore)> byDept(&deptBefore);
        for (const SummaryRow& row : rows) {
            // The key is trimmed because the codes were trimmed when they were read. Three cases
            // end in the nameless group: a null caller, a caller that is no extension, and an
            // extension whose group number is empty. If extensions 801 and 802 both have group 5,
            // with 3 and 4 tickets, the result is one row "5" with 7.
            const QString dept = row.isNull ? kNoGroup : depts.value(row.key.trimmed(), kNoGroup);
            SummaryRow& d = byDept[dept.isEmpty() ? kNoGroup : dept];
            d.key = dept.isEmpty() ? kNoGroup : dept;
            d.count += row.count;
            d.seconds += row.seconds;
            d.money += row.money;
        }
        rows.clear();
        for (auto& [dept, row] : byDept)
            rows.push_back(row);
    }
    // The whole is summed from the very rows shown, so the last line always agrees with them.
    for (const SummaryRow& row : rows) {
        table.rows.push_back({ groupText(r.by, row), QString::number(row.count), QString::number(row.seconds),
            FormatMoney(row.money) });
        // Kept in step with table.rows, one entry per row: reportPdfData formats this value by the
        // same index instead of parsing the money text back.
        table.rowMoney.push_back(row.money);
        table.count += row.count;
        table.seconds += row.seconds;
        table.money += row.money;
    }
    return true;
}

// Builds the complete file in memory and encodes it once at the end. The header passes no cell
// kinds; rows and the whole share those of the table.
QByteArray groupedCsv(const ReportTable& table, bool utf8)
{
    QString text = csvLine(table.headers, {});
    for (const QStringList& row : table.rows)
        text += csvLine(row, table.kinds);
    text += csvLine({ QStringLiteral("合计"), QString::number(table.count), QString::number(table.seconds),
                        FormatMoney(table.money) },
        table.kinds);
    return utf8 ? text.toUtf8() : toAnsi(text);
}

bool writeTicketsCsv(const ScanContext& ctx, const ReportRequest& r, QIODevice& out, QString& error)
{
    TicketCondition c = conditionOf(ctx, r);
    TicketTotals totals;
    if (!queryTotals(ctx, c, totals, error))
        return false;
    // The totals are taken first and their highest ID bounds the reads that follow. Tickets added
    // during the export with higher IDs are then missing from both the list and the last line,
    // which keeps the two in agreement.
    c.maxId = totals.maxId;
    const QStringList names = BuildTicketTypeNames();
    const QString last = csvLine({ totalsLine(totals.count, totals.total) }, {});
    if (!r.utf8) {
        qint64 written = 0;
        // The ANSI path leaves header and rows to writeTicketCsv. The totals line follows only if
        // that succeeded, so a failed export does not end like a complete one.
        return writeTicketCsv(ctx, c, names, out, written, error) && put(out, toAnsi(last), error);
    }
    // UTF-8: the same lines, row by row from the pane's list reads.
    if (!put(out, csvLine(ticketGridHeaders(), ticketCsvColumns(), 3).toUtf8(), error))
        return false;
    ListStart from { 0, QString(), false };
    std::vector<TicketRow> rows;
    while (true) {
        // Reading and writing in pages of 4096 rows keeps memory use flat however many tickets
        // match.
        if (!fetchTicketRows(ctx.db, c, from, c.maxId, 4096, rows, error, ctx.source))
            return false;
        QString text;
        for (const TicketRow& row : rows)
            text += csvLine(ticketCells(row, names), ticketCsvColumns(), 3);
        if (!put(out, text.toUtf8(), error))
            return false;
        // A short page is the last one. With exactly 8192 tickets both pages are full, and a third
        // read that finds none ends the loop.
        if (rows.size() < 4096)
            break;
        // Where sites share IDs, the next page goes on after the pair of ID and site: if a page
        // ends with ticket 5000 of one site, ticket 5000 of another may still follow, and starting
        // at 5001 would skip it. Where an ID is unique, the next page simply starts at the last ID
        // plus one.
        from = ListStart { rows.back().ID, rows.back().site, true };
        if (!c.sitesShareIds)
            from = ListStart { rows.back().ID + 1, QString(), false };
    }
    return put(out, last.toUtf8(), error);
}

bool writeTicketsText(const ScanContext& ctx, const ReportRequest& r, QIODevice& out, QString& error)
{
    TicketCondition c = conditionOf(ctx, r);
    TicketTotals totals;
    if (!queryTotals(ctx, c, totals, error))
        return false;
    // Same bound as in the CSV export: rows stop at the highest ID the totals saw.
    c.maxId = totals.maxId;
    const QStringList names = BuildTicketTypeNames();
    // Widths fitting the exchange's fields; a longer text widens its line only.
    const std::vector<int> widths { 8, 8, 6, 18, 12, 10, 19, 8, 7, 9 };
    // Goes with widths by position. The lambda below indexes both without a check, so each needs
    // an entry for every column of ticketGridHeaders and ticketCells; a new column means extending
    // both.
    const std::vector<bool> right { true, false, false, false, false, false, false, true, true, true };
    auto line = [&](const QStringList& cells) -> QString {
        QString text;
        for (int i = 0; i < cells.size(); ++i)
            text += pad(cells.at(i), widths[size_t(i)], right[size_t(i)]) + QLatin1Char(' ');
        return text.trimmed() + QLatin1Char('\n');
    };
    // The text form is UTF-8 whatever r.utf8 says; that flag matters for CSV.
    if (!put(out, line(ticketGridHeaders()).toUtf8(), error))
        return false;
    ListStart from { 0, QString(), false };
    std::vector<TicketRow> rows;
    while (true) {
        if (!fetchTicketRows(ctx.db, c, from, c.maxId, 4096, rows, error, ctx.source))
            return false;
        QString text;
        for (const TicketRow& row : rows)
            text += line(ticketCells(row, names));
        if (!put(out, text.toUtf8(), error))
            return false;
        if (rows.size() < 4096)
            break;
        // Continues by ID and site or by the next ID, for the same reason as in writeTicketsCsv.
        from = c.sitesShareIds ? ListStart { rows.back().ID, rows.back().site, true }
                               : ListStart { rows.back().ID + 1, QString(), false };
    }
    return put(out, (totalsLine(totals.count, totals.total) + QLatin1Char('\n')).toUtf8(), error);
}

QString tableText(const ReportTable& table)
{
    // One width per header. All cells, those of the whole included, are measured before any line
    // is built, since a later row can still widen a column.
    std::vector<int> widths(size_t(table.headers.size()), 0);
    auto widen = [&](const QStringList& cells) {
        for (int i = 0; i < cells.size() && size_t(i) < widths.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], textWidth(cells.at(i)));
    };
    const QStringList whole { QStringLiteral("合计"), QString::number(table.count),
        QString::number(table.seconds), FormatMoney(table.money) };
    widen(table.headers);
    widen(whole);
    for (const QStringList& row : table.rows)
        widen(row);
    auto line = [&](const QStringList& cells) -> QString {
        QString text;
        // The first column holds the group and is aligned left, the figures after it right. Rows
        // must not have more cells than the header, as widths is indexed without a check here.
        for (int i = 0; i < cells.size(); ++i)
            text += pad(cells.at(i), widths[size_t(i)], i > 0) + QStringLiteral("  ");
        return text.trimmed() + QLatin1Char('\n');
    };
    QString text = line(table.headers);
    for (const QStringList& row : table.rows)
        text += line(row);
    text += line(whole);
    text += totalsLine(table.count, table.money) + QLatin1Char('\n');
    return text;
}

// Fills the layout for either kind of report; on failure data can already hold part of it, so it
// is usable only when true is returned. Unlike the CSV and text lists, the ticket report holds all
// its rows in memory at once.
bool reportPdfData(const ScanContext& ctx, const ReportRequest& r, const QString& switchPath,
    const QDate& today, TicketReportData& data, QString& error)
{
    const TicketFilterControls controls = reportControls(r);
    if (r.by == ReportRequest::By::Tickets) {
        data = TicketReportData::ticketReport();
        TicketCondition c = conditionOf(ctx, r);
        TicketTotals totals;
        if (!queryTotals(ctx, c, totals, error))
            return false;
        // Set before the rows are read, so that the last row counts the tickets listed above it.
        c.maxId = totals.maxId;
        if (!ticketReportRows(ctx, c, data.rows, error))
            return false;
        // Seven cells to match the ticket layout: the label, the count, four empty ones and the
        // money.
        data.rows.push_back({ QStringLiteral("合计"), QString::number(totals.count), QString(), QString(),
            QString(), QString(), reportMoney(totals.total) });
    } else {
        data = TicketReportData::summaryReport();
        // The summary layout is shared by all groupings, so its first caption is replaced by that
        // of the grouping asked for.
        data.captions[0] = groupCaption(r.by);
        ReportTable table;
        if (!groupedReport(ctx, r, switchPath, table, error))
            return false;
        for (size_t i = 0; i < table.rows.size(); ++i) {
            // Cell 2 holds the seconds as plain digits written by groupedReport, so they can be
            // read back as a number and shown as hours, minutes and seconds. Changing the cell
            // order or format there breaks this.
            const QStringList& row = table.rows[i];
            data.rows.push_back({ row.at(0), row.at(1), SecondsToHms(row.at(2).toLongLong()),
                reportMoney(table.rowMoney[i]) });
        }
        data.rows.push_back({ QStringLiteral("合计"), QString::number(table.count),
            SecondsToHms(table.seconds), reportMoney(table.money) });
    }
    // Both kinds of report get their labels here, with the period taken from the same controls the
    // filter was built from. The date comes from the caller, so the result does not depend on the
    // clock.
    data.timeLimit = timeLimitLabel(controls);
    data.printDate = printDateLabel(today);
    return true;
}

} // namespace quorvel

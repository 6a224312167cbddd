#pragma once

#include "app/CsvText.h"
#include "app/Money.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketReportData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QIODevice;

namespace quorvel {

// A report from the command line (quorvel-report, for cron and scripts):
// the ticket pane's filter and its queries, written as CSV, text or PDF.
// Everything it reads goes through the pane's own query code
// (TicketQueries), so its figures are the pane's for the same filter.
struct ReportRequest {
    enum class By { Tickets, Caller, Recver, Type, Dept, Day, Month };
    enum class Format { Csv, Pdf, Text };

    QString dataDir;
    bool central = false;
    QString site; // with central: one site (empty: every site)
    QDateTime from;
    QDateTime to; // both ends inclusive
    By by = By::Tickets;
    QString caller;    // empty: every caller
    QStringList types; // ticket type names; empty: every type
    int paid = -1;     // 1 settled, 0 not settled, -1 either
    Format format = Format::Csv;
    bool utf8 = false; // CSV in UTF-8 instead of GBK
    QString out;       // empty: standard output
};

// The usage text of quorvel-report.
QString reportUsage();

// The arguments after the program's name. Nothing, with error set, when
// they do not make a request: an unknown option, a date that is not
// yyyy-MM-dd[ hh:mm:ss], an unknown type name, --from after --to. --to
// without a time is the end of that day.
std::optional<ReportRequest> parseReportArguments(const QStringList& args, QString& error);

// The pane's filter controls for a request (the pane's condition is built
// from them by BuildTicketFilter).
TicketFilterControls reportControls(const ReportRequest& r);

// What a report shows: the header, a line per ticket or group, and the
// whole (tickets, seconds, money).
struct ReportTable {
    QStringList headers;
    std::vector<CsvCell> kinds;
    std::vector<QStringList> rows;
    std::vector<Money> rowMoney; // the money of each row
    qint64 count = 0;
    qint64 seconds = 0;
    Money money;
};

// The caption of a grouping's first column ("主叫", "被叫", "类型", "组号",
// "日期", "月份").
QString groupCaption(ReportRequest::By by);

// Runs a grouped report (by is not Tickets) on the scan's connection: the
// pane's summaries, and for Dept the caller summary added up by the group
// number (CsDept) of the caller's extension in switchPath ("未分组" for a
// caller that is no extension). Rows in the group's order, the whole from
// the pane's totals.
bool groupedReport(const ScanContext& ctx, const ReportRequest& r, const QString& switchPath,
    ReportTable& table, QString& error);

// A grouped report as CSV: the header, a row per group (group, tickets,
// seconds, money with two decimals last), then "合计" with the whole; CR LF,
// formula-safe fields, GBK unless utf8.
QByteArray groupedCsv(const ReportTable& table, bool utf8);

// The tickets of the request as CSV: the pane's ticket export (its header,
// a line per ticket), then the totals line of the pane as the last line.
bool writeTicketsCsv(const ScanContext& ctx, const ReportRequest& r, QIODevice& out, QString& error);

// The tickets of the request as text for a terminal: columns padded to
// their widths, the totals line last; streamed in ID order.
bool writeTicketsText(const ScanContext& ctx, const ReportRequest& r, QIODevice& out, QString& error);

// A table as text for a terminal: columns padded, the totals line last.
QString tableText(const ReportTable& table);

// What the PDF shows: the pane's ticket report (by Tickets) or its summary
// report layout with the group's caption, and the totals line as last row.
bool reportPdfData(const ScanContext& ctx, const ReportRequest& r, const QString& switchPath,
    const QDate& today, TicketReportData& data, QString& error);

// The totals of the request as the pane counts them.
bool reportTotals(const ScanContext& ctx, const ReportRequest& r, TicketTotals& totals, QString& error);

} // namespace quorvel

// quorvel-report: the ticket pane's figures from the command line, for cron
// and scripts. It reads bill.db (or the central store) through a read-only
// connection with the pane's own queries, so it never blocks the link or
// the pane, and its figures are the pane's for the same filter. The report
// goes to standard output or, written whole before it replaces anything, to
// --out FILE; a failure exits non-zero with its reason on standard error.
#include "app/TextCodec.h"
#include "central/CentralSettings.h"
#include "tickets/ScanCrew.h"
#include "tickets/ScheduledReport.h"
#include "tickets/TicketCsv.h"
#include "tickets/TicketScan.h"
#include "tickets/TicketSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

#if defined(QUORVEL_REPORT_PDF)
#include "ui/ticketreports/TicketReportView.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#endif

using namespace quorvel;

namespace {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

void printLine(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    std::fflush(to);
}

void quietOnTerminal(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printLine(stderr, msg);
}

int failed(const QString& why)
{
    printLine(stderr, QStringLiteral("quorvel-report: ") + why);
    return kFailed;
}

std::optional<TicketSource> sourceOf(const ReportRequest& r, QString& error)
{
    if (!r.central) {
        const QString bill = QDir(r.dataDir).filePath(QStringLiteral("bill.db"));
        if (!QFile::exists(bill)) {
            error = QStringLiteral("no bill.db in ") + r.dataDir;
            return std::nullopt;
        }
        return TicketSource(bill);
    }
    const central::CentralSettings s = central::CentralSettings::load(r.dataDir);
    // Every site is read: the site name plays no part.
    if (const QString why = s.connectionProblem(); !why.isEmpty()) {
        error = QStringLiteral("central.ini: ") + why;
        return std::nullopt;
    }
    CentralConnection c;
    c.host = s.host;
    c.port = s.port;
    c.database = s.database;
    c.user = s.user;
    c.password = central::readPassword(r.dataDir, error);
    c.sslMode = s.sslMode;
    c.sslRootCert = s.sslRootCert;
    if (!error.isEmpty())
        return std::nullopt;
    return TicketSource::central(c);
}

// Writes through write() to --out (replaced only when complete) or stdout.
bool writeOut(const ReportRequest& r, const std::function<bool(QIODevice&, QString&)>& write, QString& error)
{
    if (!r.out.isEmpty()) {
        bool refused = false;
        return saveFileAtomically(r.out, write, error, refused);
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write to standard output");
        return false;
    }
    return write(out, error) && out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (const QString missing = ansiCodecMissingText(); !missing.isEmpty()) {
        printLine(stderr, QStringLiteral("quorvel-report: ") + missing);
        return kFailed;
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        printLine(stdout, reportUsage());
        return kOk;
    }
    QString error;
    const auto request = parseReportArguments(args, error);
    if (!request) {
        printLine(stderr, QStringLiteral("quorvel-report: ") + error);
        printLine(stderr, reportUsage());
        return kUsage;
    }
    const ReportRequest& r = *request;
    qInstallMessageHandler(quietOnTerminal);
    std::unique_ptr<QCoreApplication> app;
    if (r.format == ReportRequest::Format::Pdf) {
#if defined(QUORVEL_REPORT_PDF)
        // Pages are painted without a screen (cron has none).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
#else
        printLine(stderr, QStringLiteral("quorvel-report: this build has no PDF (built without the UI)"));
        return kUsage;
#endif
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const auto source = sourceOf(r, error);
    if (!source)
        return failed(error);
    ReadConnection conn(*source);
    if (!conn.isOpen())
        return failed(conn.error());
    ScanContext ctx;
    ctx.source = *source;
    ctx.db = conn.db();
    // Long scans are split over a few read-only connections, as the pane
    // splits them (WAL: none of them holds up the program storing tickets).
    ctx.threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    ctx.crew = std::make_shared<ScanCrew>(ctx.source, ctx.threads);
    const QString switchPath = QDir(r.dataDir).filePath(QStringLiteral("Switch.db"));

    bool ok = false;
    switch (r.format) {
    case ReportRequest::Format::Csv:
        if (r.by == ReportRequest::By::Tickets) {
            ok = writeOut(
                r, [&](QIODevice& out, QString& e) { return writeTicketsCsv(ctx, r, out, e); }, error);
        } else {
            ReportTable table;
            ok = groupedReport(ctx, r, switchPath, table, error)
                && writeOut(
                    r,
                    [&](QIODevice& out, QString& e) {
                        const QByteArray bytes = groupedCsv(table, r.utf8);
                        if (out.write(bytes) == bytes.size())
                            return true;
                        e = out.errorString();
                        return false;
                    },
                    error);
        }
        break;
    case ReportRequest::Format::Text:
        if (r.by == ReportRequest::By::Tickets) {
            ok = writeOut(
                r, [&](QIODevice& out, QString& e) { return writeTicketsText(ctx, r, out, e); }, error);
        } else {
            ReportTable table;
            ok = groupedReport(ctx, r, switchPath, table, error)
                && writeOut(
                    r,
                    [&](QIODevice& out, QString& e) {
                        const QByteArray bytes = tableText(table).toUtf8();
                        if (out.write(bytes) == bytes.size())
                            return true;
                        e = out.errorString();
                        return false;
                    },
                    error);
        }
        break;
    case ReportRequest::Format::Pdf: {
#if defined(QUORVEL_REPORT_PDF)
        TicketReportData data;
        if (!reportPdfData(ctx, r, switchPath, QDate::currentDate(), data, error))
            break;
        if (!r.out.isEmpty()) {
            ok = ui::saveTicketReportPdf(data, r.out, error);
            break;
        }
        // To standard output through a file of its own.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QFile pdf(path);
        ok = dir.isValid() && ui::saveTicketReportPdf(data, path, error) && pdf.open(QIODevice::ReadOnly)
            && writeOut(
                r,
                [&](QIODevice& out, QString& e) {
                    const QByteArray bytes = pdf.readAll();
                    if (out.write(bytes) == bytes.size())
                        return true;
                    e = out.errorString();
                    return false;
                },
                error);
#endif
        break;
    }
    }
    if (!ok)
        return failed(error.isEmpty() ? QStringLiteral("the report could not be made") : error);
    return kOk;
}

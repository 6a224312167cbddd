/*
 * Paints a ticket report on a QPrinter and offers it as a preview or a PDF file. layoutFor
 * measures the printer, pagesFor turns the row counts into a page total, and paintTicketReport
 * draws with the same figures, so the page total printed in the labels agrees with the pages
 * drawn. The preview and the PDF share paintTicketReport but lay out on different printers.
 */
#include "ui/ticketreports/TicketReportView.h"

#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <algorithm>

namespace quorvel::ui {

namespace {

// Sizes are in the printer's device pixels, and the row counts are whole detail lines. Both counts
// are kept at 1 or more, since pagesFor divides by pageRows.
struct Layout {
    QFont titleFont;
    QFont labelFont;
    QFont bodyFont;
    int width = 0;
    int height = 0;
    int line = 0;
    int titleHeight = 0;
    int headerHeight = 0;
    int firstPageRows = 1;
    int pageRows = 1;
};

Layout layoutFor(const TicketReportData& data, QPrinter& printer)
{
    Layout l;
    l.titleFont = QFont(QStringLiteral("WenQuanYi Micro Hei"), 16, QFont::Bold);
    l.labelFont = QFont(QStringLiteral("WenQuanYi Micro Hei"), 9);
    l.bodyFont = QFont(QStringLiteral("WenQuanYi Micro Hei"), 9);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    l.width = page.width();
    l.height = page.height();
    // Measured for the printer, not the screen, so the height fits its resolution; a line is 1.3
    // font heights.
    l.line = QFontMetrics(l.bodyFont, &printer).height() * 13 / 10;
    l.titleHeight = QFontMetrics(l.titleFont, &printer).height() * 2;
    // paintTicketReport moves down by 1, 1/4, 1 and 1/2 lines before the first detail row, 2.75 in
    // all, so the 3 set aside here cover it. Change the two together.
    l.headerHeight = l.line * 3; // labels, captions, space for the rules
    l.pageRows = std::max(1, (l.height - l.headerHeight) / l.line);
    l.firstPageRows = std::max(1, (l.height - l.titleHeight - l.headerHeight) / l.line);
    Q_UNUSED(data);
    return l;
}

int pagesFor(const TicketReportData& data, const Layout& l)
{
    const int rows = int(data.rows.size());
    if (rows <= l.firstPageRows)
        return 1;
    // Rounds up the rows left after the first page. With 44 rows on the first page and 47 on later
    // ones, 91 rows take 2 pages and 92 take 3. A report without rows still gets one page, with
    // its title and captions.
    return 1 + (rows - l.firstPageRows + l.pageRows - 1) / l.pageRows;
}

// Turns relative widths into pixel edges, one more than there are columns. Edges come from the
// running sum, not from adding rounded widths, so rounding does not pile up: widths 1, 1 and 2 on
// 1000 pixels give 0, 250, 500 and 1000.
std::vector<int> columnEdges(const TicketReportData& data, int width)
{
    double sum = 0;
    for (double w : data.widths)
        sum += w;
    std::vector<int> edges { 0 };
    double at = 0;
    for (double w : data.widths) {
        at += w;
        edges.push_back(int(width * at / sum));
    }
    return edges;
}

void drawCells(QPainter& p, const TicketReportData& data, const std::vector<int>& edges, int y, int h,
    const QStringList& cells, bool header)
{
    const int pad = h / 6;
    // Columns past the captions or the edges are not drawn. A row with too few cells leaves
    // blanks, as value() returns an empty string past the end.
    for (int c = 0; c < int(data.captions.size()) && c + 1 < int(edges.size()); ++c) {
        const QRect r(edges[size_t(c)] + pad, y, edges[size_t(c) + 1] - edges[size_t(c)] - 2 * pad, h);
        const bool right = !header && size_t(c) < data.rightAligned.size() && data.rightAligned[size_t(c)];
        p.drawText(r,
            Qt::AlignVCenter | (header ? Qt::AlignHCenter : (right ? Qt::AlignRight : Qt::AlignLeft)),
            cells.value(c));
    }
}

} // namespace

int ticketReportPages(const TicketReportData& data, QPrinter& printer)
{
    return pagesFor(data, layoutFor(data, printer));
}

int paintTicketReport(const TicketReportData& data, QPrinter& printer)
{
    const Layout l = layoutFor(data, printer);
    const int pages = pagesFor(data, l);
    const std::vector<int> edges = columnEdges(data, l.width);
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    // Runs on across the pages, so a new page starts with the row after the last one drawn.
    size_t next = 0;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        int y = 0;
        if (page == 1) {
            p.setFont(l.titleFont);
            p.drawText(QRect(0, 0, l.width, l.titleHeight), Qt::AlignCenter, data.title);
            y += l.titleHeight;
        }
        p.setFont(l.labelFont);
        const QRect labels(0, y, l.width, l.line);
        p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, data.timeLimit);
        p.drawText(labels, Qt::AlignHCenter | Qt::AlignVCenter, data.printDate);
        p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, TicketReportData::pageNumbering(page, pages));
        y += l.line + l.line / 4;
        p.setPen(QPen(Qt::black, std::max(1, l.line / 12)));
        p.drawLine(0, y, l.width, y);
        p.setFont(l.bodyFont);
        drawCells(p, data, edges, y, l.line, data.captions, true);
        y += l.line;
        p.drawLine(0, y, l.width, y);
        y += l.line / 2;
        const int rows = page == 1 ? l.firstPageRows : l.pageRows;
        for (int i = 0; i < rows && next < data.rows.size(); ++i, ++next) {
            drawCells(p, data, edges, y, l.line, data.rows[next], false);
            y += l.line;
        }
    }
    p.end();
    return pages;
}

bool saveTicketReportPdf(const TicketReportData& data, const QString& path, QString& error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(data.caption);
    if (paintTicketReport(data, printer) == 0) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    // A page count alone does not show that a file is there, so the path is looked at too.
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

void showTicketReportPreview(const TicketReportData& data, QWidget* parent, const ReportFileChooser& choose)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(data.caption);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(data.caption);
    // Runs when the dialog wants its pages, on the printer it passes, so the layout is measured
    // anew for that printer. The lambdas here hold references to data and choose, which last
    // because exec() blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&data](QPrinter* target) { paintTicketReport(data, *target); });
    if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
        QAction* pdf = bar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&dialog, &data, &choose] {
            const QString path = choose ? choose(&dialog, QStringLiteral("保存为PDF"),
                                     data.title + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"))
                                        : QString();
            if (path.isEmpty())
                return;
            QString error;
            if (!saveTicketReportPdf(data, path, error))
                QMessageBox::information(&dialog, data.caption,
                    QStringLiteral("错误描述：") + error + QStringLiteral("\n错误代码：-1"));
        });
    }
    dialog.exec();
}

} // namespace quorvel::ui

#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

// What a printed ticket report shows: the preview window's caption, the
// title of its report header, the page header's captions and labels, and the
// detail lines as formatted texts. The UI lays it out on pages; tests read it.
struct TicketReportData {
    QString caption; // "话单打印" / "话单统计打印"
    QString title;   // "详细话单表" / "分机话费汇总表"
    QStringList captions;
    std::vector<double> widths; // relative column widths
    std::vector<bool> rightAligned;
    QString timeLimit; // lblTimeLimit
    QString printDate; // lblPrintDate
    std::vector<QStringList> rows;

    // The page numbering of the page header, %P and %p filled in.
    static QString pageNumbering(int page, int pages)
    {
        return QStringLiteral("共%P页 第%p页")
            .replace(QStringLiteral("%P"), QString::number(pages))
            .replace(QStringLiteral("%p"), QString::number(page));
    }

    static TicketReportData ticketReport()
    {
        TicketReportData d;
        d.caption = QStringLiteral("话单打印");
        d.title = QStringLiteral("详细话单表");
        d.captions = { QStringLiteral("流水号"), QStringLiteral("主叫号码"), QStringLiteral("被叫号码"),
            QStringLiteral("被叫地名"), QStringLiteral("始话时间"), QStringLiteral("通话时长"),
            QStringLiteral("话费") };
        d.widths = { 1.0, 1.1, 1.7, 1.4, 2.0, 1.1, 1.3 };
        d.rightAligned = { false, false, false, false, false, false, true };
        return d;
    }

    static TicketReportData summaryReport()
    {
        TicketReportData d;
        d.caption = QStringLiteral("话单统计打印");
        d.title = QStringLiteral("分机话费汇总表");
        d.captions = { QStringLiteral("主叫"), QStringLiteral("话单条数"), QStringLiteral("合计时长"),
            QStringLiteral("合计金额") };
        d.widths = { 1.0, 1.0, 1.0, 1.3 };
        d.rightAligned = { false, true, true, true };
        return d;
    }
};

} // namespace quorvel

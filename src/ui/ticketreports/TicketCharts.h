#pragma once

#include "ui/tickets/TicketReports.h"

#include <QStringList>

class QChartView;
class QChart;

namespace quorvel::ui {

// The ticket pane's charts, with Qt Charts.
class TicketCharts : public TicketChartsView {
    Q_OBJECT
public:
    explicit TicketCharts(QWidget* parent = nullptr);

    void setSummaries(
        const SummaryRows& types, const SummaryRows& callers, const QStringList& typeNames) override;
    void clear() override;

    QChartView* typeChart() const { return m_typeView; }
    QChartView* callerChart() const { return m_callerView; }
    const SummaryRows& topCallers() const override { return m_top; }

    // The money axis: from 0 to the top in round steps (1, 2, 2.5 or 5 times
    // a power of ten, two to four of them), the top above the largest
    // value.
    struct MoneyAxis {
        double step = 1;
        double top = 1;
    };
    static MoneyAxis moneyAxis(double largest);
    // A bar's label: its amount in yuan with two decimals.
    static QString moneyLabel(double yuan);

private:
    QChartView* m_typeView = nullptr;
    QChartView* m_callerView = nullptr;
    SummaryRows m_top;
};

} // namespace quorvel::ui

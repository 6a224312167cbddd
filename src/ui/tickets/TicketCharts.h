#pragma once

#include "tickets/TicketQueries.h"

#include <QStringList>
#include <QWidget>

class QChartView;
class QChart;

namespace quorvel::ui {

// Beside the summary grids: the charge by ticket type and the callers with
// the highest charge, drawn from the same summary rows as the grids.
class TicketCharts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopCallers = 10;

    explicit TicketCharts(QWidget* parent = nullptr);

    void setSummaries(const SummaryRows& types, const SummaryRows& callers, const QStringList& typeNames);
    void clear();

    QChartView* typeChart() const { return m_typeView; }
    QChartView* callerChart() const { return m_callerView; }
    // The callers the second chart shows, highest charge first.
    const SummaryRows& topCallers() const { return m_top; }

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

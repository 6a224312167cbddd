#include "ui/ticketreports/TicketCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace quorvel::ui {

namespace {

QChart* barChart(
    const QString& title, const QStringList& categories, const QList<qreal>& values, bool horizontal)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(QStringLiteral("合计金额（元）"));
    set->setColor(QColor(68, 114, 196));
    for (qreal v : values)
        *set << v;
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    chart->addSeries(series);
    // Each bar's amount, with two decimals, stands in its name.
    auto* names = new QBarCategoryAxis;
    QStringList labelled;
    for (int i = 0; i < categories.size(); ++i)
        labelled << categories.at(i) + QStringLiteral("  ") + TicketCharts::moneyLabel(values.value(i));
    names->append(labelled);
    QFont small = names->labelsFont();
    small.setPointSize(7);
    names->setLabelsFont(small);
    // The names stand whole: the bars give way to them.
    names->setTruncateLabels(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* money = new QValueAxis;
    const TicketCharts::MoneyAxis axis
        = TicketCharts::moneyAxis(values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()));
    money->setRange(0, axis.top);
    money->setTickType(QValueAxis::TicksDynamic);
    money->setTickAnchor(0);
    money->setTickInterval(axis.step);
    money->setLabelFormat(axis.step < 1 ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
    money->setLabelsFont(small);
    chart->addAxis(names, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(money, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(names);
    series->attachAxis(money);
    return chart;
}

qreal yuan(Money m)
{
    return qRound64(m.toDouble() * 100) / 100.0;
}

} // namespace

TicketCharts::MoneyAxis TicketCharts::moneyAxis(double largest)
{
    MoneyAxis a;
    if (!(largest > 0))
        return a; // 0 to 1 in steps of 1
    // Room above the largest bar, then the smallest round step that needs
    // at most four steps (the charts are narrow on a small screen).
    const double wanted = largest * 1.1;
    const double power = std::pow(10.0, std::floor(std::log10(wanted / 4)));
    for (double m : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        a.step = m * power;
        if (wanted / a.step <= 4)
            break;
    }
    a.top = std::ceil(wanted / a.step - 1e-9) * a.step;
    return a;
}

QString TicketCharts::moneyLabel(double yuan)
{
    return QString::number(yuan, 'f', 2);
}

TicketCharts::TicketCharts(QWidget* parent)
    : TicketChartsView(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_typeView = new QChartView(this);
    m_typeView->setObjectName(QStringLiteral("typeChart"));
    m_callerView = new QChartView(this);
    m_callerView->setObjectName(QStringLiteral("callerChart"));
    for (QChartView* v : { m_typeView, m_callerView }) {
        v->setRenderHint(QPainter::Antialiasing);
        // Small enough for the summaries to fit a 1024x768 screen.
        v->setMinimumSize(240, 170);
        box->addWidget(v);
    }
    clear();
}

void TicketCharts::clear()
{
    setSummaries({}, {}, {});
}

void TicketCharts::setSummaries(
    const SummaryRows& types, const SummaryRows& callers, const QStringList& typeNames)
{
    QStringList names;
    QList<qreal> values;
    // Bars across, so that the type names stand whole beside them; the first
    // type at the top.
    for (auto it = types.rbegin(); it != types.rend(); ++it) {
        const int code = it->key.toInt();
        names << (code >= 0 && code < typeNames.size() ? typeNames.at(code) : it->key);
        values << yuan(it->money);
    }
    QChart* old = m_typeView->chart();
    m_typeView->setChart(barChart(QStringLiteral("话费（按话单类型）"), names, values, true));
    delete old;

    m_top = callers;
    std::stable_sort(m_top.begin(), m_top.end(),
        [](const SummaryRow& a, const SummaryRow& b) { return a.money > b.money; });
    if (m_top.size() > size_t(kTopCallers))
        m_top.resize(size_t(kTopCallers));
    names.clear();
    values.clear();
    // Highest at the top: a horizontal chart draws its first category lowest.
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it) {
        names << (it->isNull ? QStringLiteral("（空）") : it->key);
        values << yuan(it->money);
    }
    old = m_callerView->chart();
    m_callerView->setChart(
        barChart(QStringLiteral("话费最高的%1个主叫").arg(kTopCallers), names, values, true));
    delete old;
}

} // namespace quorvel::ui

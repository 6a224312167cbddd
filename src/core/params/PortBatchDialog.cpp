#include "params/PortBatchDialog.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "params/ParamTable.h"

#include <algorithm>

namespace quorvel {

PortBatchDialog::PortBatchDialog(ParamTableHost& host, std::vector<PortBatchItem> items, Engine engine)
    : m_host(host)
    , m_items(std::move(items))
    , m_engine(std::move(engine))
{
    m_state.resize(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        m_state[i].value = m_items[i].value;
}

PortBatchDialog::~PortBatchDialog() = default;

QString PortBatchDialog::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Read:
        return QStringLiteral("Read");
    case Mode::Replace:
        return QStringLiteral("Replace");
    case Mode::Unified:
        return QStringLiteral("Unified");
    }
    return {};
}

void PortBatchDialog::setMode(Mode mode)
{
    m_mode = mode;
    modeChanged();
    Q_EMIT changed();
}

bool PortBatchDialog::checked(int index) const
{
    return validIndex(index) && m_state[size_t(index)].checked;
}

bool PortBatchDialog::enabled(int index) const
{
    return validIndex(index) && m_state[size_t(index)].enabled;
}

void PortBatchDialog::setChecked(int index, bool on)
{
    if (!validIndex(index) || (on && !enabled(index)))
        return;
    m_state[size_t(index)].checked = on;
    for (int other : gangedWith(index))
        if (validIndex(other) && (!on || enabled(other)))
            m_state[size_t(other)].checked = on;
    Q_EMIT changed();
}

void PortBatchDialog::setEnabled(int index, bool on)
{
    if (!validIndex(index))
        return;
    State& s = m_state[size_t(index)];
    s.enabled = on;
    if (!on)
        s.checked = false;
}

const QString& PortBatchDialog::value(int index) const
{
    static const QString none;
    return validIndex(index) ? m_state[size_t(index)].value : none;
}

void PortBatchDialog::setValue(int index, const QString& text)
{
    if (validIndex(index))
        m_state[size_t(index)].value = text;
}

int PortBatchDialog::indexOf(const QString& caption) const
{
    for (int i = 0; i < itemCount(); ++i)
        if (m_items[size_t(i)].caption == caption)
            return i;
    return -1;
}

int PortBatchDialog::position(int index) const
{
    return validIndex(index) ? int(m_items[size_t(index)].lines.indexOf(value(index))) : -1;
}

QString PortBatchDialog::twoDigits(int item)
{
    return QStringLiteral("%1").arg(item, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> PortBatchDialog::wholeIn(int index, qint64 min, qint64 max)
{
    const auto n = numberFromText(trimmed(index));
    const qint64 whole = n ? RoundHalfEven(*n) : 0;
    if (!n || whole < min || whole > max) {
        refuse(QStringLiteral("参数只能在%1到%2之间").arg(min).arg(max));
        return std::nullopt;
    }
    return whole;
}

std::optional<Money> PortBatchDialog::amountIn(int index, qint64 min, qint64 max)
{
    const auto n = numberFromText(trimmed(index));
    const auto amount = n ? moneyFromDouble(*n) : std::nullopt;
    if (!amount || *n < double(min) || *n > double(max)) {
        refuse(QStringLiteral("参数只能在%1到%2之间").arg(min).arg(max));
        return std::nullopt;
    }
    return amount;
}

QStringList PortBatchDialog::numbers(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString::number(n);
    return out;
}

void PortBatchDialog::selectAll()
{
    for (State& s : m_state)
        if (s.enabled)
            s.checked = true;
    Q_EMIT changed();
}

void PortBatchDialog::clearAll()
{
    for (State& s : m_state)
        if (s.enabled)
            s.checked = false;
    Q_EMIT changed();
}

const PortCounts& PortBatchDialog::counts() const
{
    static const PortCounts none;
    const PortCounts* c = m_host.context().counts;
    return c ? *c : none;
}

bool PortBatchDialog::refuse(const QString& text)
{
    m_host.ui().messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle), text);
    return false;
}

bool PortBatchDialog::accept()
{
    if (m_finished)
        return false;
    const QString start = m_start.trimmed();
    const QString end = m_end.trimmed();
    if (start.isEmpty())
        return refuse(QStringLiteral("请设置开始端口！"));
    if (end.isEmpty())
        return refuse(QStringLiteral("请设置结束端口！"));
    // A text that is no port number counts as no port at all.
    bool okStart = false;
    bool okEnd = false;
    const int first = start.toInt(&okStart);
    const int last = end.toInt(&okEnd);
    if (!okStart || first < firstNumber())
        return refuse(QStringLiteral("请设置开始端口！"));
    if (!okEnd || last < firstNumber())
        return refuse(QStringLiteral("请设置结束端口！"));
    if (last < first)
        return refuse(QStringLiteral("结束端口必须大于开始端口"));
    const int lastIndex = inService() - 1;
    if (first - firstNumber() > lastIndex)
        return refuse(QStringLiteral("开始端口超出系统可用端口，请检查！"));
    m_nStart = first - firstNumber();
    m_nEnd = std::min(last - firstNumber(), lastIndex);

    PortBatchChoice choice;
    choice.sMode = modeName(m_mode);
    choice.nStart = m_nStart;
    choice.nEnd = m_nEnd;
    for (int i = 0; i < itemCount(); ++i) {
        if (!checked(i) || !enabled(i))
            continue;
        if (m_mode == Mode::Unified) {
            if (!gather(i, choice))
                return false;
            continue;
        }
        // Only the item is read or sent from the database: one entry per
        // item, also for two boxes of one item.
        const int item = m_items[size_t(i)].item;
        if (item >= 0 && !choice.colContent.contains(twoDigits(item)))
            choice.colContent << twoDigits(item);
    }
    finish(choice);
    return true;
}

void PortBatchDialog::cancel()
{
    if (!m_finished)
        finish(std::nullopt);
}

void PortBatchDialog::finish(const std::optional<PortBatchChoice>& choice)
{
    m_finished = true;
    m_choice = choice;
    // The form may go with the model once it closes: what follows keeps its
    // own copies.
    const auto after = m_afterFinish;
    requestClose();
    if (after)
        after();
}

std::shared_ptr<PortBatchDialog> PortBatchDialog::open(
    ParamTableHost& host, std::shared_ptr<PortBatchDialog> model)
{
    host.setGridEnabled(false);
    ParamTableHost* h = &host;
    std::weak_ptr<PortBatchDialog> weak = model;
    model->m_afterFinish = [h, weak] {
        if (const auto m = weak.lock()) {
            const std::optional<PortBatchChoice> choice = m->m_choice;
            const Engine engine = m->m_engine;
            if (choice && !choice->empty() && engine) {
                qCInfo(lcParams).noquote() << "batch" << choice->sMode << choice->colContent.join(u',')
                                           << "ports" << choice->nStart << "to" << choice->nEnd;
                if (const auto refused = engine(*h, *choice))
                    qCInfo(lcParams).noquote() << "batch not run:" << *refused;
            }
        }
        h->setGridEnabled(true);
    };
    if (!host.openDialog(model)) {
        model->m_afterFinish = {};
        host.setGridEnabled(true);
    }
    return model;
}

} // namespace quorvel

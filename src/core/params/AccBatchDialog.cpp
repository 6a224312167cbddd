/*
 * Supplies the account table's part of the batch dialog: the items on offer, the range of accounts
 * and the check of each chosen value. gather() turns one item into its item number followed by a
 * value and adds that to the choice's colContent. The accumulated deposit has no command and goes
 * into depositSum instead. An input that does not pass makes gather() return false.
 */
#include "params/AccBatchDialog.h"

#include "app/Conversions.h"
#include "app/PortCounts.h"
#include "params/ParamTable.h"

namespace quorvel {

namespace {

// The order matters: the deposit sum must stay at kDepositSumIndex, and gather() gets its index
// into this list. An item number of -1 marks an entry without a command. Entries with lines become
// list boxes that start on the first line, the others text boxes.
std::vector<PortBatchItem> itemsOf()
{
    auto item = [](const char* caption, int number, QStringList lines, QString value = {}) {
        PortBatchItem i;
        i.caption = QString::fromUtf8(caption);
        i.item = number;
        i.box = lines.isEmpty() ? PortBatchItem::Box::Text : PortBatchItem::Box::List;
        i.value = lines.isEmpty() ? value : lines.value(0);
        i.lines = std::move(lines);
        return i;
    };
    return {
        item("帐号开关", 1, { QStringLiteral("关"), QStringLiteral("开") }),
        // The classes the grid takes.
        item("帐号等级", 2, PortBatchDialog::numbers(1, 8)),
        item("漫游范围", 4, { QStringLiteral("全局漫游"), QStringLiteral("组内漫游") }),
        item("维持时间", 5, {}, QStringLiteral("5")),
        item("帐号密码", 6, { QStringLiteral("清除密码") }),
        item("押金方式", 7, { QStringLiteral("非押金"), QStringLiteral("押金") }),
        item("累计押金", -1, {}),
        item("押金余额", 10, {}),
    };
}

} // namespace

AccBatchDialog::AccBatchDialog(ParamTableHost& host, Engine engine)
    : PortBatchDialog(host, itemsOf(), std::move(engine))
{
    setStart(QStringLiteral("1"));
    setEnd(QString::number(inService()));
    // Called once by hand so that the deposit sum's box fits the starting mode.
    modeChanged();
}

QString AccBatchDialog::rangeCaption() const
{
    return QStringLiteral("范围限定（帐号1-%1）").arg(inService());
}

int AccBatchDialog::inService() const
{
    return counts().AccountCount;
}

void AccBatchDialog::modeChanged()
{
    setEnabled(kDepositSumIndex, mode() == Mode::Unified);
}

bool AccBatchDialog::gather(int index, PortBatchChoice& choice)
{
    const PortBatchItem& it = items()[size_t(index)];
    const QString head = it.item >= 0 ? twoDigits(it.item) : QString();
    const int at = position(index);
    // A list needs a chosen line, because the cases below derive the value from its position.
    if (it.box == PortBatchItem::Box::List && at < 0)
        return refuse(it.caption + QStringLiteral("设置错误，请检查！"));
    // The values are checked as the grid checks them.
    switch (it.item) {
    case 1:
        choice.colContent << head + twoDigits(at);
        return true;
    case 2:
        choice.colContent << head + ByteToHex(trimmed(index).toInt());
        return true;
    case 4:
        choice.colContent << head + (at == 0 ? QStringLiteral("FFFF") : QStringLiteral("FF00"));
        return true;
    case 5: {
        const auto n = wholeIn(index, 5, 99);
        if (!n)
            return false;
        // The number stays decimal text here, unlike the level in case 2, which is put in as a hex
        // byte.
        choice.colContent << head + QString::number(*n);
        return true;
    }
    case 6:
        choice.colContent << head + QStringLiteral("FFFF");
        return true;
    case 7:
        choice.colContent << head + (at == 0 ? QStringLiteral("FF") : QStringLiteral("00"));
        return true;
    case 10: {
        // The amount is parsed for the check alone; the text as typed is what goes on.
        if (!amountIn(index, 0, 9999))
            return false;
        choice.colContent << head + trimmed(index);
        return true;
    }
    default: {
        // 累计押金: no command; the engine writes it once the batch ran.
        const auto amount = amountIn(index, 0, 9999);
        if (!amount)
            return false;
        choice.depositSum = *amount;
        return true;
    }
    }
}

} // namespace quorvel

/*
 * Converts period times between typed text, hex bytes and hh:mm, and builds the toolbar whose
 * first button runs the fetch. A fetch is a link job in three stages: it marks the cells, sends
 * the request and waits for the answer lines, then clears whatever marks are left. The job keeps a
 * bare pointer to the host, which must therefore outlive it.
 */
#include "params/PeriodTables.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "grid/FlexGrid.h"
#include "link/LinkJob.h"
#include "params/ParamTable.h"

#include <functional>

namespace quorvel::periods {

QString label(int index)
{
    if (index >= 0 && index <= 5)
        return QString::number(index + 1);
    if (index >= 6 && index <= 8)
        return QStringLiteral("周六");
    if (index >= 9 && index <= 11)
        return QStringLiteral("周日");
    return QString();
}

QString timeBytes(const QString& input, const QString& emptyValue)
{
    if (input.isEmpty())
        return emptyValue;
    // The two ends are cut independently, so a single character serves as both: "7" gives "0707".
    return ByteToHex(RoundHalfEven(lenientNumber(input.left(2))))
        + ByteToHex(RoundHalfEven(lenientNumber(input.right(2))));
}

QString timeFromHex(const QString& hex)
{
    if (hex.size() != 4)
        throw ConversionError(QStringLiteral("not a time of four hex digits: ") + hex);
    // Tested before the conversion, which would otherwise turn the unset value into "255:255".
    if (hex == QLatin1String("FFFF"))
        return hex;
    return QStringLiteral("%1:%2")
        .arg(HexToLong(hex.left(2)), 2, 10, QLatin1Char('0'))
        .arg(HexToLong(hex.mid(2, 2)), 2, 10, QLatin1Char('0'));
}

void fetch(ParamTableHost& host, const QString& request, int firstCol, int lastCol,
    const QString& answerPrefix, int answers)
{
    LinkJob job(QStringLiteral("提取参数"));
    ParamTableHost* h = &host;
    auto eachCell = [h, firstCol, lastCol](const std::function<void(int row, int col)>& f) {
        // The grid and its row count are looked up when a step runs, not when the job is built, so
        // both passes cover the rows present at that moment.
        FlexGrid& grid = h->grid();
        FlexGrid::RedrawSuspender hold(grid);
        for (int r = grid.fixedRows(); r < grid.rows(); ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                f(r, c);
    };
    job.run([h, eachCell] {
        ParamMark mark;
        // failText stays unset, so a mark that expires restores the cell's old text.
        mark.timeoutMs = kFetchMarkMs;
        eachCell([h, &mark](int r, int c) { h->markPending(r, c, mark); });
    });
    job.send(request);
    job.awaitLinesFor(answers, kFetchWaitSec,
        [answerPrefix](const QString& line) { return line.startsWith(answerPrefix); });
    // However it ended, the cells whose answer did not come show their
    // stored value again at once.
    job.finally(
        LinkJob().runInContext([h, eachCell] { eachCell([h](int r, int c) { h->clearMark(r, c); }); }));
    host.startJob(std::move(job));
}

} // namespace quorvel::periods

namespace quorvel::periods {

std::vector<ParamToolButton> toolbar(
    const QString& request, int firstCol, int lastCol, const QString& answerPrefix, int answers)
{
    ParamToolButton fetchButton;
    fetchButton.caption = QStringLiteral("提取参数");
    fetchButton.toolTip = QStringLiteral("从交换机上提取参数");
    // Captured by copy, because the button is returned and its action runs after the arguments of
    // this call are gone.
    fetchButton.action
        = [=](ParamTableHost& host) { fetch(host, request, firstCol, lastCol, answerPrefix, answers); };
    ParamToolButton save;
    save.caption = QStringLiteral("保存参数");
    save.toolTip = QStringLiteral("在交换机端保存修改的数据");
    save.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    return { fetchButton, save };
}

} // namespace quorvel::periods

#include "params/PeriodTables.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "grid/FlexGrid.h"
#include "link/LinkJob.h"
#include "params/ParamTable.h"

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
    return ByteToHex(RoundHalfEven(lenientNumber(input.left(2))))
        + ByteToHex(RoundHalfEven(lenientNumber(input.right(2))));
}

QString timeFromHex(const QString& hex)
{
    if (hex.size() != 4)
        throw ConversionError(QStringLiteral("not a time of four hex digits: ") + hex);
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
    FlexGrid* grid = &host.grid();
    job.run([grid, firstCol, lastCol] {
        FlexGrid::RedrawSuspender hold(*grid);
        for (int r = grid->fixedRows(); r < grid->rows(); ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                grid->setText(r, c, QStringLiteral("…"));
    });
    job.send(request);
    for (int i = 0; i < answers; ++i)
        job.awaitLine([answerPrefix](const QString& line) { return line.startsWith(answerPrefix); });
    host.startJob(std::move(job));
}

} // namespace quorvel::periods

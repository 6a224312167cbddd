#include "services/WakeReports.h"

#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/Log.h"
#include "grid/FlexGrid.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel {

namespace {

constexpr int kReportLength = 16;
const FlexColor kFailedBack = FlexColor::rgb(255, 200, 200);

int decimalField(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || text.size() != 2 || !text.at(0).isDigit() || !text.at(1).isDigit())
        throw ConversionError(QStringLiteral("not a decimal outcome: \"%1\"").arg(text));
    return v;
}

} // namespace

WakeReports::WakeReports(QSqlDatabase db, const Clock& clock)
    : m_db(std::move(db))
    , m_clock(clock)
{ }

QString WakeReports::WakeResultText(int outcome)
{
    return outcome == 1 ? QStringLiteral("叫醒成功") : QStringLiteral("叫醒失败");
}

QString WakeReports::wakeTimeText(const QString& hourMinuteHex)
{
    if (hourMinuteHex.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("-");
    if (hourMinuteHex.size() != 4)
        throw ConversionError(QStringLiteral("not a wake-up time: \"%1\"").arg(hourMinuteHex));
    const int hour = HexToLong(hourMinuteHex.left(2));
    const int minute = HexToLong(hourMinuteHex.mid(2, 2));
    return QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
}

void WakeReports::HandleWakeReport(const QString& line)
{
    if (line.size() < kReportLength)
        throw ConversionError(QStringLiteral("wake-up report shorter than %1 characters").arg(kReportLength));
    // Every field is read before anything is stored.
    const int outcome = decimalField(line.mid(4, 2));
    const int port = HexToLong(line.mid(8, 2));
    const QString wakeTime = wakeTimeText(line.mid(10, 4));
    const QString callsLeft = line.mid(14, 2);
    const bool serviceOff = HexToLong(callsLeft) == 0;

    QString code;
    QSqlQuery find(m_db);
    find.prepare(QStringLiteral("SELECT CsCode FROM InsideExt WHERE CsIndex = ?"));
    find.addBindValue(port);
    const bool known = find.exec() && find.next();
    if (known) {
        code = find.value(0).toString();
        QSqlQuery update(m_db);
        update.prepare(serviceOff
                ? QStringLiteral("UPDATE InsideExt SET CsWakeType = ?, CsWakeTime = 'FFFF' WHERE CsIndex = ?")
                : QStringLiteral("UPDATE InsideExt SET CsWakeType = ? WHERE CsIndex = ?"));
        update.addBindValue(callsLeft);
        update.addBindValue(port);
        if (!update.exec())
            qCWarning(lcDb).noquote()
                << "wake-up report: InsideExt not updated:" << update.lastError().text();
    }

    QSqlQuery add(m_db);
    add.prepare(QStringLiteral(
        "INSERT INTO WakeRecord (CsWakeType, CsTime, CsIndex, CsCode, CsWakeTime) VALUES (?, ?, ?, ?, ?)"));
    add.addBindValue(outcome);
    add.addBindValue(dateTimeText(m_clock.now()));
    add.addBindValue(port);
    add.addBindValue(code);
    add.addBindValue(wakeTime);
    if (!add.exec())
        qCWarning(lcDb).noquote() << "wake-up report not recorded:" << line << ":" << add.lastError().text();
}

void WakeReports::fillRecordGrid(FlexGrid& grid) const
{
    FlexGrid::RedrawSuspender quiet(grid);
    grid.setCols(5);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    const QStringList header { QStringLiteral("状态"), QStringLiteral("记录时间"), QStringLiteral("物理地址"),
        QStringLiteral("分机号码"), QStringLiteral("叫醒时间") };
    for (int c = 0; c < 5; ++c) {
        grid.setText(0, c, header.at(c));
        grid.setColAlignment(c, FlexAlign::Centre);
        grid.setFixedAlignment(c, FlexAlign::Centre);
    }
    grid.setColWidth(1, 2000);
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral(
            "SELECT CsWakeType, CsTime, CsIndex, CsCode, CsWakeTime FROM WakeRecord ORDER BY rowid"))) {
        qCWarning(lcDb).noquote() << "wake-up records not read:" << q.lastError().text();
    }
    while (q.isActive() && q.next()) {
        const int outcome = q.value(0).toInt();
        const int row = grid.rows();
        grid.insertRow(row,
            QStringList { WakeResultText(outcome), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString(), q.value(4).toString() });
        if (outcome == 2) {
            for (int c = 0; c < 5; ++c)
                grid.setBackColor(row, c, kFailedBack);
        }
    }
    if (grid.rows() > 1)
        grid.setCurrent(1, 1);
}

bool WakeReports::clearRecords()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("DELETE FROM WakeRecord"))) {
        qCWarning(lcDb).noquote() << "wake-up records not cleared:" << q.lastError().text();
        return false;
    }
    return true;
}

int WakeReports::recordCount() const
{
    QSqlQuery q(m_db);
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM WakeRecord")) && q.next() ? q.value(0).toInt() : 0;
}

} // namespace quorvel

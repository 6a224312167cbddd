#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quorvel {

class Clock;
class FlexGrid;

// The exchange's wake-up reports ("81" lines) and the record of them in
// WakeRecord. One report arrives for every wake-up call the exchange makes:
//
//   CC81 OO xx PP HHMM TT    OO outcome (decimal: 1 succeeded, 2 failed),
//                            PP port (hex), HHMM the wake-up time (hour and
//                            minute bytes), TT wake-up calls still to come
//
// The report updates the extension's wake-up fields in InsideExt (no calls
// left: the service is off, CsWakeTime "FFFF") and adds a WakeRecord row.
// Neither the extension grid nor an open record window is refreshed by it.
class WakeReports {
public:
    WakeReports(QSqlDatabase db, const Clock& clock);

    // One "81" line. A line too short or with a field that is not a number
    // throws ConversionError (the dispatcher logs it); nothing is stored then.
    void HandleWakeReport(const QString& line);

    // "叫醒成功" for outcome 1, "叫醒失败" for anything else.
    static QString WakeResultText(int outcome);
    // The wake-up time as a person reads it: "7:30" for "071E", "-" for
    // "FFFF" (no wake-up set).
    static QString wakeTimeText(const QString& hourMinuteHex);

    // The record window's grid: one header row "状态", "记录时间", "物理地址",
    // "分机号码", "叫醒时间", then one row per WakeRecord row in arrival order;
    // a failed call (outcome 2) is highlighted across the row.
    void fillRecordGrid(FlexGrid& grid) const;
    // Removes every WakeRecord row; false (and a log line) when it could not.
    bool clearRecords();
    int recordCount() const;

private:
    QSqlDatabase m_db;
    const Clock& m_clock;
};

} // namespace quorvel

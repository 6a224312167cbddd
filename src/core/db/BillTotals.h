#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace quorvel::db {

// The kept totals of bill.db: table BillTotals holds, for every ticket type
// (TShCls), settlement state (Paid) and month of the start time ("yyyy-MM",
// the first seven characters of StartTime), how many tickets Bill holds,
// their seconds and their money. Triggers on Bill change it in the same
// transaction as every stored, changed or deleted ticket, whoever writes
// (the intake, settlement, deletion, the central outbox's writers, a
// sqlite3 session), so the totals line and the type summary of whole months
// read a few hundred rows instead of every ticket.
//
// A missing type or settlement state is kept under -1, a missing start time
// under the month "". A group whose tickets are all gone stays with count 0.
//
// Should the table ever disagree with Bill (a file put in place by hand, a
// session with the triggers dropped), checkBillTotals finds it and repairs
// it: by rebuilding it where nothing else writes (a restored copy), or by
// adding the differences found in one snapshot where tickets keep coming
// (the program's start), which stays right whatever was stored between the
// snapshot and the repair, as the triggers counted that.

// The key of a group and its sums.
struct TotalsKey {
    qint64 type = 0;
    qint64 paid = 0;
    QString month;

    friend bool operator<(const TotalsKey& a, const TotalsKey& b)
    {
        return std::tie(a.type, a.paid, a.month) < std::tie(b.type, b.paid, b.month);
    }
    friend bool operator==(const TotalsKey&, const TotalsKey&) = default;
};

struct TotalsSums {
    qint64 count = 0;
    qint64 seconds = 0;
    qint64 money = 0; // ten-thousandths

    bool isZero() const { return count == 0 && seconds == 0 && money == 0; }
    friend bool operator==(const TotalsSums&, const TotalsSums&) = default;
};

using TotalsMap = std::map<TotalsKey, TotalsSums>;

// The CREATE TRIGGER statements that keep the table (IF NOT EXISTS).
QStringList billTotalsTriggers();
// The names of those triggers.
QStringList billTotalsTriggerNames();

// Empties BillTotals and fills it from a count of Bill; inside the caller's
// transaction.
bool rebuildBillTotals(QSqlDatabase db, QString& error);

// Bill counted afresh, and BillTotals as kept; groups with nothing in them
// are left out of both.
std::optional<TotalsMap> recountBillTotals(QSqlDatabase db, QString& error);
std::optional<TotalsMap> readBillTotals(QSqlDatabase db, QString& error);
// The same recount in pieces, each a range of the index idxBillTypePaid (a
// type and settlement state over a year of start times; the ranges of any
// other values apart), with stop() asked before every piece: nothing, with
// error empty, once it says so. The caller holds the snapshot.
std::optional<TotalsMap> recountBillTotalsInPieces(
    QSqlDatabase db, const std::function<bool()>& stop, QString& error);

// What must be added to the kept totals to make them the recount: the
// groups where the two differ.
TotalsMap totalsDifference(const TotalsMap& kept, const TotalsMap& recount);

// Adds the differences to BillTotals (inside the caller's transaction).
bool addToBillTotals(QSqlDatabase db, const TotalsMap& difference, QString& error);

// What a check found and did.
struct TotalsCheck {
    int groupsWrong = 0;     // groups that disagreed with the recount
    int triggersCreated = 0; // triggers that were missing
    TotalsMap difference;    // found in the check's snapshot
};

// The check where nothing else writes: in one transaction of db, the
// missing triggers are made again and the table rebuilt when it disagrees
// with Bill.
std::optional<TotalsCheck> checkAndRepairBillTotals(QSqlDatabase db, QString& error);

// The check beside a running program, in two halves: findBillTotalsDifference
// reads the table and recounts Bill in one read snapshot (on any connection
// of the file, a read-only one on a worker thread); repairBillTotals then
// makes missing triggers again and adds what was found, in one short write
// transaction.
// Its recount goes in pieces: once stop() says so (the program quits) it
// ends within a piece, with nothing and error empty, the table untouched.
std::optional<TotalsCheck> findBillTotalsDifference(
    QSqlDatabase db, QString& error, const std::function<bool()>& stop = {});
bool repairBillTotals(QSqlDatabase db, const TotalsCheck& found, QString& error);

} // namespace quorvel::db

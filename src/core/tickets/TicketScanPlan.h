#pragma once

#include "tickets/TicketFilter.h"
#include "tickets/TicketScan.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

// How the scans of Bill are cut into pieces and which terms each piece's
// statement carries; the statements themselves are built from these.

namespace quorvel {

// A piece of the ID range this wide is scanned by one connection in one go;
// the export holds at most one piece per thread in memory.
inline constexpr qint64 kPieceIds = 32768;

// The ID bounds of a piece. A number condition is served by its index;
// "+ID" keeps the engine from walking the ID range instead. Types,
// settlement and a time window alone are read by ID (over the window's own
// IDs, scanRange): NOT INDEXED keeps the engine from walking the type index
// or the start-time index, whole, for every piece.
QString pieceWhere(const TicketSource& s, const TicketCondition& c, bool byId);
// The same, by ID unless a number condition is there (but for one state of
// one number, byNumberState).
QString pieceWhere(const TicketSource& s, const TicketCondition& c);

// One number in one settlement state without a time window, on bill.db:
// its rows are a range of the (number, state) index in ID order (of the
// number's own index for a called number), so its scan is cut by ID as one
// without a number is, and each piece reads only its own part of that
// range ("ID BETWEEN", not "+ID").
bool byNumberState(const TicketSource& s, const TicketCondition& c);
// The values of pieceWhere: the piece's bounds, then the condition's.
QVariantList pieceValues(const IdRange& r, const TicketCondition& c);

// How the scan of the condition is cut: by ID into pieces for several
// connections, unless a number condition lets an index find the few rows.
std::vector<IdRange> scanPieces(const IdRange& range, const TicketCondition& c, int threads, bool streamed);

// Without a number condition the condition asks for whole types in one
// settlement state (over a time window, perhaps): each (type, state, slice
// of start times) is one range of the index idxBillTypePaid (TShCls, Paid,
// StartTime, Total, TimeLen), which holds every column the totals and the
// type summary add up, so those never read the table, and the slices of
// time share the biggest type out over the connections.
struct TypePiece {
    int type = 0;
    QString terms; // " AND Paid = ? AND StartTime < ?" and its like
    QVariantList values;
};

// Whether the condition is read through the type index (no number condition).
bool byTypeIndex(const TicketCondition& c);

// Start times cutting the stored range of StartTime into `slices` parts.
bool timeBounds(const ScanContext& ctx, int slices, QStringList& bounds, QString& error);

// The pieces of the type index the condition asks for, sliced at bounds.
std::vector<TypePiece> typePieces(const TicketSource& s, const TicketCondition& c, const QStringList& bounds);

// The piece's own type and settlement terms stand for the condition's list
// of types and its settlement test (which every row of the piece meets), so
// that the engine checks no more than the index range and the time window.
QString typePieceWhere(const TicketCondition& c, const TypePiece& p);
// The values of typePieceWhere.
QVariantList typePieceValues(const TicketCondition& c, const TypePiece& p);

// The IDs a scan of the condition goes through: Bill's up to the
// condition's snapshot and, with a time window but no number, from the
// first to the last ID the window holds (read on the start-time index).
bool scanRange(const ScanContext& ctx, const TicketCondition& c, IdRange& range, QString& error);

// The ID pieces of a summary's scan, up to the condition's snapshot; ok is
// false (with error) when the ID range could not be read.
std::vector<IdRange> summaryPieces(
    const ScanContext& ctx, const TicketCondition& c, QString& error, bool& ok);

} // namespace quorvel

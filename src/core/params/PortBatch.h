#pragma once

#include "app/Money.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvel {

class ParamTableHost;

// What a batch dialog of a port table (extensions, trunks, accounts) hands
// to its engine: the mode, one entry per chosen item and the range of ports.
struct PortBatchChoice {
    // "Read", "Replace" or "Unified".
    QString sMode;
    // One entry per chosen item, in the dialog's order: the item number (two
    // decimal digits) followed, in "Unified", by the value to send in the
    // form the dialog's item table gives; the value is ignored otherwise.
    QStringList colContent;
    // First and last port index (zero-based) of the range, already limited
    // to the ports in service.
    int nStart = 0;
    int nEnd = 0;
    // The accumulated deposit (累计押金) chosen in "Unified": kept only by
    // the program (CsIniFore), written for the range once the batch has run
    // through its commands.
    std::optional<Money> depositSum;

    bool empty() const { return colContent.isEmpty() && !depositSum; }
};

// The engines: they run the choice as one link job on the host (progress
// window, "CC0600"/"CC911000" before and "CC911001"/"CC0601" after, marks
// on the cells waiting for the exchange). Nothing when the job started, else
// the reason it was refused (already shown to the operator).
std::optional<QString> RunExtBatch(ParamTableHost& host, const PortBatchChoice& choice);
std::optional<QString> RunTrkBatch(ParamTableHost& host, const PortBatchChoice& choice);
std::optional<QString> RunAccBatch(ParamTableHost& host, const PortBatchChoice& choice);

enum class PortBatchTable { Extensions, Trunks, Accounts };

// The items a batch of the table can choose, in the order of its dialog
// (extensions: the 52 items of the 53 boxes, the wake-up time and count
// being one item; 44, the accumulated deposit, is the program's own).
const std::vector<int>& PortBatchItems(PortBatchTable table);

// The set commands a "Replace" of the items (entries as in colContent)
// sends for indices first..last, as the database holds them now; a stored
// value that does not encode is left out. After a Replace that ran through,
// each line's payload (after "CC22", "CC42", "CC32") is the key and value
// the exchange holds: what a comparison of both copies reads.
QStringList PortBatchReplaceLines(
    QSqlDatabase db, PortBatchTable table, const QStringList& items, int first, int last);

} // namespace quorvel

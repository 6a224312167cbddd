#pragma once

#include "app/Money.h"

#include <QString>
#include <QStringList>
#include <optional>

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

} // namespace quorvel

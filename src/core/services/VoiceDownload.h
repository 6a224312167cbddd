#pragma once

#include "services/TransferImages.h"
#include "services/TransferTiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel {

class SwitchLink;
class TransferReports;
class UiServices;

// The voice download as a link job: erase the voice area, announce the
// blocks, write them raw, then wait for the exchange's "written".
//
//   "CC030B02" / "CC030B00"        erase the self-recorded / the fixed area
//   "CC030C02" + NN / "CC030C00"   NN blocks follow / 245 blocks follow
//   blocks of 4096 raw bytes       each handed to the link when the one
//                                  before has left it
//   "CC0909"                       after the last block
//
// Raw mode (TransferInProgress) starts only once the send queue has written
// what others queued (ticket acknowledgements, an edit's line), so nothing
// of theirs is thrown away, and ends however the job ends. The object is the
// job's context: destroying it (the window closed) aborts the transfer.
class VoiceDownload : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, EraseRequested, Erased, WriteRequested, Writing, Written, Failed, Aborted };
    Q_ENUM(State)

    VoiceDownload(SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing = {},
        QObject* parent = nullptr);
    ~VoiceDownload() override;

    // Starts the transfer of the padded image (voiceImage). Nothing when it
    // started, else the reason (another job runs, the link is down).
    std::optional<QString> start(const QByteArray& image, transfer::VoiceKind kind);
    bool running() const;
    State state() const;
    // Ends a running transfer: nothing more is written.
    void abort();

    // What the operator is told about the exchange after a transfer that
    // did not end with its blocks written; empty when there is nothing to say.
    static QString stateText(State state);

Q_SIGNALS:
    void blocksSent(int sent, int total);
    void finished(quorvel::VoiceDownload::State state);

private:
    struct Shared;
    SwitchLink& m_link;
    TransferReports& m_reports;
    UiServices& m_ui;
    TransferTiming m_timing;
    std::shared_ptr<Shared> m_shared;
};

} // namespace quorvel

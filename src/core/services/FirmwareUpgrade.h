#pragma once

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

// The firmware upgrade as a link job: "CC0200", a second's pause, then the
// frames stop-and-wait — one frame in flight, written again when its
// acknowledgement ("CC03" + its address, exactly) has not come within 3 s of
// the write; the sixth write without one fails the upgrade — and "CC05FF"
// once every frame was acknowledged.
//
// The object lives as long as the upgrade window: it sets UpgradeMode when
// made and clears it when destroyed, so "03" lines are taken as frame
// acknowledgements only while the window is open. It is the job's context:
// destroying it aborts the upgrade (nothing more is written).
class FirmwareUpgrade : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Failed, Aborted };
    Q_ENUM(Outcome)

    FirmwareUpgrade(SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing = {},
        QObject* parent = nullptr);
    ~FirmwareUpgrade() override;

    // Starts the upgrade with the padded image (firmwareImage). Nothing
    // when it started, else the reason it did not.
    std::optional<QString> start(const QByteArray& image);
    bool running() const;
    void abort();
    int framesAcknowledged() const;
    int frameTotal() const;
    // Where the exchange stands after an upgrade that did not complete.
    QString stateText() const;

Q_SIGNALS:
    void framesSent(int acknowledged, int total);
    void finished(quorvel::FirmwareUpgrade::Outcome outcome);

private:
    struct Shared;
    SwitchLink& m_link;
    TransferReports& m_reports;
    UiServices& m_ui;
    TransferTiming m_timing;
    std::shared_ptr<Shared> m_shared;
};

} // namespace quorvel

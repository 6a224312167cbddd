#include "services/VoiceDownload.h"

#include "app/Conversions.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "link/SwitchLink.h"
#include "services/TransferReports.h"

namespace quorvel {

struct VoiceDownload::Shared {
    State state = State::Idle;
    bool running = false;
};

VoiceDownload::VoiceDownload(
    SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_reports(reports)
    , m_ui(ui)
    , m_timing(timing)
    , m_shared(std::make_shared<Shared>())
{ }

VoiceDownload::~VoiceDownload()
{
    // The window closed: raw mode ends now, the job's finally part tells
    // the operator where the exchange stands.
    if (m_shared->running)
        m_link.setTransferInProgress(false);
}

bool VoiceDownload::running() const
{
    return m_shared->running;
}

VoiceDownload::State VoiceDownload::state() const
{
    return m_shared->state;
}

void VoiceDownload::abort()
{
    if (m_shared->running)
        m_link.jobs().cancel();
}

QString VoiceDownload::stateText(State state)
{
    switch (state) {
    case State::Idle:
    case State::Written:
        return {};
    case State::EraseRequested:
        return QStringLiteral("交换机没有回答擦除完成，语音区可能已被擦除，请重新传送语音文件。");
    case State::Erased:
    case State::WriteRequested:
        return QStringLiteral("交换机的语音区已擦除，语音没有写入，请重新传送语音文件。");
    case State::Writing:
        return QStringLiteral("语音没有写完：交换机的语音区已擦除，写入未完成，请重新传送语音文件"
                              "（交换机无响应时可断电后再开机）。");
    case State::Failed:
        return QStringLiteral("语音已全部发出，但交换机没有回答写入完成，请重新传送语音文件。");
    case State::Aborted:
        return {};
    }
    return {};
}

std::optional<QString> VoiceDownload::start(const QByteArray& image, transfer::VoiceKind kind)
{
    if (!m_link.LinkUp())
        return QStringLiteral("请先连接交换机,再使用本功能!");
    if (m_shared->running)
        return QStringLiteral("语音正在传送，请等它完成。");
    const bool fixed = kind == transfer::VoiceKind::Fixed;
    const QString area = fixed ? QStringLiteral("00") : QStringLiteral("02");
    const int blocks = transfer::blockCount(image);
    if (blocks <= 0 || blocks > (fixed ? 245 : transfer::kMaxVoiceBlocks))
        return QStringLiteral("语音文件的块数不对，未传送。");

    std::shared_ptr<Shared> s = m_shared;
    SwitchLink& link = m_link;
    UiServices& ui = m_ui;
    TransferReports& reports = m_reports;

    LinkJob job(QStringLiteral("语音下传"));
    job.setContext(this).showProgress(false).stopOnFailure();
    job.run([s, &reports] {
           reports.clearVoiceFlags();
           s->state = State::EraseRequested;
       })
        .send(QStringLiteral("CC030B") + area)
        .awaitLineFor(m_timing.eraseWaitSec, &TransferReports::isEraseDone, {},
            [s](bool ok) {
                if (ok)
                    s->state = State::Erased;
            })
        .run([s] { s->state = State::WriteRequested; })
        .send(fixed ? QStringLiteral("CC030C00") : QStringLiteral("CC030C02") + ByteToHex(blocks))
        .awaitLineFor(m_timing.readyWaitSec, &TransferReports::isWriteReady)
        // Whatever others queued leaves before raw mode: after this nothing
        // is queued until the flag is set (the same turn of the runner).
        .repeatUntil(
            LinkJob().pause(0.05), [&link] { return link.sendQueue().isEmpty(); },
            qMax(1, int(m_timing.queueDrainSec / 0.05)))
        .run([s, &link] {
            s->state = State::Writing;
            link.setTransferInProgress(true);
        });
    for (int i = 0; i < blocks; ++i) {
        job.run([&link] { link.markAlive(); })
            .writeRaw(transfer::voiceBlock(image, i), m_timing.blockWriteSec)
            .run([this, i, blocks] { Q_EMIT blocksSent(i + 1, blocks); });
    }
    job.run([s, &link] {
           link.setTransferInProgress(false);
           s->state = State::Failed; // until the exchange says written
       })
        .send(QStringLiteral("CC0909"))
        .awaitLineFor(m_timing.writtenWaitSec, &TransferReports::isWriteDone, {}, [s](bool ok) {
            if (ok)
                s->state = State::Written;
        });
    job.finally(LinkJob()
                    .run([s, &link, &ui] {
                        link.setTransferInProgress(false);
                        s->running = false;
                        const QString text = stateText(s->state);
                        qCInfo(lcLink) << "voice download ended:" << int(s->state);
                        if (!text.isEmpty())
                            ui.showNotice(MsgIcon::Warning, QStringLiteral("语音下传"), text);
                    })
                    .runInContext([this, s] { Q_EMIT finished(s->state); }));

    s->state = State::Idle;
    s->running = true; // the finally part clears it, however the job ends
    if (std::optional<QString> refused = m_link.jobs().start(std::move(job))) {
        s->running = false;
        return refused;
    }
    return std::nullopt;
}

} // namespace quorvel

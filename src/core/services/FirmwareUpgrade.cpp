/*
 * Runs the whole upgrade as one link job: the opening line, a wait for the send queue to empty,
 * one bounded write-and-wait round per frame, then the closing line. The job's steps keep their
 * progress in a shared record instead of the object, so the closing steps can release the link and
 * tell the operator even when the object is gone. start() checks its input before it builds the
 * job, and the record's flags decide which outcome is reported at the end.
 */
#include "services/FirmwareUpgrade.h"

#include "app/Log.h"
#include "app/UiServices.h"
#include "link/SwitchLink.h"
#include "services/TransferImages.h"
#include "services/TransferReports.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("在线升级交换机固件");

QString standingText(bool started, int acknowledged, int total)
{
    if (!started)
        return QStringLiteral("交换机未进入升级状态。");
    return QStringLiteral("交换机仍处于升级状态（已确认%1帧，共%2帧），请重新升级。")
        .arg(acknowledged)
        .arg(total);
}

} // namespace

struct FirmwareUpgrade::Shared {
    bool running = false;
    bool started = false; // "CC0200" has been written
    bool failed = false;
    bool done = false;
    // A count, not an index: frames are confirmed strictly in order from 0, so 5 means frames 0 to
    // 4 have arrived.
    int acknowledged = 0;
    int total = 0;
};

FirmwareUpgrade::FirmwareUpgrade(
    SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_reports(reports)
    , m_ui(ui)
    , m_timing(timing)
    , m_shared(std::make_shared<Shared>())
{
    m_reports.setUpgradeMode(true);
}

FirmwareUpgrade::~FirmwareUpgrade()
{
    m_reports.setUpgradeMode(false);
    if (m_shared->running)
        m_link.setTransferInProgress(false);
}

bool FirmwareUpgrade::running() const
{
    return m_shared->running;
}

void FirmwareUpgrade::abort()
{
    // Changes no state itself; running is cleared by the job's closing step.
    if (m_shared->running)
        m_link.jobs().cancel();
}

int FirmwareUpgrade::framesAcknowledged() const
{
    return m_shared->acknowledged;
}

int FirmwareUpgrade::frameTotal() const
{
    return m_shared->total;
}

QString FirmwareUpgrade::stateText() const
{
    return standingText(m_shared->started, m_shared->acknowledged, m_shared->total);
}

std::optional<QString> FirmwareUpgrade::start(const QByteArray& image)
{
    if (!m_link.LinkUp())
        return QStringLiteral("请先连接交换机,再使用本功能!");
    if (m_shared->running)
        return QStringLiteral("正在升级，请等它完成。");
    const int frames = transfer::frameCount(image);
    // Only whole frames pass: 257 bytes count as 1 frame, and 1 * 256 differs from 257, so such an
    // image is refused. With 1024 frames the last address is 1023 * 16 = 3FF0 hex, which still
    // fits four digits.
    if (frames <= 0 || qint64(image.size()) != qint64(frames) * transfer::kFrameDataSize || frames > 1024)
        return QStringLiteral("升级文件的帧数不对，未升级。");

    *m_shared = Shared {};
    m_shared->total = frames;
    std::shared_ptr<Shared> s = m_shared;
    SwitchLink& link = m_link;
    UiServices& ui = m_ui;

    LinkJob job(kCaption);
    job.setContext(this).showProgress(false).stopOnFailure();
    // The flag is set before the line is sent, so an upgrade broken off here is already reported
    // as standing in the upgrade state. The queue is then polled every 0.05 s, at the default 10 s
    // for up to 200 polls, and transfer mode starts only after that.
    job.run([s] { s->started = true; })
        .send(QStringLiteral("CC0200"))
        .pause(m_timing.upgradeStartSec)
        .repeatUntil(
            LinkJob().pause(0.05), [&link] { return link.sendQueue().isEmpty(); },
            qMax(1, int(m_timing.queueDrainSec / 0.05)))
        .run([&link] { link.setTransferInProgress(true); });
    const double ackWait = m_timing.ackWaitSec;
    const double writeWait = m_timing.frameWriteSec;
    for (int k = 0; k < frames; ++k) {
        const QString ack = transfer::frameAck(k);
        const QByteArray frame = transfer::firmwareFrame(image, k);
        auto acked = std::make_shared<bool>(false);
        LinkJob round;
        // The flag is reset before each write, so each round waits for its own answer. The
        // comparison is exact: while frame 1 waits for "CC030010", a late "CC030000" for frame 0
        // does not end the wait.
        round.run([acked] { *acked = false; })
            .writeRaw(frame, writeWait)
            .awaitLineFor(
                ackWait, [ack](const QString& line) { return line == ack; },
                [acked](const QString&) { *acked = true; });
        job.repeatUntil(
            std::move(round), [acked] { return *acked; }, m_timing.frameWrites,
            [s, k](bool ok) {
                if (ok)
                    s->acknowledged = k + 1;
                else
                    s->failed = true;
            });
        job.run([this, s] { Q_EMIT framesSent(s->acknowledged, s->total); });
    }
    // done is set before the closing line goes out, so from here on the job counts as completed
    // however it ends.
    job.run([s, &link] {
           link.setTransferInProgress(false);
           s->done = true;
       })
        .send(QStringLiteral("CC05FF"));
    // Also covers a job that ends early, which never reached the step that takes the link out of
    // transfer mode. The first step captures no object pointer; the signal needs one and therefore
    // runs in the job's context.
    job.finally(
        LinkJob()
            .run([s, &link, &ui] {
                link.setTransferInProgress(false);
                s->running = false;
                if (s->done)
                    return;
                const QString standing = standingText(s->started, s->acknowledged, s->total);
                qCWarning(lcLink).noquote() << "firmware upgrade ended early:" << standing;
                if (s->failed)
                    ui.showNotice(MsgIcon::Critical, kCaption,
                        QStringLiteral("升级失败,请重新尝试!") + QLatin1Char('\n') + standing);
                else
                    ui.showNotice(MsgIcon::Warning, kCaption, QStringLiteral("升级已中断。") + standing);
            })
            .runInContext([this, s] {
                Q_EMIT finished(s->done ? Outcome::Done : s->failed ? Outcome::Failed : Outcome::Aborted);
            }));
    // Set before the job is handed over, because setting it afterwards could overwrite the closing
    // step's false. A refusal takes it back.
    s->running = true;
    if (std::optional<QString> refused = m_link.jobs().start(std::move(job))) {
        s->running = false;
        return refused;
    }
    return std::nullopt;
}

} // namespace quorvel

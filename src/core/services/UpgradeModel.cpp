/*
 * Stands between the upgrade window and the upgrade itself: it lets the operator pick and confirm
 * a file, keeps the padded image, starts the upgrade and passes its progress on as signals.
 * loadFile() has to succeed first, because upgrade() silently does nothing without an image.
 */
#include "services/UpgradeModel.h"

#include "app/UiServices.h"
#include "link/SwitchLink.h"
#include "services/TransferImages.h"

#include <QFile>

namespace quorvel {

namespace {
const QString kTitle = QStringLiteral("在线升级交换机固件");
const QString kNoLink = QStringLiteral("请先连接交换机,再使用本功能!");
} // namespace

UpgradeModel::UpgradeModel(
    SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_ui(ui)
    , m_upgrade(std::make_unique<FirmwareUpgrade>(link, reports, ui, timing))
{
    // The counts go out as total, acknowledged and remaining: 3 of 10 frames become 10, 3, 7.
    connect(m_upgrade.get(), &FirmwareUpgrade::framesSent, this, [this](int acknowledged, int total) {
        m_sent = acknowledged;
        Q_EMIT countsChanged(total, acknowledged, total - acknowledged);
    });
    // The outcome is dropped here, since the job has already shown its own notice for an early
    // end.
    connect(m_upgrade.get(), &FirmwareUpgrade::finished, this, [this] { Q_EMIT runningChanged(false); });
}

UpgradeModel::~UpgradeModel() = default;

void UpgradeModel::loadFile()
{
    if (!m_link.LinkUp()) {
        m_ui.messageBox(MsgIcon::Information, kTitle, kNoLink);
        return;
    }
    if (m_upgrade->running())
        return;
    const std::optional<QString> path
        = m_ui.openFileDialog(QStringLiteral("打开升级交换机的文件"), QStringLiteral("所有文件 (*.bin)"));
    if (!path || path->isEmpty())
        return;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ui.messageBox(MsgIcon::None, kTitle, f.errorString());
        return;
    }
    const qint64 size = f.size();
    // One byte past the limit is the most that is read, so a huge file is not pulled into memory;
    // the size taken above decides the refusal.
    const QByteArray file = f.read(transfer::kMaxFirmwareSize + 1);
    f.close();
    transfer::Refusal refusal;
    std::optional<QByteArray> image;
    if (size > transfer::kMaxFirmwareSize)
        refusal = { QStringLiteral("文件过大提示"),
            QStringLiteral("升级文件262143字节限制，请重新选择升级文件！") };
    else
        image = transfer::firmwareImage(file, &refusal);
    if (!image) {
        m_ui.messageBox(MsgIcon::Information, refusal.title, refusal.text);
        return;
    }
    // Taken from the file before padding, so a file shorter than 16 bytes shows only its own
    // bytes.
    QStringList first;
    for (const char b : file.left(16))
        first << QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
    const QString question
        = QStringLiteral("升级文件：%1\n大小：%2字节（%3帧）\n开头：%4\n确认加载此文件吗？")
              .arg(*path)
              .arg(size)
              .arg(transfer::frameCount(*image))
              .arg(first.join(QLatin1Char(' ')));
    if (m_ui.messageBox(MsgIcon::Question, kTitle, question, MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // The members change only after the operator's confirmation; a refused or cancelled choice
    // leaves the earlier file loaded.
    m_path = *path;
    m_image = *image;
    m_total = transfer::frameCount(m_image);
    m_sent = 0;
    Q_EMIT fileChanged();
    Q_EMIT countsChanged(m_total, 0, m_total);
}

void UpgradeModel::upgrade()
{
    if (!m_link.LinkUp()) {
        m_ui.messageBox(MsgIcon::Information, kTitle, kNoLink);
        return;
    }
    if (m_image.isEmpty() || m_upgrade->running())
        return;
    m_total = transfer::frameCount(m_image);
    m_sent = 0;
    // The signals below follow only an accepted start, so a refusal shows its reason without the
    // window being told that an upgrade runs.
    if (const std::optional<QString> refused = m_upgrade->start(m_image)) {
        m_ui.messageBox(MsgIcon::Information, kTitle, *refused);
        return;
    }
    Q_EMIT countsChanged(m_total, 0, m_total);
    Q_EMIT runningChanged(true);
}

bool UpgradeModel::confirmClose()
{
    if (!m_upgrade->running())
        return true;
    const MsgAnswer answer = m_ui.messageBox(MsgIcon::Question, kTitle,
        QStringLiteral(
            "升级正在进行（已确认%1帧，共%2帧）。关闭窗口将中断升级，交换机会停在升级状态。确认关闭吗？")
            .arg(m_upgrade->framesAcknowledged())
            .arg(m_upgrade->frameTotal()),
        MsgButtons::OkCancel);
    if (answer != MsgAnswer::Ok)
        return false;
    // If the upgrade ended while the question was open, abort() finds nothing running and does
    // nothing.
    m_upgrade->abort();
    return true;
}

} // namespace quorvel

#include "services/VoiceDownloadModel.h"

#include "app/UiServices.h"
#include "link/SwitchLink.h"
#include "services/TransferReports.h"

#include <QFile>
#include <QSqlQuery>

namespace quorvel {

namespace {
const QString kTitle = QStringLiteral("语音下传");
const QString kNoLink = QStringLiteral("请先连接交换机,再使用本功能!");
} // namespace

VoiceDownloadModel::VoiceDownloadModel(SwitchLink& link, TransferReports& reports, UiServices& ui,
    TransferTiming timing, QSqlDatabase switchDb, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_reports(reports)
    , m_ui(ui)
    , m_voice(std::make_unique<VoiceDownload>(link, reports, ui, timing))
{
    QSqlQuery q(switchDb);
    q.prepare(QStringLiteral("SELECT CsValue FROM SysPara WHERE CsIndex = 42"));
    m_selfRecorded = q.exec() && q.next() && q.value(0).toString() == QStringLiteral("√");
    m_reports.setVoiceStatusSink([this](const QString& text, bool replace) { status(text, replace); });
    connect(m_voice.get(), &VoiceDownload::blocksSent, this, &VoiceDownloadModel::progressChanged);
    connect(m_voice.get(), &VoiceDownload::finished, this, [this] { Q_EMIT runningChanged(false); });
}

VoiceDownloadModel::~VoiceDownloadModel()
{
    m_reports.setVoiceStatusSink({});
    m_voice.reset(); // a transfer under way ends here
}

void VoiceDownloadModel::chooseVoice(bool selfRecorded)
{
    m_selfRecorded = selfRecorded;
    m_link.SendCommand(selfRecorded ? QStringLiteral("CC124401") : QStringLiteral("CC124400"));
}

void VoiceDownloadModel::toggleMode()
{
    m_fixed = !m_fixed;
    Q_EMIT buttonCaptionChanged(buttonCaption());
}

void VoiceDownloadModel::status(const QString& text, bool replace)
{
    if (replace)
        m_state = text;
    else
        m_state += QStringLiteral("\r\n") + text;
    Q_EMIT stateTextChanged(m_state);
}

void VoiceDownloadModel::download()
{
    if (!m_link.LinkUp()) {
        m_ui.messageBox(MsgIcon::Information, kTitle, kNoLink);
        return;
    }
    if (m_voice->running())
        return;
    const std::optional<QString> path
        = m_ui.openFileDialog(QStringLiteral("打开语音下传到交换机"), QStringLiteral("所有文件 (*)"));
    if (!path || path->isEmpty())
        return;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ui.messageBox(MsgIcon::None, kTitle, f.errorString());
        return;
    }
    const transfer::VoiceKind kind = m_fixed ? transfer::VoiceKind::Fixed : transfer::VoiceKind::SelfRecorded;
    // Never more than the largest allowed file plus one byte is read.
    const QByteArray file = f.read(transfer::kMaxSelfRecordedSize + 1);
    const qint64 size = f.size();
    f.close();
    transfer::Refusal refusal;
    const std::optional<QByteArray> image
        = size > qint64(file.size()) ? std::nullopt : transfer::voiceImage(file, kind, &refusal);
    if (!image) {
        if (refusal.text.isEmpty())
            refusal = { QStringLiteral("文件过大提示"),
                QStringLiteral("音频文件超过1048576字节限制，请重新选择语音文件！") };
        m_ui.messageBox(MsgIcon::Information, refusal.title, refusal.text);
        return;
    }
    if (const std::optional<QString> refused = m_voice->start(*image, kind)) {
        m_ui.messageBox(MsgIcon::Information, kTitle, *refused);
        return;
    }
    Q_EMIT progressChanged(0, transfer::blockCount(*image));
    Q_EMIT runningChanged(true);
}

} // namespace quorvel

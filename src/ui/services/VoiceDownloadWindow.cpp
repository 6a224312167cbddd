#include "ui/services/VoiceDownloadWindow.h"

#include "services/VoiceDownloadModel.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvel::ui {

VoiceDownloadWindow::VoiceDownloadWindow(std::unique_ptr<VoiceDownloadModel> model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("frmVoiceDownload"));
    setWindowTitle(QStringLiteral("语音下传"));

    auto* frame = new QGroupBox(QStringLiteral("外线二次直拨分机提示音使用"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    m_general = new QRadioButton(QStringLiteral("通用语音"), frame);
    m_general->setObjectName(QStringLiteral("optGeneralVoice"));
    m_self = new QRadioButton(QStringLiteral("自录语音"), frame);
    m_self->setObjectName(QStringLiteral("optSelfRecord"));
    QFont plain = m_general->font();
    plain.setBold(false);
    m_general->setFont(plain);
    m_self->setFont(plain);
    (m_model->selfRecorded() ? m_self : m_general)->setChecked(true);
    auto* options = new QHBoxLayout(frame);
    options->addWidget(m_general);
    options->addWidget(m_self);
    options->addStretch();
    // Only a click of the operator tells the exchange.
    connect(m_general, &QRadioButton::clicked, this, [this] { m_model->chooseVoice(false); });
    connect(m_self, &QRadioButton::clicked, this, [this] { m_model->chooseVoice(true); });

    m_download = new QPushButton(m_model->buttonCaption(), this);
    m_download->setObjectName(QStringLiteral("btnDownload"));
    connect(m_download, &QPushButton::clicked, this, [this] { m_model->download(); });
    connect(m_model.get(), &VoiceDownloadModel::buttonCaptionChanged, m_download, &QPushButton::setText);

    auto* stateLabel = new QLabel(QStringLiteral("传送状态:"), this);
    stateLabel->setObjectName(QStringLiteral("Label1"));
    m_state = new QPlainTextEdit(this);
    m_state->setObjectName(QStringLiteral("txtState"));
    m_state->setReadOnly(true);
    m_state->setPlainText(m_model->stateText());
    connect(m_model.get(), &VoiceDownloadModel::stateTextChanged, this, [this](const QString& text) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_state->setPlainText(shown);
    });

    auto* guide = new QLabel(
        QStringLiteral(
            "自录语音文件须为原始PCM数据：无符号8位、单声道、采样率8000Hz（可用Audacity等音频编辑软件转换后"
            "导出为无文件头的原始数据）。\n擦除和写入需要较长时间，请在交换机空闲时进行；语音正在使用时擦除和"
            "写入会"
            "失败，可将交换机断电后再开机，然后重新传送。\n传送完成后，可用话机拨试听功能码收听录制的语音。"),
        this);
    guide->setObjectName(QStringLiteral("Label2"));
    guide->setWordWrap(true);
    guide->setStyleSheet(QStringLiteral("color: green;"));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();
    connect(m_model.get(), &VoiceDownloadModel::progressChanged, this, [this](int sent, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(sent);
    });
    connect(m_model.get(), &VoiceDownloadModel::runningChanged, this, [this](bool running) {
        m_progress->setVisible(running);
        m_download->setEnabled(!running);
    });

    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    f12->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f12, &QShortcut::activated, this, [this] { m_model->toggleMode(); });

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(frame);
    lay->addWidget(m_download);
    lay->addWidget(stateLabel);
    lay->addWidget(m_state, 1);
    lay->addWidget(m_progress);
    lay->addWidget(guide);
    setFixedSize(560, 460);
}

VoiceDownloadWindow::~VoiceDownloadWindow() = default;

} // namespace quorvel::ui

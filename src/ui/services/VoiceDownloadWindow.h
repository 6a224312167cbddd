#pragma once

#include <QDialog>
#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace quorvel {
class VoiceDownloadModel;
} // namespace quorvel

namespace quorvel::ui {

// frmVoiceDownload "语音下传": which voice the exchange plays to outside
// callers, and the download of a voice file (F12 switches between the
// self-recorded and the fixed voice). Closing the window ends a transfer
// under way; the operator is then told where the exchange stands.
class VoiceDownloadWindow : public QDialog {
    Q_OBJECT
public:
    VoiceDownloadWindow(std::unique_ptr<VoiceDownloadModel> model, QWidget* parent = nullptr);
    ~VoiceDownloadWindow() override;

    VoiceDownloadModel& model() { return *m_model; }

private:
    std::unique_ptr<VoiceDownloadModel> m_model;
    QRadioButton* m_general = nullptr;
    QRadioButton* m_self = nullptr;
    QPushButton* m_download = nullptr;
    QPlainTextEdit* m_state = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace quorvel::ui

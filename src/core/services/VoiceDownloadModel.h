#pragma once

#include "services/TransferTiming.h"
#include "services/VoiceDownload.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace quorvel {

class SwitchLink;
class TransferReports;
class UiServices;

// The voice window "语音下传" without its widgets: which voice the exchange
// plays to outside callers (system parameter row 42, "√" the self-recorded
// one), the mode of the download button (F12 switches it), the status text
// the exchange's answers write, and the download itself.
//
// Opening the window sends nothing; only the operator's choice of an option
// queues "CC124401" (self-recorded) or "CC124400" (general voice).
// Destroying the model (the window closed) aborts a transfer under way.
class VoiceDownloadModel : public QObject {
    Q_OBJECT
public:
    static inline const QString kSelfRecordedCaption = QStringLiteral("传送自录语音文件到交换机");
    static inline const QString kFixedCaption = QStringLiteral("传送固定语音文件到交换机");

    VoiceDownloadModel(SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing,
        QSqlDatabase switchDb, QObject* parent = nullptr);
    ~VoiceDownloadModel() override;

    bool selfRecorded() const { return m_selfRecorded; }
    // The operator chose an option: the exchange is told.
    void chooseVoice(bool selfRecorded);

    QString buttonCaption() const { return m_fixed ? kFixedCaption : kSelfRecordedCaption; }
    // F12: the button switches between the two kinds of file.
    void toggleMode();

    // btnDownload: asks for the file, checks it and starts the transfer.
    void download();
    bool running() const { return m_voice->running(); }
    QString stateText() const { return m_state; }

Q_SIGNALS:
    void buttonCaptionChanged(const QString& caption);
    void stateTextChanged(const QString& text);
    void progressChanged(int sent, int total);
    void runningChanged(bool running);

private:
    void status(const QString& text, bool replace);

    SwitchLink& m_link;
    TransferReports& m_reports;
    UiServices& m_ui;
    std::unique_ptr<VoiceDownload> m_voice;
    bool m_selfRecorded = false;
    bool m_fixed = false;
    QString m_state = QStringLiteral("空闲\r\n");
};

} // namespace quorvel

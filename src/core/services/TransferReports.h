#pragma once

#include <QString>
#include <functional>

namespace quorvel {

class SwitchLink;

// The exchange's "03" lines during a voice download or firmware upgrade.
//
// While UpgradeMode is set (the upgrade window is open) every "03" line is a
// frame acknowledgement: a sign of life, which the upgrade's own wait
// matches against the frame in flight. Otherwise characters 5-6 tell the
// voice transfer's progress:
//   "0B" without "OK"  erasing has begun      "开始擦除..." (replaces the text)
//   "0B" with "OK"     erasing is finished    "擦除完成！"           EraseDone
//   "0C" without "OK"  ready for the blocks   "开始写入，..."         WriteReady
//   "0C" with "OK"     writing is finished    "写入完成！"
// and the status goes to the open voice window.
class TransferReports {
public:
    // The voice window's status box: the text appended as a new line, or
    // (replace) the whole text replaced.
    using StatusSink = std::function<void(const QString& text, bool replace)>;

    explicit TransferReports(SwitchLink& link);

    void HandleTransferReport(const QString& line);
    // The "02" answer to the upgrade's opening line: not waited for.
    void HandleUpgradeStart(const QString& line);

    bool UpgradeMode() const { return m_upgradeMode; }
    void setUpgradeMode(bool on) { m_upgradeMode = on; }
    bool EraseDone() const { return m_eraseDone; }
    bool WriteReady() const { return m_writeReady; }
    // Cleared by the voice transfer before it asks for the erase.
    void clearVoiceFlags()
    {
        m_eraseDone = false;
        m_writeReady = false;
    }
    // Set while the voice window is open; an empty sink when it closes.
    void setVoiceStatusSink(StatusSink sink) { m_sink = std::move(sink); }

    static bool isEraseDone(const QString& line);
    static bool isEraseBegun(const QString& line);
    static bool isWriteReady(const QString& line);
    static bool isWriteDone(const QString& line);

private:
    SwitchLink& m_link;
    StatusSink m_sink;
    bool m_upgradeMode = false;
    bool m_eraseDone = false;
    bool m_writeReady = false;
};

} // namespace quorvel

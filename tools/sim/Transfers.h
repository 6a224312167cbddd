#pragma once

#include "LineChannel.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel::sim {

class SimLog;

// The voice download and the firmware upgrade as the exchange takes them.
//
// Voice (area "00" the fixed voice, "02" the self-recorded one):
//   "CC030B" + area       erase: answered "CC030B" + area + "00" (erasing
//                         begins), kEraseMs later "CC030B" + area + "OK"
//   "CC030C00"            write 245 blocks of the fixed voice,
//   "CC030C02" + NN       write NN (hex) blocks of the self-recorded one: only
//                         into an erased area; answered "CC030C" + area + "00"
//                         (ready), then the blocks (4096 raw bytes each) are
//                         taken and "CC030C" + area + "OK" answers the last
// Firmware:
//   "CC0200"              answered "CC0201"; from then on frames "CC03" +
//                         address (four hex digits) + 256 raw bytes + CR are
//                         taken, each answered "CC03" + address; lines between
//                         frames (a heartbeat) are handled as lines
//   "CC05FF"              the upgrade is complete: answered "CC0500"
//
// The log notes what was written (blocks or frames, bytes, SHA-1), so that
// a test can compare it with the file the program sent. A transfer that
// stops sending for kIdleMs is abandoned, as is one whose program goes away.
class Transfers : public QObject {
    Q_OBJECT
public:
    static constexpr int kEraseMs = 500;
    static constexpr int kIdleMs = 10000;
    static constexpr int kVoiceBlock = 4096;
    static constexpr int kFixedVoiceBlocks = 245;
    static constexpr int kFrameData = 256;

    // answer(request, line): one answer to the program, through whatever
    // drops or delays answers.
    using Answer = std::function<void(const QString& request, const QString& line)>;

    Transfers(LineChannel& channel, SimLog& log, Answer answer, QObject* parent = nullptr);
    ~Transfers() override;

    // A transfer command: "CC03...", "CC0200", "CC05...".
    void onLine(const QString& line);

    // Faults of the frame acknowledgements, for tests of the program's
    // stop-and-wait: every n-th acknowledgement (counted from the fault's
    // setting) is dropped, replaced by the one before it (a repeat), or
    // sent with its last digit changed; Silent answers no frame at all.
    enum class AckFault { None, Drop, Repeat, Corrupt, Silent };
    void setAckFault(AckFault fault, int every);
    // Where what was received is written once a transfer is complete:
    // voice-00.bin / voice-02.bin (the blocks of that area) and firmware.bin
    // (the frames in address order). Empty: nowhere.
    void setOutputDir(const QString& dir) { m_outputDir = dir; }

private:
    class VoiceIntake;
    class FirmwareIntake;

    void erase(const QString& area);
    void startVoice(const QString& area, int blocks, const QString& line);
    void voiceDone(const QString& area, const QByteArray& data);
    void startFirmware();
    void firmwareFrame(const QString& address, const QByteArray& data);
    void endFirmware();
    // Takes the intakes off the link; they go once the current call is over
    // (an intake may be the caller).
    void endIntake();
    void writeOutput(const QString& name, const QByteArray& data);
    void acknowledgeFrame(const QString& ack);

    LineChannel& m_channel;
    SimLog& m_log;
    Answer m_answer;
    QSet<QString> m_erased; // voice areas erased and not yet written
    QTimer m_eraseTimer;
    QString m_erasing;
    std::unique_ptr<VoiceIntake> m_voice;
    std::unique_ptr<FirmwareIntake> m_firmware;
    QMap<int, QByteArray> m_frames;
    std::vector<std::unique_ptr<RawIntake>> m_retired;
    AckFault m_ackFault = AckFault::None;
    int m_ackEvery = 0;
    int m_ackCount = 0;
    QString m_lastAck;
    QString m_outputDir;
};

} // namespace quorvel::sim

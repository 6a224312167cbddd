/*
 * Answers the erase, voice and firmware commands that onLine tells apart by their text, and
 * switches the channel between lines and raw bytes while data arrives. A transfer installs its
 * intake with setRawIntake; the intake's take() gathers blocks or frames and calls back into
 * voiceDone or firmwareFrame, and endIntake gives the channel back. A voice write needs a finished
 * erase of its area first, a firmware upgrade does not. Each start ends the transfer before it, so
 * the two intakes are not active together.
 */
#include "Transfers.h"

#include "SimLog.h"
#include "app/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

namespace quorvel::sim {

namespace {

QString sha1(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// Upper case only: "0A" passes, "0a" and empty text do not.
bool isHexText(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

// The voice blocks: exactly blocks × 4096 bytes, then lines again.
class Transfers::VoiceIntake final : public RawIntake {
public:
    VoiceIntake(Transfers& owner, QString area, int blocks)
        : m_owner(owner)
        , m_area(std::move(area))
        , m_expected(qsizetype(blocks) * kVoiceBlock)
    {
        m_idle.setSingleShot(true);
        QObject::connect(&m_idle, &QTimer::timeout, &m_owner, [this] {
            m_owner.m_log.note(
                QStringLiteral("voice transfer abandoned after %1 of %2 bytes: nothing for %3 s")
                    .arg(m_data.size())
                    .arg(m_expected)
                    .arg(kIdleMs / 1000));
            // Runs inside m_idle's own signal, so the intake must not be deleted here; endIntake
            // only sets it aside.
            m_owner.endIntake();
        });
        m_idle.start(kIdleMs);
    }

    bool take(const QByteArray& bytes, QByteArray* rest) override
    {
        // Bytes past the last block are not voice data. With 2 blocks expected (8192 bytes) and
        // 8000 held, a chunk of 500 gives 192 to the block, and the other 308 go back through
        // rest.
        const qsizetype need = m_expected - m_data.size();
        const qsizetype before = m_data.size() / kVoiceBlock;
        m_data += bytes.left(need);
        const qsizetype after = m_data.size() / kVoiceBlock;
        // Logs the blocks this chunk completed: one chunk may finish several or none. Going from
        // 8000 to 8192 bytes takes the whole blocks from 1 to 2, so block 2 is logged.
        for (qsizetype b = before; b < after; ++b)
            m_owner.m_log.received(
                QStringLiteral("[voice block %1 of %2]").arg(b + 1).arg(m_expected / kVoiceBlock),
                QStringLiteral("%1 raw bytes").arg(kVoiceBlock));
        if (m_data.size() < m_expected) {
            // Every chunk starts the full kIdleMs again; the limit is on silence, not on the
            // length of the transfer.
            m_idle.start(kIdleMs);
            return true;
        }
        m_idle.stop();
        *rest = bytes.mid(need);
        const QString area = m_area;
        const QByteArray data = m_data;
        // The object outlives this call: endIntake moves it to m_retired, which is emptied from
        // the event loop.
        m_owner.voiceDone(area, data); // ends this intake
        return false;
    }

    void abandoned() override
    {
        m_owner.m_log.note(
            QStringLiteral("voice transfer abandoned after %1 of %2 bytes: the program went away")
                .arg(m_data.size())
                .arg(m_expected));
        // Otherwise the timer could still fire and note the same transfer as abandoned a second
        // time.
        m_idle.stop();
    }

private:
    Transfers& m_owner;
    QString m_area;
    qsizetype m_expected;
    QByteArray m_data;
    QTimer m_idle;
};

// Firmware frames among lines: a frame is "CC03" + four hex digits + 256
// bytes + CR; anything else is cut into lines at CR or LF.
class Transfers::FirmwareIntake final : public RawIntake {
public:
    static constexpr qsizetype kFrameSize = 4 + 4 + kFrameData + 1;

    explicit FirmwareIntake(Transfers& owner)
        : m_owner(owner)
    { }

    bool take(const QByteArray& bytes, QByteArray* rest) override
    {
        m_buffer += bytes;
        while (!m_buffer.isEmpty()) {
            // Checked before any search for a line end, because the 256 data bytes may themselves
            // hold CR or LF. A frame is therefore measured by its length, 265 bytes in all, and
            // waits in m_buffer until it is complete.
            if (m_buffer.size() >= 4 && m_buffer.startsWith("CC03")) {
                if (m_buffer.size() < kFrameSize)
                    return true;
                const QByteArray address = m_buffer.mid(4, 4);
                if (!isHexText(address) || m_buffer.at(kFrameSize - 1) != '\r') {
                    qCWarning(lcLink) << "not a firmware frame, thrown away up to the next CR";
                    // The search starts behind "CC03" and drops everything through the first CR,
                    // or the whole buffer when there is none, so each pass shortens the buffer and
                    // the loop ends.
                    const qsizetype cr = m_buffer.indexOf('\r', 4);
                    m_buffer.remove(0, cr < 0 ? m_buffer.size() : cr + 1);
                    continue;
                }
                const QByteArray data = m_buffer.mid(8, kFrameData);
                m_buffer.remove(0, kFrameSize);
                m_owner.firmwareFrame(QString::fromLatin1(address), data);
                continue;
            }
            qsizetype end = -1;
            for (qsizetype i = 0; i < m_buffer.size(); ++i) {
                if (m_buffer.at(i) == '\r' || m_buffer.at(i) == '\n') {
                    end = i;
                    break;
                }
            }
            if (end < 0) {
                // Up to 256 characters may wait for their line end; beyond that they are dropped
                // so that the buffer cannot grow without limit.
                if (m_buffer.size() > 256) {
                    qCWarning(lcLink) << "threw away" << m_buffer.size() << "characters received without CR";
                    m_buffer.clear();
                }
                return true;
            }
            const QString line = QString::fromLatin1(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            // CR followed by LF leaves an empty line between them, which is no command.
            if (line.isEmpty())
                continue;
            // The line may end or replace this intake while the loop is still running, hence the
            // check that follows. What is left in the buffer then belongs to whoever reads the
            // channel next.
            m_owner.m_channel.deliverLine(line);
            if (m_owner.m_channel.rawIntake() != this) { // the line ended the upgrade
                *rest = m_buffer;
                m_buffer.clear();
                return false;
            }
        }
        return true;
    }

    void abandoned() override
    {
        m_owner.m_log.note(QStringLiteral("firmware upgrade abandoned after %1 frames: the program went away")
                               .arg(m_owner.m_frames.size()));
    }

private:
    Transfers& m_owner;
    QByteArray m_buffer;
};

Transfers::Transfers(LineChannel& channel, SimLog& log, Answer answer, QObject* parent)
    : QObject(parent)
    , m_channel(channel)
    , m_log(log)
    , m_answer(std::move(answer))
{
    m_eraseTimer.setSingleShot(true);
    connect(&m_eraseTimer, &QTimer::timeout, this, [this] {
        // Set only when the erase is over: until then startVoice leaves a write to this area
        // unanswered.
        m_erased.insert(m_erasing);
        m_log.note(QStringLiteral("voice area %1 erased").arg(m_erasing));
        m_answer(QStringLiteral("CC030B") + m_erasing,
            QStringLiteral("CC030B") + m_erasing + QStringLiteral("OK"));
    });
}

Transfers::~Transfers()
{
    // The channel holds a plain pointer to an intake owned here, so it must be taken back before
    // the members go. An intake that is not ours is left in place.
    RawIntake* current = m_channel.rawIntake();
    if (current && (current == m_voice.get() || current == m_firmware.get()))
        m_channel.setRawIntake(nullptr);
}

void Transfers::onLine(const QString& line)
{
    const QString area = line.mid(6, 2);
    const bool knownArea = area == QLatin1String("00") || area == QLatin1String("02");
    if (line.startsWith(QLatin1String("CC030B")) && line.size() == 8 && knownArea) {
        erase(area);
    } else if (line == QLatin1String("CC030C00")) {
        startVoice(area, kFixedVoiceBlocks, line);
    } else if (line.startsWith(QLatin1String("CC030C02")) && line.size() == 10
        && isHexText(line.mid(8, 2).toLatin1()) && line.mid(8, 2) != QLatin1String("00")) {
        // The count is hex: "CC030C020A" asks for 10 blocks, 40960 bytes. "00" is refused above,
        // so a voice intake never expects zero bytes.
        startVoice(area, line.mid(8, 2).toInt(nullptr, 16), line);
    } else if (line == QLatin1String("CC0200")) {
        m_answer(line, QStringLiteral("CC0201"));
        startFirmware();
    } else if (line == QLatin1String("CC05FF")) {
        endFirmware();
    } else {
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
    }
}

void Transfers::erase(const QString& area)
{
    endIntake();
    // Withdrawn at once, so an area erased earlier cannot be written while it is being erased
    // again.
    m_erased.remove(area);
    m_erasing = area;
    m_log.note(QStringLiteral("erasing voice area %1").arg(area));
    m_answer(QStringLiteral("CC030B") + area, QStringLiteral("CC030B") + area + QStringLiteral("00"));
    m_eraseTimer.start(kEraseMs);
}

void Transfers::startVoice(const QString& area, int blocks, const QString& line)
{
    if (!m_erased.contains(area)) {
        qCWarning(lcLink).noquote() << "voice area" << area << "is not erased, not answered:" << line;
        return;
    }
    endIntake();
    m_voice = std::make_unique<VoiceIntake>(*this, area, blocks);
    // In place before the ready answer goes out, since the program may send its blocks as soon as
    // it sees that answer.
    m_channel.setRawIntake(m_voice.get());
    m_log.note(QStringLiteral("voice area %1: taking %2 blocks").arg(area).arg(blocks));
    m_answer(line, QStringLiteral("CC030C") + area + QStringLiteral("00"));
}

void Transfers::voiceDone(const QString& area, const QByteArray& data)
{
    // One erase allows one complete write; the next needs a new erase. A transfer abandoned
    // halfway does not come here and leaves the area marked as erased.
    m_erased.remove(area);
    m_log.note(QStringLiteral("voice area %1 written: %2 blocks, %3 bytes, sha1 %4")
                   .arg(area)
                   .arg(data.size() / kVoiceBlock)
                   .arg(data.size())
                   .arg(sha1(data)));
    writeOutput(QStringLiteral("voice-%1.bin").arg(area), data);
    // The channel takes lines again before the OK goes out, so a command sent in reply to it is
    // not read as raw data.
    endIntake();
    m_answer(QStringLiteral("CC030C") + area, QStringLiteral("CC030C") + area + QStringLiteral("OK"));
}

void Transfers::startFirmware()
{
    endIntake();
    m_frames.clear();
    // Keeps the Repeat fault from answering with an acknowledgement of the previous upgrade.
    m_lastAck.clear();
    m_firmware = std::make_unique<FirmwareIntake>(*this);
    m_channel.setRawIntake(m_firmware.get());
    m_log.note(QStringLiteral("firmware upgrade: taking frames"));
}

void Transfers::firmwareFrame(const QString& address, const QByteArray& data)
{
    const QString ack = QStringLiteral("CC03") + address;
    m_log.received(ack, QStringLiteral("firmware frame, %1 raw bytes").arg(data.size()));
    // Keyed by address, so a frame sent again after a lost acknowledgement replaces its first copy
    // instead of lengthening the image.
    m_frames.insert(address.toInt(nullptr, 16), data);
    acknowledgeFrame(ack);
}

void Transfers::setAckFault(AckFault fault, int every)
{
    m_ackFault = fault;
    // At least 1, as acknowledgeFrame divides by it; the initial 0 is never used because fault
    // None skips the division.
    m_ackEvery = qMax(1, every);
    m_ackCount = 0;
    m_log.note(QStringLiteral("frame acknowledgements: fault %1 every %2").arg(int(fault)).arg(m_ackEvery));
}

void Transfers::acknowledgeFrame(const QString& ack)
{
    // Only Drop, Repeat and Corrupt advance the count. With every = 3, acknowledgements 3, 6 and 9
    // are faulty and those between go out unchanged.
    const bool faulty
        = m_ackFault == AckFault::Silent || (m_ackFault != AckFault::None && ++m_ackCount % m_ackEvery == 0);
    // Recorded even when this acknowledgement is then withheld, so a frame sent twice in a row
    // finds its own acknowledgement as the one before.
    const QString previous = std::exchange(m_lastAck, ack);
    if (!faulty) {
        m_answer(ack, ack);
        return;
    }
    switch (m_ackFault) {
    case AckFault::None:
        break;
    case AckFault::Drop:
    case AckFault::Silent:
        m_log.note(QStringLiteral("acknowledgement dropped: ") + ack);
        return;
    case AckFault::Repeat:
        if (previous.isEmpty()) {
            m_log.note(QStringLiteral("acknowledgement dropped (none before it to repeat): ") + ack);
        } else {
            m_log.note(
                QStringLiteral("acknowledgement %1 answered with the one before: %2").arg(ack, previous));
            m_answer(ack, previous);
        }
        return;
    case AckFault::Corrupt: {
        QString bad = ack;
        // The result is still a hex digit but always a different one: "CC030010" becomes
        // "CC03001F", and "CC03001F" becomes "CC03001E".
        bad[bad.size() - 1]
            = bad.at(bad.size() - 1) == QLatin1Char('F') ? QLatin1Char('E') : QLatin1Char('F');
        m_log.note(QStringLiteral("acknowledgement %1 corrupted: %2").arg(ack, bad));
        m_answer(ack, bad);
        return;
    }
    }
}

void Transfers::writeOutput(const QString& name, const QByteArray& data)
{
    if (m_outputDir.isEmpty())
        return;
    // Whole or not at all: a reader waiting for the file never sees half of it.
    QSaveFile f(QDir(m_outputDir).filePath(name));
    // Without a commit QSaveFile discards its temporary file, so an earlier file of that name
    // stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        qCWarning(lcLink).noquote() << "cannot write" << f.fileName() << ":" << f.errorString();
        return;
    }
    m_log.note(QStringLiteral("received data written to ") + f.fileName());
}

void Transfers::endFirmware()
{
    if (!m_firmware) {
        qCInfo(lcLink).noquote() << "no firmware upgrade under way, not answered: CC05FF";
        return;
    }
    QByteArray image;
    // QMap iterates by ascending key, so the image follows the addresses and not the order of
    // arrival. Gaps are not filled: frames 0000 and 0002 alone give 512 bytes.
    for (const QByteArray& frame : std::as_const(m_frames))
        image += frame;
    m_log.note(QStringLiteral("firmware written: %1 frames, %2 bytes, sha1 %3")
                   .arg(m_frames.size())
                   .arg(image.size())
                   .arg(sha1(image)));
    writeOutput(QStringLiteral("firmware.bin"), image);
    endIntake();
    m_answer(QStringLiteral("CC05FF"), QStringLiteral("CC0500"));
}

void Transfers::endIntake()
{
    // Compared before the moves below, which leave m_voice and m_firmware null. With nothing under
    // way this does nothing, so callers need not check first.
    RawIntake* current = m_channel.rawIntake();
    if (current && (current == m_voice.get() || current == m_firmware.get()))
        m_channel.setRawIntake(nullptr);
    if (m_voice)
        m_retired.push_back(std::move(m_voice));
    if (m_firmware)
        m_retired.push_back(std::move(m_firmware));
    // Deletion waits for the event loop because an intake's take() or timer may be further up the
    // call stack. With this as context, the call is dropped if the object goes first.
    if (!m_retired.empty())
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
}

} // namespace quorvel::sim

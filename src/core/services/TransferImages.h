#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// The files a transfer sends, cut into what goes on the link.
//
// Voice: blocks of 4096 raw bytes, the last one filled up with zeros; the
// self-recorded voice takes any file up to 1048576 bytes whose blocks can
// be announced in two hex digits (at most 255), the fixed voice exactly
// 1003520 bytes (245 blocks).
//
// Firmware: frames of 256 data bytes, the last one filled up with zeros, at
// most 1024 (a file of at most 262143 bytes). Frame k goes out as
// "CC03" + the address 16·k (four upper-case hex digits) + its 256 bytes + CR
// and is acknowledged by the exchange with "CC03" + the same address.
namespace transfer {

inline constexpr int kVoiceBlockSize = 4096;
inline constexpr int kMaxVoiceBlocks = 255;
inline constexpr qint64 kMaxSelfRecordedSize = 1048576;
inline constexpr qint64 kFixedVoiceSize = 1003520;
inline constexpr int kFrameDataSize = 256;
inline constexpr int kFrameSize = 4 + 4 + kFrameDataSize + 1;
inline constexpr qint64 kMaxFirmwareSize = 262143;

enum class VoiceKind { SelfRecorded, Fixed };

// The file's bytes padded to whole blocks, or nothing with the operator's
// message (and its title) in *refusal.
struct Refusal {
    QString title;
    QString text;
};
std::optional<QByteArray> voiceImage(const QByteArray& file, VoiceKind kind, Refusal* refusal);
int blockCount(const QByteArray& image);
QByteArray voiceBlock(const QByteArray& image, int index);

std::optional<QByteArray> firmwareImage(const QByteArray& file, Refusal* refusal);
int frameCount(const QByteArray& image);
QString frameAddress(int frame);
// The 265 bytes of frame k.
QByteArray firmwareFrame(const QByteArray& image, int frame);
QString frameAck(int frame);

// The hex viewer: one row per 16 bytes, the offset ("000001F0H") and the
// sixteen bytes as two hex digits each.
int viewerRowCount(const QByteArray& image);
QStringList viewerRow(const QByteArray& image, int row);
QStringList viewerHeader();

} // namespace transfer

} // namespace quorvel

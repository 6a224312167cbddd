/*
 * Turns a chosen file into a padded image and cuts that image into voice blocks, firmware frames
 * or viewer rows. voiceImage and firmwareImage come first, since they check the size and fill up
 * the last unit; the block and frame counts round down and would miss a partial unit. Nothing here
 * keeps state between calls.
 */
#include "services/TransferImages.h"

namespace quorvel::transfer {

namespace {

QByteArray padded(const QByteArray& file, int unit)
{
    // Rounds up: 257 bytes with a unit of 256 give 2 units, so 255 zeros are appended. A file that
    // already fills its units gets none.
    const qsizetype units = (file.size() + unit - 1) / unit;
    QByteArray image = file;
    image.append(QByteArray(units * unit - file.size(), '\0'));
    return image;
}

QString hex(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<QByteArray> voiceImage(const QByteArray& file, VoiceKind kind, Refusal* refusal)
{
    if (kind == VoiceKind::Fixed) {
        // The exact size is a multiple of the block size, so the file is returned without padding.
        if (file.size() != kFixedVoiceSize) {
            *refusal = { QStringLiteral("文件错误提示"),
                QStringLiteral("固定语音文件格式错误，请重新选择语音文件！") };
            return std::nullopt;
        }
        return file;
    }
    if (file.size() > kMaxSelfRecordedSize) {
        *refusal = { QStringLiteral("文件过大提示"),
            QStringLiteral("音频文件超过1048576字节限制，请重新选择语音文件！") };
        return std::nullopt;
    }
    if (file.isEmpty()) {
        *refusal = { QStringLiteral("文件错误提示"), QStringLiteral("语音文件是空的，请重新选择语音文件！") };
        return std::nullopt;
    }
    // Stricter than the byte limit above: 1048576 bytes pass that one but need 256 blocks. The
    // largest file accepted is 255 * 4096 = 1044480 bytes.
    if ((file.size() + kVoiceBlockSize - 1) / kVoiceBlockSize > kMaxVoiceBlocks) {
        *refusal = { QStringLiteral("文件过大提示"),
            QStringLiteral("音频文件最多可传%1字节（%2块），请重新选择语音文件！")
                .arg(qint64(kMaxVoiceBlocks) * kVoiceBlockSize)
                .arg(kMaxVoiceBlocks) };
        return std::nullopt;
    }
    return padded(file, kVoiceBlockSize);
}

int blockCount(const QByteArray& image)
{
    return int(image.size() / kVoiceBlockSize);
}

QByteArray voiceBlock(const QByteArray& image, int index)
{
    return image.mid(qsizetype(index) * kVoiceBlockSize, kVoiceBlockSize);
}

std::optional<QByteArray> firmwareImage(const QByteArray& file, Refusal* refusal)
{
    if (file.size() > kMaxFirmwareSize) {
        *refusal = { QStringLiteral("文件过大提示"),
            QStringLiteral("升级文件262143字节限制，请重新选择升级文件！") };
        return std::nullopt;
    }
    if (file.isEmpty()) {
        *refusal = { QStringLiteral("文件错误提示"), QStringLiteral("升级文件是空的，请重新选择升级文件！") };
        return std::nullopt;
    }
    return padded(file, kFrameDataSize);
}

int frameCount(const QByteArray& image)
{
    return int(image.size() / kFrameDataSize);
}

QString frameAddress(int frame)
{
    // The address advances by 16 per frame although a frame holds 256 bytes: frame 31 gives 31 *
    // 16 = 496, "01F0".
    return hex(qint64(frame) * 16, 4);
}

QByteArray firmwareFrame(const QByteArray& image, int frame)
{
    QByteArray out = "CC03" + frameAddress(frame).toLatin1();
    out += image.mid(qsizetype(frame) * kFrameDataSize, kFrameDataSize);
    out += '\r';
    return out;
}

QString frameAck(int frame)
{
    return QStringLiteral("CC03") + frameAddress(frame);
}

int viewerRowCount(const QByteArray& image)
{
    // Counts a partial last row: 17 bytes give 2 rows, the second with a single byte cell.
    return int((image.size() + 15) / 16);
}

QStringList viewerRow(const QByteArray& image, int row)
{
    QStringList cells { hex(qint64(row) * 16, 8) + QLatin1Char('H') };
    const QByteArray bytes = image.mid(qsizetype(row) * 16, 16);
    // Without the cast, bytes from 80 hex up would become negative numbers where char is signed.
    for (const char b : bytes)
        cells << hex(quint8(b), 2);
    return cells;
}

QStringList viewerHeader()
{
    QStringList h { QStringLiteral("地址") };
    for (int i = 0; i < 16; ++i)
        h << QString::number(i, 16).toUpper();
    return h;
}

} // namespace quorvel::transfer

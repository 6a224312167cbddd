#pragma once

#include <QString>

class QIODevice;

namespace quorvel {

// What the operator reads when a file could not be written.
inline constexpr char16_t kDiskFullText[] = u"磁盘已满";

// The text of a failed open, write, flush or commit of device, with errno
// as it stood right after the failing call (set errno to 0 before it). A
// full disk (ENOSPC, a quota, Qt's ResourceError on a write) is "磁盘已满":
// Qt itself gives "Unknown error" when a write stopped part-way. Any other
// failure keeps the device's text, or errno's when the device has none.
QString fileErrorText(const QIODevice& device, int savedErrno);

} // namespace quorvel

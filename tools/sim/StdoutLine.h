#pragma once

#include <QString>
#include <cstdio>

namespace quorvel::sim {

// One line on standard output, flushed at once: scripts and tests wait for it.
inline void printStdoutLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace quorvel::sim

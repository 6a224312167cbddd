/*
 * Collects characters across calls to feed(), so a line may arrive in several pieces; the
 * unfinished part stays in the buffer.
 */
#include "LineFramer.h"

namespace quorvel::sim {

QStringList LineFramer::feed(const QByteArray& bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!m_buffer.isEmpty())
                lines << m_buffer;
            m_buffer.clear();
            continue;
        }
        m_buffer += QChar::fromLatin1(c);
        // The 257th character discards all 257; what follows is collected as a new line.
        if (m_buffer.size() > kMaxLine) {
            m_discarded += int(m_buffer.size());
            m_buffer.clear();
        }
    }
    return lines;
}

int LineFramer::takeDiscarded()
{
    const int n = m_discarded;
    m_discarded = 0;
    return n;
}

void LineFramer::clear()
{
    m_buffer.clear();
    m_discarded = 0;
}

} // namespace quorvel::sim

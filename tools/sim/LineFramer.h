#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::sim {

// Cuts what the program sends into lines. A line ends at CR; LF is taken as an
// end too, so CR LF, a lone LF and empty lines are harmless. More than 256
// characters without an end are thrown away, as the program does on its side.
class LineFramer {
public:
    static constexpr int kMaxLine = 256;

    QStringList feed(const QByteArray& bytes);
    // Characters thrown away since the last call.
    int takeDiscarded();
    void clear();

private:
    QString m_buffer;
    int m_discarded = 0;
};

} // namespace quorvel::sim

#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// The system's ANSI code page (slot texts, CSV files, the network module's
// name) is GBK. Everything inside the program is QString.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

// Link lines travel one byte per character.
inline QByteArray toWire(const QString& text)
{
    return text.toLatin1();
}
inline QString fromWire(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace quorvel

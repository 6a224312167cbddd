#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// The system's ANSI code page (slot texts, CSV files, the network module's
// name) is GBK. Everything inside the program is QString.
// Without GBK (a Qt built without ICU) neither works: the program ends with
// the text of ansiCodecMissingText() rather than write another code page.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

// Empty when this Qt can encode and decode the codec (GBK when none is
// named); otherwise the refusal every program shows at its start.
QString ansiCodecMissingText(const char* codecName = nullptr);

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

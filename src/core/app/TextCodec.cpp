#include "app/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {

constexpr const char* kAnsiCodec = "GBK";

// A text written or read in another code page than GBK would be taken for
// GBK by the exchange, the settings files and every spreadsheet: there is no
// fallback. Programs check at their start (ansiCodecMissingText); reaching
// here without the codec ends the program.
[[noreturn]] void noAnsiCodec()
{
    std::fputs(ansiCodecMissingText().toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace

QString ansiCodecMissingText(const char* codecName)
{
    const char* name = codecName ? codecName : kAnsiCodec;
    if (QStringEncoder(name).isValid() && QStringDecoder(name).isValid())
        return QString();
    return QStringLiteral("本机的Qt没有%1文字编码(需要Qt的ICU支持)"
                          "，无法读写设置文件、网络模块和话单导出中的中文，程序不能运行。")
        .arg(QString::fromLatin1(name));
}

QByteArray toAnsi(const QString& text)
{
    QStringEncoder enc(kAnsiCodec);
    if (!enc.isValid())
        noAnsiCodec();
    return enc.encode(text);
}

QString fromAnsi(const QByteArray& bytes)
{
    QStringDecoder dec(kAnsiCodec);
    if (!dec.isValid())
        noAnsiCodec();
    return dec.decode(bytes);
}

} // namespace quorvel

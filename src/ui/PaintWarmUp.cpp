#include "ui/PaintWarmUp.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QStringList>

namespace quorvel::ui {

PaintWarmUp::PaintWarmUp()
    : m_thread([] {
        QFontDatabase::families();
        // The families the first window writes in, with Chinese text: what
        // stands in for a family that is not installed (宋体 on most
        // systems but Windows) and for the Chinese characters is worked
        // out once for the whole program.
        for (const QFont& f : { QGuiApplication::font(), QFont(QStringLiteral("宋体"), 9) })
            QFontMetrics(f).horizontalAdvance(QStringLiteral("话务监控空闲摘机振铃通话"));
        // Asking for a reader of a named format loads every plugin, each
        // asked in turn; nothing is read.
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader(&nothing, "png").canRead();
    })
{ }

PaintWarmUp::~PaintWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quorvel::ui

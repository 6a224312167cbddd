#pragma once

// What every fuzz target shares: one QCoreApplication for the whole run, Qt's
// messages dropped (the code under test logs every bad input it meets, and
// printing them would slow the run a hundredfold), and a check that ends the
// run as a crash when a property does not hold.
#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace quorvel::fuzz {

inline void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(text));
        std::abort();
    }
}

inline void startQt()
{
    static int argc = 1;
    static char name[] = "quorvel-fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = nullptr;
    if (app)
        return;
    qInstallMessageHandler(dropMessage);
    app = new QCoreApplication(argc, argv);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A property of the code under test that the input broke.
#define QUORVEL_FUZZ_CHECK(condition)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

} // namespace quorvel::fuzz

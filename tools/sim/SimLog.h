#pragma once

#include <QFile>
#include <QString>

namespace quorvel::sim {

// The simulator's trace: every line sent ("HH:MM:SS.zzz > line") and received
// ("HH:MM:SS.zzz < line"), and every warning, on stderr and in the log file.
// Control characters from the wire are written as \xNN so that junk on the
// line cannot garble the trace.
class SimLog {
public:
    SimLog() = default;
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    // Appends to path (a restarted simulator keeps the earlier trace).
    bool openFile(const QString& path, QString* error);
    // Routes Qt's log messages (qCWarning ...) through this log too.
    void installMessageHandler();

    void sent(const QString& text, const QString& note = QString())
    {
        write(QStringLiteral(">"), text, note);
    }
    void received(const QString& text, const QString& note = QString())
    {
        write(QStringLiteral("<"), text, note);
    }
    // A line on another channel, e.g. "peer>" / "peer<".
    void write(const QString& arrow, const QString& text, const QString& note = QString());
    void note(const QString& text) { write(QStringLiteral("#"), text); }

    static QString printable(const QString& text);

private:
    void emitLine(const QString& line);

    QFile m_file;
};

} // namespace quorvel::sim

/*
 * Starts the built programs for the tests and hands back what they print. Short-lived tools go
 * through runProgram, which blocks until the exit code is known. SimProcess instead keeps
 * quorvel-sim running in the background: start() returns once a port or a pty path has been read
 * from its output, and each later accessor first drains the pipe through collect(), so results are
 * as fresh as the call.
 */
#pragma once

#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>

namespace quorvel::test {

// Path of a built program (CTest sets QUORVEL_BIN_DIR).
inline QString binPath(const QString& name)
{
    QString dir = qEnvironmentVariable("QUORVEL_BIN_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return QDir(dir).filePath(name);
}

// Runs a program to its end and returns its exit code (-1 when it did not start
// or did not end within the bound).
inline int runProgram(
    const QString& name, const QStringList& args, QString* output = nullptr, int boundMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binPath(name), args);
    // A run past the bound returns here with output untouched, and the QProcess destructor then
    // kills the child.
    if (!p.waitForStarted(boundMs) || !p.waitForFinished(boundMs))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A running quorvel-sim. Its standard output is collected; the listening
// port is read from its first "listening 127.0.0.1:PORT" line.
class SimProcess {
public:
    SimProcess()
        : m_proc(std::make_unique<QProcess>())
    { }
    ~SimProcess() { stop(); }

    bool start(const QStringList& args, const QString& logFile = QString())
    {
        QStringList all = args;
        if (!logFile.isEmpty())
            all << QStringLiteral("--log") << logFile;
        m_proc->setProcessChannelMode(QProcess::SeparateChannels);
        m_proc->setStandardErrorFile(QProcess::nullDevice());
        m_proc->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_proc->start(binPath(QStringLiteral("quorvel-sim")), all);
        if (!m_proc->waitForStarted(20000))
            return false;
        // A simulator that exits early ends the wait at once instead of after the full bound; the
        // second test then tells that exit from a port or pty that was really announced.
        return waitFor([this] {
            collect();
            return m_port > 0 || !m_ptyPath.isEmpty() || m_proc->state() == QProcess::NotRunning;
        }) && (m_port > 0 || !m_ptyPath.isEmpty());
    }

    void stop()
    {
        if (m_proc->state() == QProcess::NotRunning)
            return;
        m_proc->terminate();
        if (!m_proc->waitForFinished(10000)) {
            m_proc->kill();
            m_proc->waitForFinished(10000);
        }
    }

    // Sends a scenario command to the simulator's standard input.
    void command(const QString& line) { m_proc->write((line + QLatin1Char('\n')).toUtf8()); }

    QString output()
    {
        collect();
        return m_out;
    }
    int port()
    {
        collect();
        return m_port;
    }
    QString ptyPath()
    {
        collect();
        return m_ptyPath;
    }
    QProcess& process() { return *m_proc; }

private:
    // Matches against everything collected so far, not just the newest chunk, and stops looking
    // for a value once it is set. Code that reads standard output through process() takes that
    // text away from m_out and from both matches.
    void collect()
    {
        m_out += QString::fromUtf8(m_proc->readAllStandardOutput());
        if (m_port <= 0) {
            static const QRegularExpression re(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
            const auto m = re.match(m_out);
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
        if (m_ptyPath.isEmpty()) {
            static const QRegularExpression re(QStringLiteral("pty (\\S+)"));
            const auto m = re.match(m_out);
            if (m.hasMatch())
                m_ptyPath = m.captured(1);
        }
    }

    std::unique_ptr<QProcess> m_proc;
    QString m_out;
    int m_port = 0;
    QString m_ptyPath;
};

// A file that cannot be opened reads as empty, so a caller cannot tell missing from empty.
inline QString readTextFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace quorvel::test

#pragma once

// What every end-to-end test needs: a fresh data directory, the program
// pointed at a simulator, the built Quorvel as a process, and a look into
// bill.db from outside.
#include "Programs.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace quorvel::test {

inline const QString kConnected = QStringLiteral("status pane 1 交换机已连接");
inline const QString kInterrupted = QStringLiteral("status pane 1 交换机通讯中断");

// The built Quorvel on a data directory, without a display. Killed at the end
// if it still runs.
class QuorvelProcess {
public:
    explicit QuorvelProcess(const QString& dataDir)
        : m_logPath(QDir(dataDir).filePath(QStringLiteral("quorvel.log")))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_proc.setProcessEnvironment(env);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        m_proc.setStandardErrorFile(QProcess::nullDevice());
    }
    // One more variable in the program's environment (before start()).
    void setEnvironment(const QString& name, const QString& value)
    {
        QProcessEnvironment env = m_proc.processEnvironment();
        env.insert(name, value);
        m_proc.setProcessEnvironment(env);
    }
    ~QuorvelProcess()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    bool start()
    {
        m_startMark = log().size();
        m_proc.start(binPath(QStringLiteral("Quorvel")), {});
        return m_proc.waitForStarted(20000);
    }
    // Waits until this start has opened its databases and its link.
    bool waitUntilUp(int boundMs = 60000)
    {
        return waitFor(
            [this] { return logHasAfter(QStringLiteral("session started"), m_startMark); }, boundMs);
    }
    bool running() const { return m_proc.state() == QProcess::Running; }
    // The exit code once it has ended.
    int exitCode() const { return m_proc.exitCode(); }
    QString log() const { return readTextFile(m_logPath); }
    // Whether text appears in the log at or after character position from.
    bool logHasAfter(const QString& text, qsizetype from) const { return log().indexOf(text, from) >= 0; }
    // SIGTERM: the program closes in order; true when it ended normally.
    bool terminate()
    {
        m_proc.terminate();
        return m_proc.waitForFinished(30000) && m_proc.exitStatus() == QProcess::NormalExit;
    }
    bool kill()
    {
        m_proc.kill();
        return m_proc.waitForFinished(20000);
    }

private:
    QProcess m_proc;
    QString m_logPath;
    qsizetype m_startMark = 0;
};

inline int freeLoopbackPort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// A data directory made by quorvel-initdb.
inline bool makeDataDir(const QString& dir)
{
    QString out;
    const int rc = runProgram(QStringLiteral("quorvel-initdb"),
        { dir, QStringLiteral("--admin-password"), QStringLiteral("e2e-test-pw") }, &out);
    if (rc != 0)
        ADD_FAILURE() << "quorvel-initdb failed: " << out.toStdString();
    return rc == 0;
}

// quorvel-settings DIR args...
inline bool writeSettings(const QString& dir, const QStringList& args)
{
    return runProgram(QStringLiteral("quorvel-settings"), QStringList { dir } + args) == 0;
}

// The link of the data directory: TCP to a simulator on 127.0.0.1:port.
inline bool linkToSimulator(const QString& dir, int port)
{
    return writeSettings(dir,
        { QStringLiteral("link"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1"),
            QString::number(port) });
}

// Runs fn with an open connection to a database file of the data directory,
// closed and removed again afterwards (the program keeps writing the file).
template <typename Fn> auto withDatabase(const QString& path, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    using Result = decltype(fn(std::declval<QSqlDatabase&>()));
    Result result {};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            result = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The fixture of every end-to-end test: a temporary folder holding a fresh
// data directory (data) and the place of the simulator's line trace (simLog).
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath(QStringLiteral("data"));
        simLog = tmp.filePath(QStringLiteral("sim.log"));
        ASSERT_TRUE(makeDataDir(data));
    }

    QTemporaryDir tmp;
    QString data;
    QString simLog;
};

// One number from a query on the data directory's bill.db (-1 on failure).
inline int billCount(const QString& dataDir, const QString& sql)
{
    return withDatabase(QDir(dataDir).filePath(QStringLiteral("bill.db")), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    });
}

// Lines of the simulator's log that it received ("< " + prefix ...).
inline int receivedBySim(const QString& simLog, const QString& prefix)
{
    int n = 0;
    for (const QString& l : simLog.split(QLatin1Char('\n')))
        n += l.contains(QStringLiteral("< ") + prefix) ? 1 : 0;
    return n;
}

} // namespace quorvel::test

#pragma once

// A throw-away PostgreSQL cluster for tests and benchmarks: made by initdb
// in a temporary folder, serving on a loopback port of 127.0.0.1 (and a
// unix socket in the same folder), stopped by the pid of its postmaster.
// As root, initdb and postgres refuse to run; they then run as the system
// account "postgres" (setpriv, which execs in place, so the pid we hold is
// the postmaster's) on a folder handed over to that account.
//
// The cluster's superuser is `user()` with `password()`; TCP connections
// need the password (scram-sha-256), the unix socket trusts.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace quorvel::test {

class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster() { stop(); }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The folder of initdb, pg_ctl and postgres: QUORVEL_PG_BIN, else
    // Debian's /usr/lib/postgresql/15/bin.
    static QString binDir()
    {
        const QString env = qEnvironmentVariable("QUORVEL_PG_BIN");
        return env.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : env;
    }
    // Empty when a cluster can be made here; else why not (for a skip).
    static QString unavailable()
    {
#ifndef Q_OS_UNIX
        return QStringLiteral("the test cluster runs on Unix only");
#else
        for (const char* tool : { "initdb", "postgres" }) {
            if (!QFileInfo(QDir(binDir()).filePath(QString::fromLatin1(tool))).isExecutable())
                return QStringLiteral("%1 not found in %2 (Debian package postgresql)")
                    .arg(QString::fromLatin1(tool), binDir());
        }
        if (::geteuid() == 0 && !::getpwnam("postgres"))
            return QStringLiteral("running as root but there is no account \"postgres\"");
        return QString();
#endif
    }

    // Makes the cluster (not started). False with error set.
    bool init(QString& error)
    {
        m_tmp = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quorvel-pg-XXXXXX")));
        if (!m_tmp->isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        m_root = m_tmp->path();
        const QString pwfile = QDir(m_root).filePath(QStringLiteral("pw"));
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly)) {
                error = QStringLiteral("cannot write %1").arg(pwfile);
                return false;
            }
            f.write(m_password.toUtf8() + '\n');
        }
        if (!handOver(m_root) || !handOver(pwfile)) {
            error = QStringLiteral("cannot hand %1 over to the account postgres").arg(m_root);
            return false;
        }
        QString out;
        const int rc = runAsServer(QStringLiteral("initdb"),
            { QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), m_user,
                QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--locale=C"), QStringLiteral("--auth-local=trust"),
                QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--no-sync") },
            &out);
        QFile::remove(pwfile);
        if (rc != 0) {
            error = QStringLiteral("initdb failed (%1): %2").arg(rc).arg(out);
            return false;
        }
        return true;
    }

    // Starts the postmaster and waits until it takes connections. A second
    // start after a kill waits for the old server's processes to be gone.
    bool start(QString& error, int boundMs = 60000)
    {
        if (running())
            return true;
        if (m_port == 0)
            m_port = freePort();
        QDeadlineTimer deadline(boundMs);
        while (!deadline.hasExpired()) {
            m_proc = std::make_unique<QProcess>();
            m_proc->setProcessChannelMode(QProcess::MergedChannels);
            m_proc->setStandardOutputFile(
                QDir(m_root).filePath(QStringLiteral("server.log")), QIODevice::Append);
            m_proc->setWorkingDirectory(m_root);
            const auto [program, args] = asServer(QStringLiteral("postgres"),
                { QStringLiteral("-D"), dataDir(), QStringLiteral("-p"), QString::number(m_port),
                    QStringLiteral("-k"), m_root, QStringLiteral("-c"),
                    QStringLiteral("listen_addresses=127.0.0.1"),
                    // A test cluster: a crash of the server process loses
                    // nothing without fsync (the kernel keeps the pages).
                    QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                    QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                    QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"),
                    QStringLiteral("max_connections=30") });
            m_proc->start(program, args);
            if (!m_proc->waitForStarted(20000)) {
                error = QStringLiteral("postgres did not start: ") + m_proc->errorString();
                return false;
            }
            while (!deadline.hasExpired() && m_proc->state() == QProcess::Running) {
                if (acceptsConnections())
                    return true;
                QThread::msleep(50);
            }
            // Ended at once: most often the killed server's backends still
            // hold its shared memory. Try again shortly.
            m_proc->waitForFinished(1000);
            QThread::msleep(200);
        }
        error = QStringLiteral("postgres did not come up; its log: ") + serverLog().right(2000);
        return false;
    }

    // Fast shutdown (SIGINT to the postmaster) and wait for it.
    void stop()
    {
        if (!m_proc || m_proc->state() == QProcess::NotRunning)
            return;
        signalServer(SIGINT);
        if (!m_proc->waitForFinished(30000))
            kill();
    }

    // SIGKILL to the postmaster: the server dies at once, mid-transaction
    // or not; its backends notice and end by themselves.
    void kill()
    {
        if (!m_proc || m_proc->state() == QProcess::NotRunning)
            return;
        signalServer(SIGKILL);
        m_proc->waitForFinished(20000);
    }

    bool running() const
    {
        return m_proc && m_proc->state() == QProcess::Running;
    }
    qint64 pid() const
    {
        return m_proc ? m_proc->processId() : 0;
    }
    int port() const
    {
        return m_port;
    }
    QString host() const
    {
        return QStringLiteral("127.0.0.1");
    }
    QString socketDir() const
    {
        return m_root;
    }
    QString user() const
    {
        return m_user;
    }
    QString password() const
    {
        return m_password;
    }
    QString database() const
    {
        return QStringLiteral("postgres");
    }
    QString root() const
    {
        return m_root;
    }
    QString serverLog() const
    {
        QFile f(QDir(m_root).filePath(QStringLiteral("server.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runs psql on the unix socket with sql (-c) or with input on standard
    // input; returns its exit code, output in *out.
    int psql(const QStringList& args, const QByteArray& input = QByteArray(), QString* out = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QDir(binDir()).filePath(QStringLiteral("psql")),
            QStringList { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_root, QStringLiteral("-p"),
                QString::number(m_port), QStringLiteral("-U"), m_user, QStringLiteral("-d"), database() }
                + args);
        if (!p.waitForStarted(20000))
            return -1;
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    QString dataDir() const
    {
        return QDir(m_root).filePath(QStringLiteral("data"));
    }

    static int freePort()
    {
        QTcpServer s;
        return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
    }

    static bool asRoot()
    {
#ifdef Q_OS_UNIX
        return ::geteuid() == 0;
#else
        return false;
#endif
    }

    // As root, the folder belongs to postgres from now on.
    static bool handOver(const QString& path)
    {
#ifdef Q_OS_UNIX
        if (!asRoot())
            return true;
        const passwd* pw = ::getpwnam("postgres");
        return pw && ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
#else
        return true;
#endif
    }

    static std::pair<QString, QStringList> asServer(const QString& tool, const QStringList& args)
    {
        const QString path = QDir(binDir()).filePath(tool);
        if (!asRoot())
            return { path, args };
        return { QStringLiteral("setpriv"),
            QStringList { QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                QStringLiteral("--clear-groups"), QStringLiteral("--reset-env"), QStringLiteral("--"), path }
                + args };
    }

    int runAsServer(const QString& tool, const QStringList& args, QString* out) const
    {
        const auto [program, all] = asServer(tool, args);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_root);
        p.start(program, all);
        if (!p.waitForStarted(20000) || !p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    void signalServer(int sig)
    {
#ifdef Q_OS_UNIX
        if (const qint64 id = pid(); id > 0)
            ::kill(pid_t(id), sig);
#endif
    }

    bool acceptsConnections() const
    {
        QProcess p;
        p.start(QDir(binDir()).filePath(QStringLiteral("pg_isready")),
            { QStringLiteral("-q"), QStringLiteral("-h"), m_root, QStringLiteral("-p"),
                QString::number(m_port) });
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<QProcess> m_proc;
    QString m_root;
    int m_port = 0;
    QString m_user = QStringLiteral("quorvel");
    QString m_password = QStringLiteral("central-test-pw");
};

} // namespace quorvel::test

#include "db/PostgresWatchdog.h"

#include <QLibrary>
#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace quorvel::db {

namespace {

// libpq's PQsocket, from the libpq that Qt's QPSQL plugin has loaded. It is
// looked up at run time so that nothing of ours links libpq: the programs
// that never talk to PostgreSQL never load it.
using SocketOf = int (*)(const void* conn);

SocketOf socketOf()
{
    static const SocketOf fn = [] {
#ifdef Q_OS_WIN
        QLibrary lib(QStringLiteral("libpq"));
#else
        QLibrary lib(QStringLiteral("pq"), 5);
#endif
        return reinterpret_cast<SocketOf>(lib.resolve("PQsocket"));
    }();
    return fn;
}

void cutOff(qintptr socket)
{
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(socket), SD_BOTH);
#else
    ::shutdown(int(socket), SHUT_RDWR);
#endif
}

} // namespace

PostgresWatchdog::PostgresWatchdog()
    : m_thread([this] { run(); })
{ }

PostgresWatchdog::~PostgresWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_armed = false;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool PostgresWatchdog::watch(const QSqlDatabase& db)
{
    forget();
    if (!db.isOpen() || !db.driver())
        return false;
    // QPSQL's handle is libpq's PGconn* (a struct pg_conn*).
    const QVariant handle = db.driver()->handle();
    if (db.driverName() != QLatin1String("QPSQL") || !handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    const void* conn = *static_cast<void* const*>(handle.constData());
    const SocketOf fn = socketOf();
    if (!conn || !fn)
        return false;
    const int socket = fn(conn);
    if (socket < 0)
        return false;
    std::lock_guard lock(m_mutex);
    m_socket = socket;
    return true;
}

void PostgresWatchdog::forget()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_fired = false;
    m_socket = -1;
}

void PostgresWatchdog::arm(int ms)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_socket < 0 || m_fired)
            return;
        m_armed = true;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    m_wake.notify_all();
}

void PostgresWatchdog::disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
}

bool PostgresWatchdog::fired() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

void PostgresWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_deadline) {
            m_wake.wait_until(lock, m_deadline);
            continue;
        }
        // Still armed under the lock: the connection is open and its owner
        // is inside the round trip, so the socket is the connection's own.
        cutOff(m_socket);
        m_fired = true;
        m_armed = false;
    }
}

} // namespace quorvel::db

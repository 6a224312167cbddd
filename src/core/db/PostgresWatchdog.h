#pragma once

#include <QSqlDatabase>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::db {

// Bounds the wait for a PostgreSQL server's answer. libpq waits for an
// answer without limit, and neither the server's statement_timeout nor TCP
// keepalives help when the server process itself stands still (stopped,
// swapped out, hung) while its kernel keeps the connection alive. The
// watchdog is armed before each round trip with a deadline; when the
// deadline passes first, it shuts the connection's socket down from a thread
// of its own, so that the waiting call returns at once with an error and
// fired() says why. The connection is useless after that and must be closed.
//
// Use: watch(db) after the connection opened, arm(ms) before each statement,
// disarm() after it, forget() before the connection is closed.
class PostgresWatchdog {
public:
    PostgresWatchdog();
    ~PostgresWatchdog();
    PostgresWatchdog(const PostgresWatchdog&) = delete;
    PostgresWatchdog& operator=(const PostgresWatchdog&) = delete;

    // Takes the socket of the open QPSQL connection db. False when it cannot
    // be found (libpq's PQsocket not there): deadlines are then not kept.
    bool watch(const QSqlDatabase& db);
    // Leaves the socket alone from now on (disarms).
    void forget();

    // The next round trip must end within ms.
    void arm(int ms);
    void disarm();
    // Whether a round trip ran out of time and the connection was cut off
    // (until the next watch() or forget()).
    bool fired() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    qintptr m_socket = -1;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};

} // namespace quorvel::db

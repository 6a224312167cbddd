#pragma once

#include <QSqlDatabase>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quorvel {

// Turns at writing one database file among the connections of this program
// (the engine lets one writer in at a time and does not queue the others:
// a writer that finds the file locked sleeps and tries again, and can miss
// every short gap a long run of writes leaves it). A short write — the
// store of one ticket, which the exchange waits for — goes before a long
// change that runs in pieces: the change takes a turn for each piece and
// lets every waiting short write go first, so a ticket's store waits for
// one piece at the most, never for the whole change.
//
// The turns of a file are shared by every connection of the program that
// asks for them by that file (the engine's locks are per file too).
class WriteTurns {
public:
    enum class Kind { Short, Long };

    // The turns of the file at path (a path or an SQLite "file:" URI);
    // nullptr for a database that is no file (in memory).
    static std::shared_ptr<WriteTurns> forFile(const QString& path);
    // The same for the file a connection has open.
    static std::shared_ptr<WriteTurns> forDatabase(const QSqlDatabase& db);

    // Waits for the turn (a long one also until no short one waits) and
    // holds it until give(). Turns are not taken twice by one thread.
    void take(Kind kind);
    void give();

    // A turn held while the object lives; a null WriteTurns takes none.
    class Turn {
    public:
        Turn(WriteTurns* turns, Kind kind)
            : m_turns(turns)
        {
            if (m_turns)
                m_turns->take(kind);
        }
        ~Turn()
        {
            if (m_turns)
                m_turns->give();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        WriteTurns* m_turns;
    };

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_shortWaiting = 0;
};

} // namespace quorvel

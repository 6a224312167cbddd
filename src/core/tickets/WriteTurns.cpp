/*
 * Keeps one turn object per database file in a process-wide registry and runs its waiting with a
 * mutex, a condition variable, a held flag and a count of short waiters. The registry holds weak
 * references, so callers keep the object alive.
 */
#include "tickets/WriteTurns.h"

#include <QFileInfo>
#include <QUrl>
#include <map>

namespace quorvel {

std::shared_ptr<WriteTurns> WriteTurns::forFile(const QString& path)
{
    QString file = path;
    if (file.startsWith(QStringLiteral("file:")))
        file = QUrl(file).toLocalFile();
    if (file.isEmpty() || file.startsWith(QLatin1Char(':')))
        return nullptr;
    const QFileInfo info(file);
    // canonicalFilePath() resolves links, so two names of one file share a key; it is empty for a
    // missing file, hence the absolute path.
    const QString key = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();

    static std::mutex registryLock;
    static std::map<QString, std::weak_ptr<WriteTurns>> registry;
    const std::lock_guard<std::mutex> guard(registryLock);
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    std::weak_ptr<WriteTurns>& slot = registry[key];
    std::shared_ptr<WriteTurns> turns = slot.lock();
    if (!turns) {
        turns = std::make_shared<WriteTurns>();
        slot = turns;
    }
    return turns;
}

std::shared_ptr<WriteTurns> WriteTurns::forDatabase(const QSqlDatabase& db)
{
    if (db.driverName() != QStringLiteral("QSQLITE"))
        return nullptr;
    return forFile(db.databaseName());
}

void WriteTurns::take(Kind kind)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (kind == Kind::Short) {
        // Counted before the wait, so long waiters see it and hold back.
        ++m_shortWaiting;
        m_changed.wait(lock, [this] { return !m_held; });
        --m_shortWaiting;
    } else {
        m_changed.wait(lock, [this] { return !m_held && m_shortWaiting == 0; });
    }
    m_held = true;
}

void WriteTurns::give()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
    }
    // Both kinds wait here: waking just one could pick a long waiter that must sleep again.
    m_changed.notify_all();
}

} // namespace quorvel

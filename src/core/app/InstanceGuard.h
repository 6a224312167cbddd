#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace quorvel {

// One running copy per user and data directory. The lock lives in the user's
// temporary folder, named after the data directory; a lock left by a copy that
// died (killed, power cut) is taken over.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString& dataDir);
    ~InstanceGuard();

    // True when this process now holds the lock; false when another copy runs.
    bool tryAcquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace quorvel

#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace quorvel {

// One running copy per user and data directory. The lock lives in the user's
// temporary folder, named after the data directory; a lock left by a copy that
// died (killed, power cut) is taken over.
//
// On Unix the lock is the kernel's lock on that file (flock), held while the
// process runs and let go by the kernel however it ends: nothing is synced
// to disk for it (Qt's lock file costs the start a disk flush). The file
// names the holder's process for a person looking at it, and goes when the
// guard does.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString& dataDir);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this process now holds the lock; false when another copy runs.
    bool tryAcquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};

} // namespace quorvel

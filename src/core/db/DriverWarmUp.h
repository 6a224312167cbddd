#pragma once

#include <thread>

namespace quorvel::db {

// Loads the SQLite driver (Qt's plugin and the engine's library with it) on
// a thread of its own from the moment the application object exists: the
// opening of the databases then finds it loaded instead of searching the
// plugin folder and loading it on the window's thread. The thread opens no
// file; its connection is gone before it ends. The destructor waits for the
// thread; make the object after the application object, in the same scope.
class DriverWarmUp {
public:
    DriverWarmUp();
    ~DriverWarmUp();
    DriverWarmUp(const DriverWarmUp&) = delete;
    DriverWarmUp& operator=(const DriverWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace quorvel::db

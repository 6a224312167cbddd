#pragma once

#include <thread>

namespace quorvel::ui {

// Reads the system's font list on a thread of its own from the moment the
// application object exists, while the session opens the databases on the
// main thread: the first text the window measures would otherwise wait for
// the font configuration and the description of every installed font to be
// read (about a quarter of the time to the first window). The font database
// serves every thread under its own lock, so the window's first text simply
// takes what the thread found, or waits for it to finish. The destructor
// waits for the thread; make the object after the QApplication, in the same
// scope.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace quorvel::ui

#pragma once

#include <thread>

namespace quorvel::ui {

// Prepares, on a thread of its own from the moment the application object
// exists, what the first paint of the window needs and every thread shares:
//   - the system's font list. The first text the window measures would
//     otherwise wait for the font configuration and the description of
//     every installed font to be read (about a quarter of the time to the
//     first window). The font database serves every thread under its own
//     lock, so the window's first text takes what the thread found, or
//     waits for it to finish.
//   - Qt's image format plugins. Reading any image (the style's frame of
//     the traffic watch is one) first asks every plugin whether it reads
//     that format, which loads them all, with their libraries, on the
//     window's thread during its first paint.
// The destructor waits for the thread; make the object after the
// QApplication, in the same scope.
class PaintWarmUp {
public:
    PaintWarmUp();
    ~PaintWarmUp();
    PaintWarmUp(const PaintWarmUp&) = delete;
    PaintWarmUp& operator=(const PaintWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace quorvel::ui

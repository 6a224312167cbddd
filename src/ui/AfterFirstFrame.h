#pragma once

#include <functional>

class QWidget;

namespace quorvel::ui {

// Runs call once, as soon as window's first frame has been painted and
// handed to the screen: what the first screen does not need waits for it.
// A window that is never painted (never exposed) runs it after boundMs all
// the same. Nothing runs when the window is closed (hidden) or gone first.
// Until it has run or given up, the window has a child object named
// "afterFirstFrame".
void afterFirstFrame(QWidget* window, std::function<void()> call, int boundMs = 1000);

} // namespace quorvel::ui

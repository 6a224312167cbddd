#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

namespace quorvel::ui {

// An icon read from its file only when it is first drawn or measured: the
// ribbon's buttons on tabs nobody has opened yet cost nothing at start
// (reading an SVG icon parses the whole drawing).
QIcon deferredIcon(const QString& path);

// SVG icons drawn at one size on a thread of their own while the window is
// being built: the first paint of the ribbon takes the finished images
// instead of parsing every drawing on the window's thread. Its icons draw
// exactly what deferredIcon() draws; in a state or at a size other than
// the one prepared (a disabled button, another size) they read their file
// as deferredIcon() does. The destructor stops the thread after the icon it
// is drawing; icons still in use then read their files.
class PreparedIcons {
public:
    PreparedIcons(const QStringList& paths, QSize size);
    ~PreparedIcons();
    PreparedIcons(const PreparedIcons&) = delete;
    PreparedIcons& operator=(const PreparedIcons&) = delete;

    // The icon of path, one of those given or not.
    QIcon icon(const QString& path) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace quorvel::ui

#include "ui/AfterFirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quorvel::ui {

namespace {

// Watches the window's paint events. The window's own paint event comes
// before its children are painted, so the call is queued: it runs once the
// whole frame has been painted and flushed.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> call, int boundMs)
        : QObject(window)
        , m_window(window)
        , m_call(std::move(call))
    {
        setObjectName(QStringLiteral("afterFirstFrame"));
        window->installEventFilter(this);
        QTimer::singleShot(boundMs, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Paint && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void run()
    {
        if (!m_call)
            return;
        m_window->removeEventFilter(this);
        const std::function<void()> call = std::move(m_call);
        m_call = nullptr;
        deleteLater();
        // A window closed meanwhile (the program is ending) has no use for it.
        if (m_window->isVisible())
            call();
    }

    QWidget* m_window;
    std::function<void()> m_call;
    bool m_queued = false;
};

} // namespace

void afterFirstFrame(QWidget* window, std::function<void()> call, int boundMs)
{
    if (window && call)
        new FirstFrameWatch(window, std::move(call), boundMs);
}

} // namespace quorvel::ui

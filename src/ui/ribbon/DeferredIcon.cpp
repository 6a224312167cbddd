#include "ui/ribbon/DeferredIcon.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quorvel::ui {

struct PreparedIcons::Shared {
    const QSize size;
    std::mutex mutex;
    std::condition_variable drawn;
    // Guarded by mutex: the paths still to be drawn, and the drawings.
    QSet<QString> pending;
    QHash<QString, QImage> images;
    std::atomic<bool> stop { false };

    // The drawing of path at size, once it is done; nullopt for a path not
    // prepared (or given up when the thread stopped).
    std::optional<QImage> take(const QString& path)
    {
        std::unique_lock lock(mutex);
        drawn.wait(lock, [&] { return !pending.contains(path); });
        const auto it = images.constFind(path);
        if (it == images.constEnd())
            return std::nullopt;
        return *it;
    }
};

namespace {

// What an SVG icon draws at size in its normal state: the drawing scaled
// into size keeping its proportions, on a transparent ground (as Qt's SVG
// icon engine draws it).
QImage drawSvg(const QString& path, QSize size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    QSize actual = renderer.defaultSize();
    if (!actual.isNull())
        actual.scale(size, Qt::KeepAspectRatio);
    if (actual.isEmpty())
        return QImage();
    QImage image(actual, QImage::Format_ARGB32_Premultiplied);
    image.fill(0x00000000);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(QString path, std::shared_ptr<PreparedIcons::Shared> prepared = {})
        : m_path(std::move(path))
        , m_prepared(std::move(prepared))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (mode == QIcon::Normal && state == QIcon::Off && m_prepared && size == m_prepared->size) {
            if (m_preparedPixmap)
                return *m_preparedPixmap;
            if (const std::optional<QImage> image = m_prepared->take(m_path)) {
                m_preparedPixmap = image->isNull() ? QPixmap() : QPixmap::fromImage(*image);
                return *m_preparedPixmap;
            }
        }
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(m_path, m_prepared); }
    QString key() const override { return QStringLiteral("QuorvelDeferredIcon"); }

private:
    const QIcon& icon()
    {
        if (!m_icon)
            m_icon = QIcon(m_path);
        return *m_icon;
    }

    QString m_path;
    std::optional<QIcon> m_icon;
    std::shared_ptr<PreparedIcons::Shared> m_prepared;
    std::optional<QPixmap> m_preparedPixmap;
};

} // namespace

QIcon deferredIcon(const QString& path)
{
    return QIcon(new DeferredIconEngine(path));
}

PreparedIcons::PreparedIcons(const QStringList& paths, QSize size)
    : m_shared(std::make_shared<Shared>(size))
{
    m_shared->pending = QSet<QString>(paths.cbegin(), paths.cend());
    m_thread = std::thread([shared = m_shared, paths] {
        for (const QString& path : paths) {
            if (shared->stop)
                break;
            QImage image = drawSvg(path, shared->size);
            {
                const std::lock_guard lock(shared->mutex);
                shared->images.insert(path, std::move(image));
                shared->pending.remove(path);
            }
            shared->drawn.notify_all();
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->pending.clear();
        }
        shared->drawn.notify_all();
    });
}

PreparedIcons::~PreparedIcons()
{
    m_shared->stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QIcon PreparedIcons::icon(const QString& path) const
{
    return QIcon(new DeferredIconEngine(path, m_shared));
}

} // namespace quorvel::ui

// The ribbon's icons are read from their files only when first drawn, or
// drawn beforehand on a thread of their own: each draws exactly what the
// file draws at every size and state the ribbon asks for, and a missing
// file draws nothing, as a plain icon of it would.
#include "ui/ribbon/DeferredIcon.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace quorvel;

TEST(DeferredIcon, DrawsWhatItsFileDrawsAndNothingForAMissingFile)
{
    // The icons are compiled into the widgets' library.
    Q_INIT_RESOURCE(icons);
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({ QStringLiteral("*.svg") });
    ASSERT_FALSE(files.isEmpty());
    QStringList paths;
    for (const QString& f : files)
        paths << QStringLiteral(":/icons/") + f;
    paths << QStringLiteral(":/icons/no-such-icon.svg");
    // Read when first drawn; drawn beforehand at 32 (the thread still
    // there, or stopped before it drew them all; the missing file and one
    // not given among them).
    enum class Kind { Deferred, Prepared, PreparedThenStopped };
    std::optional<ui::PreparedIcons> prepared;
    prepared.emplace(paths.mid(1), QSize(32, 32));
    std::optional<ui::PreparedIcons> stopped;
    stopped.emplace(paths, QSize(32, 32));
    QList<QPair<QString, QIcon>> stoppedIcons;
    for (const QString& path : paths)
        stoppedIcons.append({ path, stopped->icon(path) });
    stopped.reset();
    for (const Kind kind : { Kind::Deferred, Kind::Prepared, Kind::PreparedThenStopped }) {
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths[i];
            SCOPED_TRACE(path.toStdString() + " kind " + std::to_string(int(kind)));
            const QIcon plain(path);
            const QIcon deferred = kind == Kind::Deferred ? ui::deferredIcon(path)
                : kind == Kind::Prepared                  ? prepared->icon(path)
                                                          : stoppedIcons[i].second;
            for (const int size : { 16, 32, 48 }) {
                for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled, QIcon::Active }) {
                    const QImage want = plain.pixmap(QSize(size, size), mode).toImage();
                    const QImage got = deferred.pixmap(QSize(size, size), mode).toImage();
                    EXPECT_EQ(got.isNull(), want.isNull()) << size;
                    EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32),
                        want.convertToFormat(QImage::Format_ARGB32))
                        << size;
                }
            }
            EXPECT_EQ(deferred.actualSize(QSize(32, 32)), plain.actualSize(QSize(32, 32)));
            // Painted through a painter, as a tool button draws it.
            QImage a(40, 40, QImage::Format_ARGB32);
            QImage b(40, 40, QImage::Format_ARGB32);
            a.fill(Qt::transparent);
            b.fill(Qt::transparent);
            {
                QPainter pa(&a);
                plain.paint(&pa, QRect(4, 4, 32, 32));
                QPainter pb(&b);
                deferred.paint(&pb, QRect(4, 4, 32, 32));
            }
            EXPECT_EQ(b, a);
        }
    }
}

/*
 * Finds the shared library that holds the charts and the print preview, loads it at run time and
 * hands out the interface object it supplies. ticketReports() builds the list of folders and keeps
 * the first outcome; loadTicketReports() does the search and turns each failure into one text for
 * the operator and another for the log.
 */
#include "ui/tickets/TicketReports.h"

#include "app/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace quorvel::ui {

const TicketReports* loadTicketReports(const QStringList& places, QString* error)
{
    // What the operator is told (why), and the log's line.
    QString why;
    QString logged;
    QStringList tried;
    for (const QString& place : places) {
        const QString path = QDir(place).filePath(QString::fromLatin1(kTicketReportsFile));
        // A folder without the file is passed over and not added to tried, so the "not found" text
        // below replaces why only when no folder had it.
        if (!QFileInfo(path).isFile())
            continue;
        tried << path;
        QLibrary lib(path);
        if (!lib.load()) {
            why = QStringLiteral("不能载入 %1：%2").arg(path, lib.errorString());
            logged = path + QStringLiteral(": ") + lib.errorString();
            continue;
        }
        const auto entry = reinterpret_cast<TicketReportsEntry>(lib.resolve(kTicketReportsEntry));
        // A missing entry symbol and an entry that returns null for this interface number and
        // version are handled alike: the library is unloaded and the next folder is tried.
        if (const TicketReports* reports
            = entry ? entry(TicketReports::kInterface, QUORVEL_VERSION) : nullptr) {
            // Never unloaded: its charts are widgets of the ticket pane.
            qCInfo(lcApp).noquote() << "ticket reports module loaded from" << path;
            if (error)
                error->clear();
            return reports;
        }
        why = QStringLiteral("%1 不是本程序这一版本的模块").arg(path);
        logged = path + QStringLiteral(" is of another build of the program");
        lib.unload();
    }
    if (tried.isEmpty()) {
        why = QStringLiteral("在 %1 中找不到 %2")
                  .arg(places.join(QStringLiteral("、")), QString::fromLatin1(kTicketReportsFile));
        logged = QString::fromLatin1(kTicketReportsFile) + QStringLiteral(" not found in ")
            + places.join(QStringLiteral(", "));
    }
    qCWarning(lcApp).noquote() << "ticket reports module not loaded:" << logged;
    if (error)
        *error = why;
    return nullptr;
}

const TicketReports* ticketReports(QString* error)
{
    struct Loaded {
        const TicketReports* reports = nullptr;
        QString error;
    };
    // Initialised once, on the first call, so a failure is kept as well: later calls return the
    // same nullptr and the same error text without looking at the disk again.
    static const Loaded loaded = [] {
        // Beside the program (the build tree), then the folder the package
        // installs it to.
        QStringList places { QCoreApplication::applicationDirPath() };
#ifdef QUORVEL_MODULE_DIR
        places << QStringLiteral(QUORVEL_MODULE_DIR);
#endif
        Loaded l;
        l.reports = loadTicketReports(places, &l.error);
        return l;
    }();
    if (error)
        *error = loaded.error;
    return loaded.reports;
}

} // namespace quorvel::ui

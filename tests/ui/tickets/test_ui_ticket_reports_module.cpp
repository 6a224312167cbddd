// The ticket pane's charts and printing come from a module loaded when first
// needed: it is found beside the program, a place without it or with a file
// that is not a library is passed over, and a module of another build is not
// used.
#include "ui/tickets/TicketReports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::ui;

namespace {

QString besideTheTest()
{
    return QCoreApplication::applicationDirPath();
}

// Returns the full path of the file written. The file is closed, and so flushed to disk, when f
// goes out of scope, so the content is complete before a caller tries to load it.
QString writeFile(const QString& dir, const QByteArray& content)
{
    QFile f(QDir(dir).filePath(QString::fromLatin1(kTicketReportsFile)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
}

} // namespace

TEST(TicketReportsModule, LoadedFromTheFirstPlaceThatHoldsAUsableOne)
{
    // Both directories are deleted with their content when the test ends, so they must outlive the
    // loop that searches them.
    QTemporaryDir empty;
    QTemporaryDir garbage;
    ASSERT_TRUE(empty.isValid() && garbage.isValid());
    writeFile(garbage.path(), "not a library at all\n");

    // The error tells two failures apart: "找不到" when no place holds the file, "不能载入" when a file
    // is there but cannot be loaded.
    struct Case {
        const char* name;
        QStringList places;
        bool loaded;
        const char* errorHas; // when not loaded
    };
    const Case cases[] = {
        { "beside the program", { besideTheTest() }, true, "" },
        { "no place", {}, false, "找不到" },
        { "a place without it", { empty.path() }, false, "找不到" },
        { "a file that is not a library", { garbage.path() }, false, "不能载入" },
        { "past the empty and the bad places", { empty.path(), garbage.path(), besideTheTest() }, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a successful load has to clear it, even after passing over the
        // garbage file in the last case.
        QString error = QStringLiteral("stale");
        const TicketReports* reports = loadTicketReports(c.places, &error);
        EXPECT_EQ(reports != nullptr, c.loaded) << error.toStdString();
        if (c.loaded) {
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << error.toStdString();
        }
    }
}

TEST(TicketReportsModule, TheChartsItMakesShowTheTopCallers)
{
    const TicketReports* reports = ticketReports();
    ASSERT_NE(reports, nullptr);
    // Owns the charts through Qt's parent link and deletes them at the end of the test, so nothing
    // here deletes them.
    QWidget parent;
    TicketChartsView* charts = reports->makeCharts(&parent);
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(charts->parent(), &parent);
    SummaryRows callers;
    for (int i = 0; i < 15; ++i) {
        SummaryRow r;
        r.key = QString::number(8000 + i);
        // Charges rise with the key, from 1 yuan for 8000 to 15 yuan for 8014. The input is thus
        // in the reverse of the expected order, and 8014 comes first only if the view sorts.
        r.money = Money::fromYuanFen(i + 1, 0);
        callers.push_back(r);
    }
    charts->setSummaries({}, callers, {});
    ASSERT_EQ(charts->topCallers().size(), size_t(TicketChartsView::kTopCallers));
    EXPECT_EQ(charts->topCallers().front().key, QStringLiteral("8014")); // highest charge first
    charts->clear();
    EXPECT_TRUE(charts->topCallers().empty());
}

TEST(TicketReportsModule, AModuleOfAnotherBuildIsNotUsed)
{
    QLibrary lib(QDir(besideTheTest()).filePath(QString::fromLatin1(kTicketReportsFile)));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    const auto entry = reinterpret_cast<TicketReportsEntry>(lib.resolve(kTicketReportsEntry));
    ASSERT_NE(entry, nullptr);
    // The matching pair has to work first; each call below then changes one argument, so a null
    // there comes from that mismatch alone.
    EXPECT_NE(entry(TicketReports::kInterface, QUORVEL_VERSION), nullptr);
    EXPECT_EQ(entry(TicketReports::kInterface + 1, QUORVEL_VERSION), nullptr);
    EXPECT_EQ(entry(TicketReports::kInterface, "0.0.0-another"), nullptr);
    EXPECT_EQ(entry(TicketReports::kInterface, nullptr), nullptr);
}

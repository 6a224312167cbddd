#pragma once

// A test suite on one throw-away PostgreSQL cluster of its own, started
// once for the suite and again before each test if a test stopped or killed
// it; every test is skipped, with the reason, where no cluster can run here
// (no server binaries, no QPSQL driver, or it did not come up).
//
//     class CentralShip : public PgSuite<CentralShip> { ... };
//
// A suite that fills the cluster first defines its own SetUpTestSuite(),
// calls PgSuite::SetUpTestSuite() and returns when cluster() is null.
#include "PgCluster.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel::test {

// A cluster, started; nullptr, with the reason in unavailable, where none
// can run here.
inline PgCluster* startSuiteCluster(QString& unavailable)
{
    unavailable = PgCluster::unavailable();
    if (unavailable.isEmpty() && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        unavailable = QStringLiteral("Qt's QPSQL driver is not installed (libqt6sql6-psql)");
    if (!unavailable.isEmpty())
        return nullptr;
    auto pg = std::make_unique<PgCluster>();
    QString error;
    if (!pg->init(error) || !pg->start(error)) {
        unavailable = QStringLiteral("the test cluster did not come up: ") + error;
        return nullptr;
    }
    return pg.release();
}

// One instance per suite (the type parameter), so that each suite has a
// cluster of its own.
template <typename Suite> class PgSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pg = startSuiteCluster(s_unavailable); }
    static void TearDownTestSuite()
    {
        delete s_pg;
        s_pg = nullptr;
    }
    void SetUp() override
    {
        if (!s_unavailable.isEmpty())
            GTEST_SKIP() << s_unavailable.toStdString();
        QString error;
        ASSERT_TRUE(s_pg->start(error)) << error.toStdString();
    }

    static PgCluster& pg() { return *s_pg; }
    static PgCluster* cluster() { return s_pg; }
    // Marks the suite's tests as skipped, for why (a cluster that came up
    // but could not be filled).
    static void unavailable(const QString& why) { s_unavailable = why; }

private:
    static inline PgCluster* s_pg = nullptr;
    static inline QString s_unavailable;
};

} // namespace quorvel::test

// The programs explain themselves: --help answers and exits 0, a wrong
// argument exits 2 naming it, refusals exit 3, and what a tool changes or
// refuses is said on the terminal and in quorvel.log.
#include "Programs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

// An rc of -1 is no exit code of a tool: it marks a program that did not start, did not end in
// time or crashed.
struct ToolRun {
    int rc = -1;
    QString out;
    QString err;
};

ToolRun run(const QString& program, const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binPath(program), args);
    ToolRun r;
    // A program stuck past the bound is killed and waited for, so it cannot linger into the next
    // test; its partial output is dropped and the default result returned.
    if (!p.waitForStarted(30000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        return r;
    }
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// SetUp runs before each test, so each one starts from a data directory freshly made by
// quorvel-initdb and no setting carries over. That is why the tests can state the old value of a
// slot: the TCP port starts at 0 in one test although another has set it to 4200.
class ToolsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath(QStringLiteral("data"));
        QString out;
        // ASSERT ends SetUp on a failure, and googletest then skips the test body, which would
        // have no directory to work on; the printed output goes with the message.
        ASSERT_EQ(runProgram(QStringLiteral("quorvel-initdb"),
                      { data, QStringLiteral("--admin-password"), QStringLiteral("cli-test-pw") }, &out),
            0)
            << out.toStdString();
    }
    // Reads the log afresh on each call, so entries from a program that has just ended are
    // included.
    QString log() const { return readTextFile(QDir(data).filePath(QStringLiteral("quorvel.log"))); }

    QTemporaryDir tmp;
    QString data;
};

} // namespace

TEST_F(ToolsCli, EveryProgramAnswersHelpOnStandardOutputAndExitsZero)
{
    struct Case {
        const char* program;
        const char* says;
    };
    // Each entry pairs a program with a word its help must contain, so an empty answer with exit
    // code 0 does not pass.
    const std::vector<Case> cases = {
        { "quorvel-initdb", "--admin-password" },
        { "quorvel-settings", "lastticket" },
        { "quorvel-backup", "Exit codes" },
        { "quorvel-ship", "--once" },
        { "quorvel-report", "--from" },
        { "quorvel-sim", "--tcp" },
#ifndef QUORVEL_NO_MAIN_PROGRAM
        { "Quorvel", "--central" },
        { "Quorvelbak", "ACCESS-CODE" },
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ToolRun r = run(QString::fromLatin1(c.program), { QStringLiteral("--help") });
        EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(c.says))) << qPrintable(r.out);
        // Qt's command line parser prints this placeholder for the program's name when help is
        // made before the application object exists.
        EXPECT_FALSE(r.out.contains(QStringLiteral("<executable_name>"))) << qPrintable(r.out);
    }
#ifndef QUORVEL_NO_MAIN_PROGRAM
    const ToolRun v = run(QStringLiteral("Quorvel"), { QStringLiteral("--version") });
    EXPECT_EQ(v.rc, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("Quorvel "))) << qPrintable(v.out);
#endif
}

TEST_F(ToolsCli, AWrongArgumentExitsTwoAndNamesIt)
{
    struct Case {
        const char* program;
        QStringList args;
        const char* names; // part of standard error
    };
    // Never created, so the path is well formed but leads to no data directory.
    const QString nowhere = tmp.filePath(QStringLiteral("nowhere"));
    // The numbers lie outside the accepted ranges: --batch 0 misses 1-2000 by one, and port 70000
    // is above 65535. The simulator's --tcp takes 0 as well, while the link port of
    // quorvel-settings starts at 1.
    const std::vector<Case> cases = {
        { "quorvel-initdb", { QStringLiteral("--colour") }, "colour" },
        { "quorvel-settings", { data, QStringLiteral("get"), QStringLiteral("texts"), QStringLiteral("1") },
            "unknown KIND \"texts\"" },
        { "quorvel-settings", { data, QStringLiteral("get"), QStringLiteral("long"), QStringLiteral("one") },
            "SLOT must be a number" },
        { "quorvel-settings",
            { data, QStringLiteral("link"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1"),
                QStringLiteral("70000") },
            "PORT must be 1-65535" },
        { "quorvel-settings", { data, QStringLiteral("reset") }, "unknown command \"reset\"" },
        { "quorvel-settings", { nowhere, QStringLiteral("get"), QStringLiteral("long"), QStringLiteral("1") },
            "no such data directory" },
        { "quorvel-backup", { data, QStringLiteral("copy") }, "unknown command \"copy\"" },
        { "quorvel-backup",
            { data, QStringLiteral("backup"), QStringLiteral("tickets"),
                tmp.filePath(QStringLiteral("x.db")) },
            "unknown database \"tickets\"" },
        { "quorvel-ship", { data, QStringLiteral("--batch"), QStringLiteral("0") },
            "--batch must be 1-2000" },
        { "quorvel-ship", { data, QStringLiteral("--speed"), QStringLiteral("3") }, "speed" },
        { "quorvel-ship", {}, "exactly one data directory" },
        { "quorvel-sim", { QStringLiteral("--tcpp"), QStringLiteral("0") }, "tcpp" },
        { "quorvel-sim", { QStringLiteral("--tcp"), QStringLiteral("70000") }, "--tcp must be 0 to 65535" },
        { "quorvel-report", { data, QStringLiteral("--form"), QStringLiteral("csv") }, "form" },
#ifndef QUORVEL_NO_MAIN_PROGRAM
        { "Quorvel", { QStringLiteral("--centrale") }, "centrale" },
#endif
    };
    for (const Case& c : cases) {
        // The arguments are part of the trace because several cases share a program and its name
        // alone would not tell them apart.
        SCOPED_TRACE(std::string(c.program) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = run(QString::fromLatin1(c.program), c.args);
        // Exactly 2, so a usage mistake stays distinct from a refusal (3) and from a failed
        // operation (1).
        EXPECT_EQ(r.rc, 2) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.names))) << qPrintable(r.err);
    }
}

TEST_F(ToolsCli, TheSettingsToolSaysWhatItChangedAndRefusesASlotNotInUse)
{
    ToolRun r = run(QStringLiteral("quorvel-settings"),
        { data, QStringLiteral("link"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1"),
            QStringLiteral("4100") });
    // Stops here on failure, since the next command expects this 4100 as the slot's old value.
    ASSERT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("string slot 1 (host of the TCP link): \"\" → \"127.0.0.1\"")))
        << qPrintable(r.out);
    r = run(QStringLiteral("quorvel-settings"),
        { data, QStringLiteral("set"), QStringLiteral("long"), QStringLiteral("3"), QStringLiteral("4200") });
    ASSERT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringLiteral("long slot 3 (TCP port of the link): \"4100\" → \"4200\"\n"));

    struct Refusal {
        QStringList args;
        const char* says;
    };
    const std::vector<Refusal> refusals = {
        { { QStringLiteral("set"), QStringLiteral("long"), QStringLiteral("40"), QStringLiteral("1") },
            "long slot 40 does not exist" },
        { { QStringLiteral("get"), QStringLiteral("boolean"), QStringLiteral("1") },
            "boolean slot 1 does not exist" },
        { { QStringLiteral("set"), QStringLiteral("long"), QStringLiteral("3"), QStringLiteral("many") },
            "\"many\" does not fit it" },
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.says);
        r = run(QStringLiteral("quorvel-settings"), QStringList { data } + f.args);
        EXPECT_EQ(r.rc, 3) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.says))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
        // The log builds up over the loop, but the three texts differ, so an earlier refusal
        // cannot satisfy a later check.
        EXPECT_TRUE(log().contains(QString::fromUtf8(f.says))) << "the refusal is in quorvel.log";
    }
    r = run(QStringLiteral("quorvel-settings"),
        { data, QStringLiteral("get"), QStringLiteral("long"), QStringLiteral("3") });
    EXPECT_EQ(r.out, QStringLiteral("4200\n")) << "a refused write changes nothing";
}

TEST_F(ToolsCli, TheSettingsToolNamesSlotsByTheProgramsKeys)
{
    // A slot may be named instead of numbered, with or without its kind; the
    // help lists the names.
    ToolRun r = run(QStringLiteral("quorvel-settings"), { QStringLiteral("--help") });
    EXPECT_TRUE(r.out.contains(QStringLiteral("LinkTcpPort"))) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ForwardSerialSettings"))) << qPrintable(r.out);

    struct Step {
        QStringList args;
        int rc;
        const char* out; // the whole of standard output
        const char* err; // part of standard error; empty for none
    };
    // The steps share one data directory and run in order: the 4300 set first is read back under a
    // lower-case name and with the kind in front, and ForwardHost, set by name, is read as slot 5.
    const std::vector<Step> steps = {
        { { "set", "LinkTcpPort", "4300" }, 0, "long slot 3 (TCP port of the link): \"0\" → \"4300\"\n", "" },
        { { "get", "linktcpport" }, 0, "4300\n", "" }, { { "get", "long", "LinkTcpPort" }, 0, "4300\n", "" },
        { { "set", "string", "ForwardHost", "localhost" }, 0,
            "string slot 5 (host of ticket forwarding): \"\" → \"localhost\"\n", "" },
        { { "get", "string", "5" }, 0, "localhost\n", "" },
        { { "get", "long", "LinkHost" }, 3, "", "LinkHost is a string slot, not a long one" },
        { { "set", "long", "ForwardHost", "1" }, 3, "", "ForwardHost is a string slot, not a long one" },
        { { "get", "NoSuchSlot" }, 3, "", "no slot is named \"NoSuchSlot\"" },
        { { "get", "string", "5" }, 0, "localhost\n", "" }, // the refusals changed nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        r = run(QStringLiteral("quorvel-settings"), QStringList { data } + s.args);
        EXPECT_EQ(r.rc, s.rc) << qPrintable(r.err);
        EXPECT_EQ(r.out, QString::fromUtf8(s.out));
        // An empty err makes no claim about standard error; contains() with an empty string would
        // hold for any text.
        if (*s.err) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(s.err))) << qPrintable(r.err);
        }
    }
}

TEST_F(ToolsCli, TheBackupToolNamesAMissingFileAndNoTemporaryName)
{
    const QString gone = tmp.filePath(QStringLiteral("gone.db"));
    ToolRun r = run(
        QStringLiteral("quorvel-backup"), { data, QStringLiteral("restore"), QStringLiteral("bill"), gone });
    // Exit code 1: the arguments were in order and the operation itself failed, unlike the 2 and 3
    // of the tests above.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("file not found: ") + gone)) << qPrintable(r.err);
    EXPECT_TRUE(log().contains(QStringLiteral("file not found: ") + gone));

    const QString folder = tmp.filePath(QStringLiteral("no/such"));
    r = run(QStringLiteral("quorvel-backup"),
        { data, QStringLiteral("backup"), QStringLiteral("bill"), folder + QStringLiteral("/b.db") });
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("folder not found: ") + folder)) << qPrintable(r.err);
    // A backup that cannot start must speak of the folder the user named, not of a .part file the
    // user never typed.
    EXPECT_FALSE(r.err.contains(QStringLiteral(".part"))) << qPrintable(r.err);
}

TEST_F(ToolsCli, TheShipperWithoutCentralIniSaysHowToConfigureIt)
{
    const ToolRun r = run(QStringLiteral("quorvel-ship"), { data, QStringLiteral("--once") });
    // Missing configuration counts as a normal outcome with exit code 0, and the explanation goes
    // to standard output.
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("shipping is not configured"))) << qPrintable(r.out);
    // The hint has the data directory filled in, so the command names the directory this run was
    // given.
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("quorvel-settings ") + data + QStringLiteral(" central postgresql://")))
        << qPrintable(r.out);
}

TEST_F(ToolsCli, TheInitialPasswordsSayPlainlyWhichLoginNeedsNone)
{
    QString out;
    // Runs without --admin-password into a second directory, because SetUp already made the first
    // one with a password given.
    ASSERT_EQ(
        runProgram(QStringLiteral("quorvel-initdb"), { tmp.filePath(QStringLiteral("second")) }, &out), 0);
    EXPECT_TRUE(
        out.contains(QStringLiteral("Quorvel starts logged in as 操作员 without asking for any password")))
        << qPrintable(out);
}

#ifndef QUORVEL_NO_MAIN_PROGRAM
TEST_F(ToolsCli, QuorvelAndQuorvelbakWithoutADisplayExitOneWithAMessage)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform named here, offscreen for example, would let Qt start without any display, and a
    // Wayland session would offer one; both must go for the programs to find none.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data);

    env.remove(QStringLiteral("DISPLAY"));
    ToolRun r = run(QStringLiteral("Quorvel"), {}, env);
    // run() turns a crash into -1, so an exact 1 means that the program ended by itself. Qt aborts
    // the process when it cannot load a platform plugin, which is what a program without its own
    // check would do here.
    EXPECT_EQ(r.rc, 1) << "no abort, no core dump";
    EXPECT_TRUE(r.err.contains(QStringLiteral("no graphical display"))) << qPrintable(r.err);
    r = run(QStringLiteral("Quorvelbak"), { QStringLiteral("507914268830152947") }, env);
    EXPECT_EQ(r.rc, 1) << "no abort, no core dump";
    EXPECT_TRUE(r.err.contains(QStringLiteral("no graphical display"))) << qPrintable(r.err);

    // A display named but not there: the X server of a number nobody uses
    // (a local socket only).
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9731"));
    // The variable is now set, so a check for a missing DISPLAY alone would pass; the program has
    // to notice that the connection fails.
    r = run(QStringLiteral("Quorvel"), {}, env);
    EXPECT_EQ(r.rc, 1) << "no abort, no core dump";
    EXPECT_TRUE(r.err.contains(QStringLiteral("Quorvel needs a graphical display"))) << qPrintable(r.err);
}
#endif

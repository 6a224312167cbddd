// The central store's settings: the URI an operator types, central.ini,
// the password file, and quorvel-settings DIR central.
#include "CentralTestSupport.h"

#include "central/CentralSettings.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using central::CentralSettings;

namespace {

// Checks how the connection to the central store is read, judged, saved and switched.
// CentralSettings comes from a URI through fromUri() or from a directory through load(); save()
// writes what load() reads, and problem() says in words what keeps the settings from being used.
// Tables of cases, like the one built from this struct, give an input and the expected fields or a
// part of the message. The last test runs quorvel-settings on a directory and loads the result, so
// the tool and the class must agree on the file.
struct UriCase {
    const char* uri;
    bool ok;
    const char* host;
    int port;
    const char* user;
    const char* database;
    const char* sslMode;
    const char* errorPart; // when refused
};

TEST(CentralSettings, UrisAreReadAsLibpqWritesThem)
{
    // A port left out becomes 5432 and an sslmode left out becomes prefer; the brackets around an
    // IPv6 address are not part of the host. In the refused rows only errorPart counts, as the
    // loop goes on to the next case before the fields are compared.
    const std::vector<UriCase> cases = {
        { "postgresql://ship@db.example.org:6432/tickets", true, "db.example.org", 6432, "ship", "tickets",
            "prefer", "" },
        { "postgres://ship@10.1.2.3/tickets?sslmode=verify-full", true, "10.1.2.3", 5432, "ship", "tickets",
            "verify-full", "" },
        { "postgresql://ship@[::1]:5433/tickets", true, "::1", 5433, "ship", "tickets", "prefer", "" },
        { "postgresql://ship:secret@db/tickets", false, "", 0, "", "", "", "password" },
        { "postgresql://db.example.org/tickets", false, "", 0, "", "", "", "user" },
        { "postgresql://ship@db.example.org", false, "", 0, "", "", "", "database" },
        { "mysql://ship@db/tickets", false, "", 0, "", "", "", "not a postgresql" },
        { "postgresql://ship@db/tickets?sslmode=sometimes", false, "", 0, "", "", "", "sslmode" },
        { "postgresql://ship@db/tickets?options=-csearch_path", false, "", 0, "", "", "", "options" },
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        QString error;
        const auto s = CentralSettings::fromUri(QString::fromUtf8(c.uri), error);
        // Has to be an ASSERT: the lines after it read through s, which is empty when the URI was
        // refused.
        ASSERT_EQ(s.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "a password is never repeated";
            continue;
        }
        // Reading a valid URI already switches the store on; no separate step is needed.
        EXPECT_TRUE(s->enabled);
        EXPECT_EQ(s->host, QString::fromUtf8(c.host));
        EXPECT_EQ(s->port, c.port);
        EXPECT_EQ(s->user, QString::fromUtf8(c.user));
        EXPECT_EQ(s->database, QString::fromUtf8(c.database));
        EXPECT_EQ(s->sslMode, QString::fromUtf8(c.sslMode));
        // The URI of the settings reads back to the same settings.
        const auto again = CentralSettings::fromUri(s->uri(), error);
        // The IPv6 row matters here: the host is held as ::1, so uri() has to put the brackets
        // back, or the colons could not be told from the one before the port.
        ASSERT_TRUE(again);
        EXPECT_EQ(again->host, s->host);
        EXPECT_EQ(again->port, s->port);
        EXPECT_EQ(again->sslMode, s->sslMode);
    }
}

TEST(CentralSettings, SiteNames)
{
    struct Case {
        const char* site;
        bool valid;
    };
    // Letters, digits, hyphen, underscore and dot pass, up to 32 characters; the rows of 32 and 33
    // digits mark that limit. The last row is 31 digits and a line break, 32 characters in all, so
    // its length is allowed and only the line break can make it fail.
    const std::vector<Case> cases = {
        { "hq", true },
        { "hotel-west.2", true },
        { "A_1", true },
        { "12345678901234567890123456789012", true },
        { "", false },
        { "two words", false },
        { "西湖", false },
        { "a'b", false },
        { "123456789012345678901234567890123", false },
        // The whole text must match: not a name followed by a line break.
        { "a\n", false },
        { "hotel-west\n", false },
        { "a\r\n", false },
        { "\na", false },
        { "a\nb", false },
        { "1234567890123456789012345678901\n", false },
    };
    for (const Case& c : cases) {
        // Percent-encoded so that line breaks and Chinese characters can be told apart in the
        // trace of a failure.
        SCOPED_TRACE(QString::fromUtf8(c.site).toUtf8().toPercentEncoding().toStdString());
        EXPECT_EQ(CentralSettings::isValidSite(QString::fromUtf8(c.site)), c.valid);
        // All that problem() needs besides the site is filled in, so an empty text or a complaint
        // depends on the site alone.
        CentralSettings s;
        s.host = QStringLiteral("db");
        s.database = QStringLiteral("tickets");
        s.user = QStringLiteral("ship");
        s.site = QString::fromUtf8(c.site);
        EXPECT_EQ(s.problem().isEmpty(), c.valid) << s.problem().toStdString();
    }
}

TEST(CentralSettings, IsOffWithoutAFileAndKeepsWhatIsSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file is no error, the store is simply off.
    EXPECT_FALSE(CentralSettings::load(dir.path()).enabled);
    QString error;
    auto s = CentralSettings::fromUri(
        QStringLiteral("postgresql://ship@db:6432/tickets?sslmode=require"), error);
    ASSERT_TRUE(s);
    // The URI has no place for the site, so it is set by hand and compared separately after
    // loading.
    s->site = QStringLiteral("west");
    ASSERT_TRUE(s->save(dir.path()));
    const CentralSettings back = CentralSettings::load(dir.path());
    EXPECT_TRUE(back.enabled);
    // Comparing the URIs covers host, port, user, database and sslmode in one step.
    EXPECT_EQ(back.uri(), s->uri());
    EXPECT_EQ(back.site, QStringLiteral("west"));
    EXPECT_TRUE(back.problem().isEmpty()) << back.problem().toStdString();
}

// central.ini as a person edits it: each key read as its own type, a key
// left out takes its default, and a value that cannot be used is named by
// problem().
TEST(CentralSettings, AHandWrittenFileIsReadKeyByKey)
{
    struct Case {
        const char* name;
        const char* ini; // the [central] group's lines
        bool enabled;
        int port;
        const char* sslMode;
        // Also decides what connectionProblem() must give: empty for the usable rows and for the
        // bad site name, a text for the others.
        const char* problem; // part of problem(); "" when usable
    };
    // Values that cannot be used are not quietly replaced by a default. "port=abc" gives 0, not
    // 5432, and "sslmode=always" is kept as written, so that problem() can name them. The switch
    // differs: a word it does not know, such as nein, leaves the store off without a complaint.
    // The rows that are off show that problem() judges the values whether or not the store is on.
    const std::vector<Case> cases = {
        { "complete", "enabled=true\nhost=db\nport=6432\ndatabase=t\nuser=u\nsslmode=require\nsite=west\n",
            true, 6432, "require", "" },
        { "defaults", "enabled=1\nhost=db\ndatabase=t\nuser=u\nsite=west\n", true, 5432, "prefer", "" },
        { "switch-words", "enabled=Yes\nhost=db\ndatabase=t\nuser=u\nsite=west\n", true, 5432, "prefer", "" },
        { "switched-off", "enabled=off\nhost=db\ndatabase=t\nuser=u\nsite=west\n", false, 5432, "prefer",
            "" },
        { "unknown-switch-word", "enabled=nein\nhost=db\ndatabase=t\nuser=u\nsite=west\n", false, 5432,
            "prefer", "" },
        { "port-not-a-number", "enabled=true\nhost=db\nport=abc\ndatabase=t\nuser=u\nsite=west\n", true, 0,
            "prefer", "bad port 0" },
        { "no-host", "enabled=true\ndatabase=t\nuser=u\nsite=west\n", true, 5432, "prefer", "no host" },
        { "bad-sslmode", "enabled=true\nhost=db\ndatabase=t\nuser=u\nsslmode=always\nsite=west\n", true, 5432,
            "always", "unknown sslmode always" },
        { "bad-site", "enabled=true\nhost=db\ndatabase=t\nuser=u\nsite=a b\n", true, 5432, "prefer",
            "bad site name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(central::kSettingsFileName)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The group's header is put in front here, so the cases hold only the keys.
        f.write(QByteArray("[central]\n") + c.ini);
        f.close();
        const CentralSettings s = CentralSettings::load(dir.path());
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.sslMode, QString::fromLatin1(c.sslMode));
        // An empty text in the table means that problem() must be empty too. It is checked apart,
        // because every string contains the empty one and contains() would pass on any message.
        if (*c.problem) {
            EXPECT_TRUE(s.problem().contains(QString::fromLatin1(c.problem))) << s.problem().toStdString();
        } else {
            EXPECT_EQ(s.problem(), QString());
        }
        // Head office needs no site of its own.
        EXPECT_EQ(
            s.connectionProblem().isEmpty(), !*c.problem || QByteArray(c.problem).startsWith("bad site"));
    }
}

TEST(CentralSettings, ThePasswordComesFromAFileForTheOwnerAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // No password and no error text: the caller has to tell this from a refused file, which also
    // gives no password but fills in error.
    EXPECT_FALSE(central::readPassword(dir.path(), error)) << "no file: libpq looks in PGPASSFILE";
    EXPECT_TRUE(error.isEmpty());

    QFile f(QDir(dir.path()).filePath(QStringLiteral("central.pass")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first line counts, without its line ending, be it \n or \r\n; the space inside the
    // password stays.
    f.write("s3cret pass\r\nsecond line\n");
    f.close();
    // Set explicitly, because a new file's rights depend on the umask and often let the group read
    // it.
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(central::readPassword(dir.path(), error), QStringLiteral("s3cret pass"));
#ifdef Q_OS_UNIX
    // One more reader, the group, is enough for a refusal, even though the content has not
    // changed. The message tells the operator the command that puts it right. Checked on Unix
    // only, where the file has such permission bits.
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    EXPECT_FALSE(central::readPassword(dir.path(), error));
    EXPECT_TRUE(error.contains(QStringLiteral("chmod 600"))) << error.toStdString();
#endif
}

TEST(CentralSettings, TheSettingsToolTurnsTheCentralStoreOnAndOff)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString out;
    // The arguments are the directory, the word central, the URI and the site; 0 is the exit code
    // for success.
    ASSERT_EQ(runProgram(QStringLiteral("quorvel-settings"),
                  { dir.path(), QStringLiteral("central"),
                      QStringLiteral("postgresql://ship@head.example.org:6432/tickets?sslmode=verify-full"),
                      QStringLiteral("hotel-west") },
                  &out),
        0)
        << out.toStdString();
    CentralSettings s = CentralSettings::load(dir.path());
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, QStringLiteral("head.example.org"));
    EXPECT_EQ(s.port, 6432);
    EXPECT_EQ(s.user, QStringLiteral("ship"));
    EXPECT_EQ(s.database, QStringLiteral("tickets"));
    EXPECT_EQ(s.sslMode, QStringLiteral("verify-full"));
    EXPECT_EQ(s.site, QStringLiteral("hotel-west"));

    ASSERT_EQ(runProgram(QStringLiteral("quorvel-settings"),
                  { dir.path(), QStringLiteral("central"), QStringLiteral("off") }, &out),
        0)
        << out.toStdString();
    // Loaded again because the tool changes the file, not the object read from it before.
    s = CentralSettings::load(dir.path());
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.host, QStringLiteral("head.example.org")) << "off keeps the connection for the next time";

    struct Refusal {
        QStringList args;
        const char* says;
    };
    // A password in the URI is answered with the name of the file it belongs in. "west\n" shows
    // that the site reaches the check whole, with its line break.
    const std::vector<Refusal> refusals = {
        { { QStringLiteral("postgresql://ship:pw@db/tickets"), QStringLiteral("west") }, "central.pass" },
        { { QStringLiteral("postgresql://ship@db/tickets"), QStringLiteral("two words") }, "bad site name" },
        { { QStringLiteral("postgresql://ship@db/tickets"), QStringLiteral("west\n") }, "bad site name" },
        { { QStringLiteral("http://db/tickets"), QStringLiteral("west") }, "postgresql://" },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.says);
        EXPECT_EQ(runProgram(QStringLiteral("quorvel-settings"),
                      QStringList { dir.path(), QStringLiteral("central") } + r.args, &out),
            2)
            << "a wrong URI or site is a usage error";
        EXPECT_TRUE(out.contains(QString::fromUtf8(r.says))) << out.toStdString();
        // The store is off from the step before, and a URI that was accepted would switch it on,
        // so a refused command that had saved anything of its URI would show here.
        EXPECT_FALSE(CentralSettings::load(dir.path()).enabled) << "a refused command changes nothing";
    }
}

} // namespace

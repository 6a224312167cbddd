// The INI files of the data directory read through typed keys: what a file
// holds, what a missing, empty or unusable value gives, and the log line
// that names an unusable one.
#include "LogLines.h"

#include "app/IniFile.h"
#include "app/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <concepts>
#include <gtest/gtest.h>
#include <variant>
#include <vector>

using namespace quorvel;

namespace {

// A key reads as its own type only.
template <typename Key, typename Value>
concept ReadsAs = requires(const IniFile& f, const Key& k)
{
    {
        // same_as compares the exact result type, so a read that merely converts to Value does not
        // satisfy the concept.
        f.read(k)
        } -> std::same_as<Value>;
};
static_assert(ReadsAs<IniPortKey, quint16>);
static_assert(ReadsAs<IniIpv4Key, QString>);
static_assert(ReadsAs<IniTextKey, QString>);
// An address must not slip in where a port number is wanted: the result of reading an address key
// has no implicit conversion to quint16.
static_assert(!std::is_convertible_v<decltype(std::declval<IniFile>().read(IniIpv4Key {})), quint16>);

// Group, key, fallback and lowest port allowed. With a lowest of 1 a stored 0 is refused and gives
// 50000; kAnyPort below has 0 there and takes the same 0 as a value.
constexpr IniPortKey kPort { "Group", "Port", 50000, 1 };
constexpr IniPortKey kAnyPort { "Group", "AnyPort", 60000, 0 };
constexpr IniIpv4Key kAddress { "Group", "Address", "255.255.255.255" };
// A text key has a name and a fallback but no group: it is found at the top of the file or under a
// group, and in another letter case ("com3").
const IniTextKey kDevice { QStringLiteral("COM3"), QStringLiteral("/dev/ttyS2") };

// One file content read through one key. The variant lets the three key types share a table, and
// expected holds a port as its decimal text.
struct Case {
    const char* name;
    const char* content; // nullptr: no file
    std::variant<IniPortKey, IniIpv4Key, IniTextKey> key;
    QString expected;
    const char* logged; // part of the one warning; nullptr: none
};

QString readAsText(const IniFile& f, const Case& c)
{
    // std::visit needs the same return type for each alternative, so the port is turned into text
    // here while the other two keys give a QString already.
    return std::visit(
        [&f](const auto& k) {
            // The branch is chosen at compile time; with a plain if, the lambda would have to
            // compile both returns for each key type, and their types differ for a port.
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, IniPortKey>)
                return QString::number(f.read(k));
            else
                return f.read(k);
        },
        c.key);
}

} // namespace

TEST(IniFile, EveryKeyTypeReadsItsValueOrItsFallback)
{
    // A missing file, group or key gives the fallback silently; a value that is there but unusable
    // gives it with a warning. An empty value differs by type: an empty address is silent, an
    // empty text is logged. Blanks around a value are dropped, so "Port= 4001 " reads 4001. 70000
    // is refused because a port ends at 65535.
    const std::vector<Case> cases = {
        { "no file", nullptr, kPort, "50000", nullptr },
        { "no file, address", nullptr, kAddress, "255.255.255.255", nullptr },
        { "no file, text", nullptr, kDevice, "/dev/ttyS2", nullptr },
        { "a port", "[Group]\nPort=4001\n", kPort, "4001", nullptr },
        { "a port with blanks", "[Group]\nPort= 4001 \n", kPort, "4001", nullptr },
        { "a missing port", "[Group]\nOther=1\n", kPort, "50000", nullptr },
        { "a port in another group", "[Other]\nPort=4001\n", kPort, "50000", nullptr },
        { "a port too large", "[Group]\nPort=70000\n", kPort, "50000",
            "Port = 70000 is no port; using 50000" },
        { "a port below its lowest", "[Group]\nPort=0\n", kPort, "50000", "Port = 0 is no port" },
        { "port 0 where 0 is allowed", "[Group]\nAnyPort=0\n", kAnyPort, "0", nullptr },
        { "a port that is no number", "[Group]\nPort=x\n", kPort, "50000", "Port = x is no port" },
        { "an address", "[Group]\nAddress=127.0.0.1\n", kAddress, "127.0.0.1", nullptr },
        { "an empty address", "[Group]\nAddress=\n", kAddress, "255.255.255.255", nullptr },
        { "a name for an address", "[Group]\nAddress=module.example\n", kAddress, "255.255.255.255",
            "Address = module.example is no IPv4 address; using 255.255.255.255" },
        { "an IPv6 address", "[Group]\nAddress=::1\n", kAddress, "255.255.255.255", "is no IPv4 address" },
        { "a text without a group", "COM3=/dev/ttyUSB0\n", kDevice, "/dev/ttyUSB0", nullptr },
        { "a text in any case and group", "[Ports]\ncom3 = /tmp/tty \n", kDevice, "/tmp/tty", nullptr },
        { "another text only", "COM1=/dev/ttyUSB0\n", kDevice, "/dev/ttyS2", nullptr },
        { "an empty text", "COM3=\n", kDevice, "/dev/ttyS2", "maps COM3 to nothing; using /dev/ttyS2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The file is closed, and so flushed, when f leaves this block; the IniFile made below
        // then finds the whole content.
        if (c.content) {
            QFile f(dir.filePath(QStringLiteral("test.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // Capturing starts before the IniFile is made, so a warning given while opening would be
        // counted as well as one given while reading.
        test::LogLines log("quorvel.app");
        const IniFile ini(dir.path(), "test.ini", lcApp);
        EXPECT_EQ(ini.exists(), c.content != nullptr);
        // A missing file still counts as readable; only exists() tells it from one that is there.
        EXPECT_TRUE(ini.readable());
        EXPECT_EQ(readAsText(ini, c).toStdString(), c.expected.toStdString());
        if (c.logged) {
            // Asserted, since the lines below take the first entry. Exactly one is wanted: a
            // single read must not warn twice.
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines()[0].text.startsWith(QStringLiteral("test.ini")))
                << log.lines()[0].text.toStdString();
            EXPECT_TRUE(log.lines()[0].text.contains(QString::fromUtf8(c.logged)))
                << log.lines()[0].text.toStdString();
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}

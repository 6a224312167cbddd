// The slot files' layout as existing data directories hold it: which record
// of which file each setting lives in, and the bytes a value takes there.
// Every other test writes and reads through the same slot constants, so a
// renumbered constant would pass them all while every data directory in the
// field silently lost its link set-up; these cases are written from the
// record layout itself, byte by byte.
#include "Programs.h"

#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <concepts>
#include <gtest/gtest.h>
#include <type_traits>
#include <variant>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kRecord = 128;

struct SlotCase {
    const char* name;
    SettingKind kind;
    std::variant<LongKey, StringKey> key; // the key the program uses
    int record;                           // 1-based record of the file, as existing files hold it
    QVariant value;                       // a qint32 for Long, a QString for String
    QByteArray gbk;                       // String: the text's bytes in the ANSI code page
};

const char* fileOf(SettingKind kind)
{
    return kind == SettingKind::Long ? "Long.sie" : "String.sie";
}

const char* kindArg(SettingKind kind)
{
    return kind == SettingKind::Long ? "long" : "string";
}

// Every slot in use, each with a value of its own so that two swapped
// constants show as well as a moved one.
const std::vector<SlotCase>& cases()
{
    static const std::vector<SlotCase> all = {
        { "LinkType", SettingKind::Long, key::LinkType, 1, qint32(-1), {} },
        { "LinkSerialPort", SettingKind::Long, key::LinkSerialPort, 2, qint32(3), {} },
        { "LinkTcpPort", SettingKind::Long, key::LinkTcpPort, 3, qint32(4001), {} },
        { "MonitorLeft", SettingKind::Long, key::MonitorLeft, 4, qint32(1500), {} },
        { "MonitorTop", SettingKind::Long, key::MonitorTop, 5, qint32(2400), {} },
        { "AccountCount", SettingKind::Long, key::AccountCount, 6, qint32(16), {} },
        { "ExtPortCount", SettingKind::Long, key::ExtPortCount, 7, qint32(64), {} },
        { "TrunkCount", SettingKind::Long, key::TrunkCount, 8, qint32(8), {} },
        { "ForwardSerialPort", SettingKind::Long, key::ForwardSerialPort, 9, qint32(5), {} },
        { "ForwardChannel", SettingKind::Long, key::ForwardChannel, 10, qint32(2), {} },
        { "ForwardTcpPort", SettingKind::Long, key::ForwardTcpPort, 11, qint32(70000), {} },
        { "ForwardContent", SettingKind::Long, key::ForwardContent, 12, qint32(1), {} },
        { "LinkHost", SettingKind::String, key::LinkHost, 1, QStringLiteral("127.0.0.1"), "127.0.0.1" },
        { "LastTicketSerial", SettingKind::String, key::LastTicketSerial, 2, QStringLiteral("5A"), "5A" },
        { "SysParaMenuCaption", SettingKind::String, key::SysParaMenuCaption, 3, QStringLiteral("出厂初始化"),
            QByteArray::fromHex("b3f6b3a7b3f5cabcbbaf") },
        { "ForwardSerialSettings", SettingKind::String, key::ForwardSerialSettings, 4,
            QStringLiteral("9600,E,7,2"), "9600,E,7,2" },
        { "ForwardHost", SettingKind::String, key::ForwardHost, 5, QStringLiteral("localhost"), "localhost" },
    };
    return all;
}

// The start of a record, by hand: Long is 4 bytes little-endian; String a
// 2-byte little-endian length, then the bytes.
QByteArray valueBytes(const SlotCase& c)
{
    QByteArray out;
    if (c.kind == SettingKind::Long) {
        const quint32 v = quint32(c.value.toInt());
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((v >> shift) & 0xFF));
    } else {
        out.append(char(c.gbk.size() & 0xFF));
        out.append(char((c.gbk.size() >> 8) & 0xFF));
        out.append(c.gbk);
    }
    return out;
}

// A whole file as existing data directories hold it: every case of the kind
// at its record, zeros everywhere else.
QByteArray handMadeFile(SettingKind kind)
{
    QByteArray file;
    for (const SlotCase& c : cases()) {
        if (c.kind != kind)
            continue;
        const qsizetype end = qsizetype(c.record) * kRecord;
        if (file.size() < end)
            file.append(QByteArray(end - file.size(), '\0'));
        const QByteArray v = valueBytes(c);
        file.replace(qsizetype(c.record - 1) * kRecord, v.size(), v);
    }
    return file;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two files first differ, as "record n byte b" (empty when equal).
std::string firstDifference(const QByteArray& got, const QByteArray& want)
{
    const qsizetype n = qMin(got.size(), want.size());
    for (qsizetype i = 0; i < n; ++i)
        if (got[i] != want[i])
            return "record " + std::to_string(i / kRecord + 1) + " byte " + std::to_string(i % kRecord);
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    return {};
}

void expectFilesAsHandMade(const QString& dir)
{
    for (SettingKind kind : { SettingKind::Long, SettingKind::String }) {
        const QByteArray got = readFile(QDir(dir).filePath(QString::fromLatin1(fileOf(kind))));
        EXPECT_EQ(firstDifference(got, handMadeFile(kind)), std::string()) << fileOf(kind);
    }
}

class SlotLayout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(SlotLayout, RecordsWrittenByHandReadBackThroughEverySlot)
{
    for (SettingKind kind : { SettingKind::Long, SettingKind::String }) {
        QFile f(tmp.filePath(QString::fromLatin1(fileOf(kind))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray content = handMadeFile(kind);
        ASSERT_EQ(f.write(content), content.size());
    }
    const Settings settings(tmp.path());
    for (const SlotCase& c : cases()) {
        if (const auto* k = std::get_if<LongKey>(&c.key))
            EXPECT_EQ(settings.read(*k), c.value.toInt()) << c.name;
        else
            EXPECT_EQ(
                settings.read(std::get<StringKey>(c.key)).toStdString(), c.value.toString().toStdString())
                << c.name;
    }
}

TEST_F(SlotLayout, EverySlotWrittenByTheProgramLandsInItsRecord)
{
    const Settings settings(tmp.path());
    for (const SlotCase& c : cases()) {
        const bool written = std::holds_alternative<LongKey>(c.key)
            ? settings.write(std::get<LongKey>(c.key), c.value.toInt())
            : settings.write(std::get<StringKey>(c.key), c.value.toString());
        ASSERT_TRUE(written) << c.name;
    }
    expectFilesAsHandMade(tmp.path());
}

TEST_F(SlotLayout, QuorvelSettingsWritesEachRecordAtItsOffset)
{
    for (const SlotCase& c : cases()) {
        QString out;
        ASSERT_EQ(test::runProgram(QStringLiteral("quorvel-settings"),
                      { tmp.path(), QStringLiteral("set"), QString::fromLatin1(kindArg(c.kind)),
                          QString::number(c.record), c.value.toString() },
                      &out),
            0)
            << c.name << ": " << out.toStdString();
    }
    expectFilesAsHandMade(tmp.path());

    // The link verbs write through the program's own slots.
    struct LinkCase {
        QStringList args;
        int longRecord; // the record that tells the port
        qint32 linkType;
        qint32 port;
        QByteArray host; // String record 1; empty: left as it was
    };
    const std::vector<LinkCase> links = {
        { { "link", "tcp", "127.0.0.1", "4002" }, 3, -1, 4002, "127.0.0.1" },
        { { "link", "serial", "7" }, 2, 0, 7, {} },
    };
    for (const LinkCase& l : links) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(
            test::runProgram(QStringLiteral("quorvel-settings"), QStringList { dir.path() } + l.args), 0)
            << l.args.join(' ').toStdString();
        const QByteArray longFile = readFile(dir.filePath(QStringLiteral("Long.sie")));
        auto longAt = [&](int record) {
            const QByteArray b = longFile.mid(qsizetype(record - 1) * kRecord, 4);
            if (b.size() != 4)
                return qint64(-99999);
            return qint64(qint32(quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8
                | quint32(quint8(b[2])) << 16 | quint32(quint8(b[3])) << 24));
        };
        EXPECT_EQ(longAt(1), l.linkType) << l.args.join(' ').toStdString();
        EXPECT_EQ(longAt(l.longRecord), l.port) << l.args.join(' ').toStdString();
        if (!l.host.isEmpty()) {
            const QByteArray stringFile = readFile(dir.filePath(QStringLiteral("String.sie")));
            QByteArray want;
            want.append(char(l.host.size()));
            want.append('\0');
            want.append(l.host);
            EXPECT_EQ(stringFile.left(want.size()), want);
        }
    }
}

namespace {

// What a key lets a caller do, asked of the compiler.
template <typename Key, typename Value>
concept ReadsAs = requires(const Settings& s, const Key& k)
{
    {
        s.read(k)
        } -> std::same_as<Value>;
};
template <typename Key, typename Value>
concept WritesFrom = requires(const Settings& s, const Key& k, const Value& v)
{
    s.write(k, v);
};
template <typename Slot>
concept ReadsBySlotNumber = requires(const Settings& s, const Slot& n)
{
    s.read(n);
};

// A Long key reads a number and a String key a text, and neither takes the
// other's value; a bare slot number is no key, so the kind is never chosen
// by the call.
static_assert(ReadsAs<LongKey, qint32>);
static_assert(ReadsAs<StringKey, QString>);
static_assert(!std::is_convertible_v<decltype(std::declval<Settings>().read(key::LinkHost)), qint32>);
static_assert(!std::is_convertible_v<decltype(std::declval<Settings>().read(key::LinkType)), QString>);
static_assert(WritesFrom<LongKey, qint32> && WritesFrom<StringKey, QString>);
static_assert(!WritesFrom<LongKey, QString>);
static_assert(!WritesFrom<StringKey, qint32>);
static_assert(!WritesFrom<LongKey, double>, "a fraction is rounded by the caller, not cut");
static_assert(!ReadsBySlotNumber<int>);
static_assert(!std::is_convertible_v<StringKey, LongKey> && !std::is_convertible_v<LongKey, StringKey>);

} // namespace

TEST_F(SlotLayout, KeysOfTwoKindsWithOneNumberKeepToTheirOwnFiles)
{
    static_assert(key::LinkType.slot == key::LinkHost.slot, "the case needs two kinds on one record");
    const Settings settings(tmp.path());
    ASSERT_TRUE(settings.write(key::LinkType, -1));
    ASSERT_TRUE(settings.write(key::LinkHost, QStringLiteral("127.0.0.1")));
    EXPECT_EQ(settings.read(key::LinkType), -1);
    EXPECT_EQ(settings.read(key::LinkHost), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QFileInfo(tmp.filePath(QStringLiteral("Long.sie"))).size(), kRecord);
    EXPECT_EQ(QFileInfo(tmp.filePath(QStringLiteral("String.sie"))).size(), kRecord);
}

TEST_F(SlotLayout, TheSettingsTableNamesEveryKeyOnceWithItsKindAndFallback)
{
    // The table the settings tool reads is the keys the program uses: each
    // case's key is found by its name, at its kind and record.
    ASSERT_EQ(settingSlots().size(), cases().size());
    for (const SlotCase& c : cases()) {
        const SettingSlot* s = findSettingSlot(QString::fromLatin1(c.name).toLower());
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->kind, c.kind) << c.name;
        EXPECT_EQ(s->number, c.record) << c.name;
        EXPECT_EQ(findSettingSlot(c.kind, c.record), s) << c.name;
    }
    EXPECT_EQ(findSettingSlot(QStringLiteral("NoSuchSlot")), nullptr);
    EXPECT_EQ(
        findSettingSlot(QStringLiteral("ForwardSerialSettings"))->fallback, QStringLiteral("2400,N,8,1"));
    EXPECT_EQ(findSettingSlot(QStringLiteral("LinkSerialPort"))->fallback, QStringLiteral("1"));
}

/*
 * Pins the on-disk format of the settings files and how reads and writes behave on them. Each kind
 * has one file of 128-byte records, and slot n, from 1 to 255, starts at byte (n - 1) * 128. The
 * tests write through Settings and compare raw file bytes, or put raw bytes in place and read them
 * through Settings. A value that cannot be stored, or a write the system refuses, must return
 * false and leave the old content. The String kind is special: its content is kept in memory after
 * the first read, so tests that change that file from outside need a new Settings to see the
 * change.
 */
#include "app/Money.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <vector>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using quorvel::Money;
using quorvel::SaveClass;
using quorvel::SettingKind;
using quorvel::Settings;

// Readable failures: texts print as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Slots by number, as the files hold them: these cases are about the record
// format, not about any slot the program uses.
qint32 readLong(const Settings& s, int slot)
{
    return s.ReadSetting(SettingKind::Long, slot).toInt();
}
// Gives an empty text both for an empty slot and for one that cannot be read, so a test that must
// tell them apart has to look at the file.
QString readString(const Settings& s, int slot)
{
    return s.ReadSetting(SettingKind::String, slot).toString();
}
// Takes a QVariant so that a test can pass a double or a text and exercise the conversion to 32
// bits. First and last slot are the same, which writes one record.
bool writeLong(const Settings& s, int slot, const QVariant& v)
{
    return s.WriteSetting(SettingKind::Long, v, slot, slot);
}
bool writeString(const Settings& s, int slot, const QString& v)
{
    return s.WriteSetting(SettingKind::String, v, slot, slot);
}

// Takes ints because values above 0x7F, such as 0xFF, would be a narrowing error in a list of
// signed char. Zeros are kept as ordinary bytes, which a plain C string would end at.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// One 128-byte record: the value's bytes, then zeros.
QByteArray record(QByteArray start, char rest = '\0')
{
    // start must not exceed 128 bytes: a longer one is not cut and would shift the records joined
    // after it. With rest set to something other than zero, the unused part becomes junk that a
    // reader has to ignore.
    start.append(QByteArray(128 - start.size(), rest));
    return start;
}

// Gives each test an empty folder of its own and a Settings on it. put and get go straight to the
// files without Settings, so a mistake made the same way in its reading and writing cannot hide
// itself.
class SlotFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay declared after dir: members are built in order of declaration, and this one takes
    // its path from dir.
    Settings settings { dir.path() };

    // A fatal failure here makes GoogleTest skip the test body, so no test runs with a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(SettingKind kind) const { return dir.filePath(SaveClass::fileName(kind)); }
    // Replaces the whole file, as opening with WriteOnly alone truncates it. The content is on
    // disk on return because f closes at the end of the scope. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void put(SettingKind kind, const QByteArray& content) const
    {
        QFile f(path(kind));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }
    // A file that is missing or cannot be opened gives the same empty array as an empty one.
    QByteArray get(SettingKind kind) const
    {
        QFile f(path(kind));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(SettingKind kind) const { return QFileInfo::exists(path(kind)); }
};

// Two bytes per character, so the length stored in front of this text is 4.
const QByteArray kHuaDanGbk = bytes({ 0xBB, 0xB0, 0xB5, 0xA5 }); // "话单"

} // namespace

TEST(SlotFileNames, EachKindHasItsFile)
{
    // The names are part of the format: under a changed name, an existing file would be taken for
    // missing and its slots would read as empty.
    EXPECT_EQ(SaveClass::fileName(SettingKind::Boolean), "Boolean.sie");
    EXPECT_EQ(SaveClass::fileName(SettingKind::Long), "Long.sie");
    EXPECT_EQ(SaveClass::fileName(SettingKind::Currency), "Currency.sie");
    EXPECT_EQ(SaveClass::fileName(SettingKind::String), "String.sie");
    EXPECT_EQ(SaveClass::fileName(SettingKind::HuaStr), "HuaStr.sie");
    EXPECT_EQ(SaveClass::fileName(SettingKind::LastTicket), "LastTicket.sie");
}

// Every kind written into a fresh file: the file is zeros up to the slot,
// then the value's bytes at the start of its record; reading gives the
// value back in the kind's type.
TEST(SlotEncoding, FreshFileHoldsTheValueBytesAtItsRecord)
{
    // start holds only the bytes the value takes up; the rest of the record is expected to be
    // zero. readBack also carries the type the read must return, which can differ from that of
    // value.
    struct Case {
        const char* name;
        SettingKind kind;
        QVariant value;
        int slot;
        QByteArray start;
        QVariant readBack;
    };
    // Numbers are stored little-endian. 8000.6 rounds to 8001 = 0x1F41 and is stored as 41 1F 00
    // 00; halves go to the even neighbour, so 1500.5 gives 1500 = 0x05DC. Currency is a 64-bit
    // count of ten-thousandths of a yuan: 1.5 yuan is 15000 = 0x3A98, and a plain 5 means 5 yuan,
    // 50000 = 0xC350. A text is a two-byte length in GBK bytes followed by those bytes, which
    // leaves 126 of the 128 for the text.
    const std::vector<Case> cases = {
        { "bool true", SettingKind::Boolean, true, 1, bytes({ 0xFF, 0xFF }), true },
        { "bool false", SettingKind::Boolean, false, 2, bytes({ 0, 0 }), false },
        { "bool from a number", SettingKind::Boolean, 7, 1, bytes({ 0xFF, 0xFF }), true },
        { "bool from zero text", SettingKind::Boolean, QString("0"), 1, bytes({ 0, 0 }), false },
        { "bool from True text", SettingKind::Boolean, QString("True"), 1, bytes({ 0xFF, 0xFF }), true },
        { "long one", SettingKind::Long, 1, 1, bytes({ 1, 0, 0, 0 }), 1 },
        { "long minus one", SettingKind::Long, -1, 1, bytes({ 0xFF, 0xFF, 0xFF, 0xFF }), -1 },
        { "long little-endian", SettingKind::Long, 0x12345678, 3, bytes({ 0x78, 0x56, 0x34, 0x12 }),
            0x12345678 },
        { "long 8000.6 rounds up", SettingKind::Long, 8000.6, 3, bytes({ 0x41, 0x1F, 0, 0 }), 8001 },
        { "long text 8000.6", SettingKind::Long, QString("8000.6"), 3, bytes({ 0x41, 0x1F, 0, 0 }), 8001 },
        { "long 1500.5 to even", SettingKind::Long, 1500.5, 4, bytes({ 0xDC, 0x05, 0, 0 }), 1500 },
        { "long 2.5 to even", SettingKind::Long, 2.5, 1, bytes({ 2, 0, 0, 0 }), 2 },
        { "long 3.5 to even", SettingKind::Long, 3.5, 1, bytes({ 4, 0, 0, 0 }), 4 },
        { "long true is -1", SettingKind::Long, true, 1, bytes({ 0xFF, 0xFF, 0xFF, 0xFF }), -1 },
        { "long from Money 1500.5 to even", SettingKind::Long,
            QVariant::fromValue(Money::fromYuanFen(1500, 50)), 4, bytes({ 0xDC, 0x05, 0, 0 }), 1500 },
        { "long from Money -2.5 to even", SettingKind::Long, QVariant::fromValue(Money::fromUnits(-25000)), 1,
            bytes({ 0xFE, 0xFF, 0xFF, 0xFF }), -2 },
        { "long from Money 2.5001 up", SettingKind::Long, QVariant::fromValue(Money::fromUnits(25001)), 1,
            bytes({ 3, 0, 0, 0 }), 3 },
        { "long last slot", SettingKind::Long, 9, 255, bytes({ 9, 0, 0, 0 }), 9 },
        { "currency Money", SettingKind::Currency, QVariant::fromValue(Money::fromYuanFen(1, 50)), 1,
            bytes({ 0x98, 0x3A, 0, 0, 0, 0, 0, 0 }), QVariant::fromValue(Money::fromUnits(15000)) },
        { "currency yuan amount", SettingKind::Currency, 1.5, 1, bytes({ 0x98, 0x3A, 0, 0, 0, 0, 0, 0 }),
            QVariant::fromValue(Money::fromUnits(15000)) },
        { "currency whole yuan", SettingKind::Currency, 5, 2, bytes({ 0x50, 0xC3, 0, 0, 0, 0, 0, 0 }),
            QVariant::fromValue(Money::fromYuanFen(5, 0)) },
        { "currency whole yuan, 64-bit", SettingKind::Currency, qlonglong(5), 2,
            bytes({ 0x50, 0xC3, 0, 0, 0, 0, 0, 0 }), QVariant::fromValue(Money::fromYuanFen(5, 0)) },
        { "currency negative", SettingKind::Currency, QString("-0.0001"), 1,
            bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
            QVariant::fromValue(Money::fromUnits(-1)) },
        { "text ascii", SettingKind::String, QString("192.168.1.10"), 1,
            QByteArray("\x0C\x00", 2) + "192.168.1.10", QString("192.168.1.10") },
        { "text GBK", SettingKind::String, QString("话单"), 2, bytes({ 4, 0 }) + kHuaDanGbk,
            QString("话单") },
        { "text empty", SettingKind::String, QString(""), 1, bytes({ 0, 0 }), QString() },
        { "text from a number", SettingKind::String, 42, 1, bytes({ 2, 0 }) + "42", QString("42") },
        { "text from a bool", SettingKind::String, true, 1, bytes({ 4, 0 }) + "True", QString("True") },
        { "HuaStr GBK", SettingKind::HuaStr, QString("话单"), 1, bytes({ 4, 0 }) + kHuaDanGbk,
            QString("话单") },
        { "LastTicket", SettingKind::LastTicket, QString("3A"), 1, bytes({ 2, 0 }) + "3A", QString("3A") },
        { "text of 126 bytes fits", SettingKind::String, QString(126, 'x'), 1,
            bytes({ 126, 0 }) + QByteArray(126, 'x'), QString(126, 'x') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case: a file left by an earlier case would already hold records,
        // and the zeros expected before the slot would not be there.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        Settings s(dir.path());
        ASSERT_TRUE(s.WriteSetting(c.kind, c.value, c.slot, c.slot));

        QFile f(dir.filePath(SaveClass::fileName(c.kind)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file ends with the written record. For slot 255 that is 254 * 128 = 32512 zeros and
        // then 128 bytes, 32640 in all; for slot 1 nothing stands in front.
        EXPECT_EQ(f.readAll(), QByteArray((c.slot - 1) * 128, '\0') + record(c.start));

        const QVariant read = s.ReadSetting(c.kind, c.slot);
        // Compared on its own because QVariant's == converts between numeric types, so a bool
        // could equal an int and a wrong type would go unnoticed.
        EXPECT_EQ(read.metaType(), c.readBack.metaType());
        EXPECT_EQ(read, c.readBack);
    }
}

// A file made by hand (as the program on another machine left it): values
// are read from the start of their records, junk in the unused rest of a
// record is ignored, and a slot beyond the end reads as empty.
TEST_F(SlotFiles, ReadsAHandMadeFile)
{
    // Slot 1 is all ones, -1, with 0x55 behind it; slot 2 is 0x012C = 300. The file ends two bytes
    // into slot 3, whose 07 00 is filled up to 7.
    put(SettingKind::Long,
        record(bytes({ 0xFF, 0xFF, 0xFF, 0xFF }), '\x55') + record(bytes({ 0x2C, 0x01, 0, 0 }), '\xAA')
            + bytes({ 0x07, 0x00 })); // slot 3 cut short: missing bytes are zero
    EXPECT_EQ(readLong(settings, 1), -1);
    EXPECT_EQ(readLong(settings, 2), 300);
    EXPECT_EQ(readLong(settings, 3), 7);
    EXPECT_EQ(readLong(settings, 4), 0);
    EXPECT_EQ(readLong(settings, 255), 0);

    // The junk 0x33 is the character '3'. Slot 2 must still read "1F", since its length of 2 ends
    // the text before the junk.
    put(SettingKind::String, record(bytes({ 4, 0 }) + kHuaDanGbk) + record(bytes({ 2, 0 }) + "1F", '\x33'));
    EXPECT_EQ(readString(settings, 1), QString("话单"));
    EXPECT_EQ(readString(settings, 2), QString("1F"));
    EXPECT_EQ(readString(settings, 3), QString());

    put(SettingKind::Boolean, record(bytes({ 0xFF, 0xFF })) + record(bytes({ 0, 0 })));
    EXPECT_EQ(settings.ReadSetting(SettingKind::Boolean, 1), QVariant(true));
    EXPECT_EQ(settings.ReadSetting(SettingKind::Boolean, 2), QVariant(false));

    put(SettingKind::Currency, record(bytes({ 0x98, 0x3A, 0, 0, 0, 0, 0, 0 })));
    EXPECT_EQ(settings.ReadSetting(SettingKind::Currency, 1), QVariant::fromValue(Money::fromUnits(15000)));
}

TEST_F(SlotFiles, ATextLengthBeyondTheRecordReadsAsEmpty)
{
    // 200 is more than the 126 bytes a record can hold. Such a slot reads as empty instead of
    // running on into slot 2, and slot 2 itself is still found at its own place.
    put(SettingKind::String, record(bytes({ 200, 0 }) + "abc") + record(bytes({ 1, 0 }) + "x"));
    EXPECT_EQ(readString(settings, 1), QString());
    EXPECT_EQ(readString(settings, 2), QString("x"));
}

TEST_F(SlotFiles, MissingFilesReadAsEmptyAndAreNotCreated)
{
    // Each kind has its own empty value, in its own type: false, 0, zero Money or an empty text.
    EXPECT_EQ(settings.ReadSetting(SettingKind::Boolean, 1), QVariant(false));
    EXPECT_EQ(settings.ReadSetting(SettingKind::Long, 1), QVariant(qint32(0)));
    EXPECT_EQ(settings.ReadSetting(SettingKind::Currency, 1), QVariant::fromValue(Money {}));
    EXPECT_EQ(settings.ReadSetting(SettingKind::String, 2), QVariant(QString()));
    EXPECT_EQ(settings.ReadSetting(SettingKind::HuaStr, 1), QVariant(QString()));
    EXPECT_EQ(settings.ReadSetting(SettingKind::LastTicket, 1), QVariant(QString()));
    // Reading must leave no trace: a file created here would make an untouched folder look as if
    // settings had been saved.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// Writing one slot rewrites that record only: the other records, their junk
// and anything after the slot stay byte for byte.
TEST_F(SlotFiles, WritingASlotKeepsEveryOtherByte)
{
    // Each record has different junk, so a byte that was moved, cleared or copied from a neighbour
    // shows up in the comparison.
    const QByteArray r1 = record(bytes({ 1, 0, 0, 0 }), '\x11');
    const QByteArray r3 = record(bytes({ 3, 0, 0, 0 }), '\x33');
    put(SettingKind::Long, r1 + record(bytes({ 2, 0, 0, 0 }), '\x22') + r3 + "tail");
    ASSERT_TRUE(writeLong(settings, 2, 8000.6));
    // Only the record of slot 2 differs: it holds 8001 = 0x1F41, and its old junk 0x22 is now
    // zero, as the record is replaced whole. The four bytes "tail" after the last full record
    // survive.
    EXPECT_EQ(get(SettingKind::Long), r1 + record(bytes({ 0x41, 0x1F, 0, 0 })) + r3 + "tail");
}

TEST_F(SlotFiles, ARangeOfSlotsGetsTheSameValue)
{
    // One record exists, so writing slots 2 to 4 has to grow the file to exactly 4 * 128 = 512
    // bytes while slot 1 keeps its 9.
    put(SettingKind::Long, record(bytes({ 9, 0, 0, 0 })));
    ASSERT_TRUE(settings.WriteSetting(SettingKind::Long, 5, 2, 4));
    EXPECT_EQ(get(SettingKind::Long).size(), 4 * 128);
    EXPECT_EQ(readLong(settings, 1), 9);
    for (int slot = 2; slot <= 4; ++slot)
        EXPECT_EQ(readLong(settings, slot), 5) << slot;
}

// Values that cannot be stored leave the file as it was.
TEST_F(SlotFiles, RefusedWritesKeepTheOldValue)
{
    // The first text ends in a blank, 11 bytes in all. It shows below that the stored length
    // decides where a text ends and that nothing is trimmed.
    const QByteArray oldText = record(bytes({ 11, 0 }) + "10.0.0.200 ") + record(bytes({ 2, 0 }) + "3A");
    const QByteArray oldLong = record(bytes({ 1, 0, 0, 0 })) + record(bytes({ 2, 0, 0, 0 }));
    put(SettingKind::String, oldText);
    put(SettingKind::Long, oldLong);

    struct Case {
        const char* name;
        SettingKind kind;
        QVariant value;
        int first;
        int last;
    };
    // The refusals sit just past the limits: 127 bytes where 126 fit, slots 0 and 256 around 1 to
    // 255. The range 255 to 256 is refused as a whole, so its valid first slot is not written
    // either. 1 << 40 has only zeros in its low 32 bits, so cutting it down instead of refusing it
    // would store a plausible 0.
    const std::vector<Case> cases = {
        { "130-byte text", SettingKind::String, QString(130, 'a'), 1, 1 },
        { "127-byte text", SettingKind::String, QString(127, 'a'), 1, 1 },
        { "64 Chinese characters are 128 bytes", SettingKind::String, QString(64, QChar(0x8BDD)), 1, 1 },
        { "text outside the code page", SettingKind::String, QString::fromUtf8("10.0.0.1 \xF0\x9F\x98\x80"),
            1, 1 },
        { "text slot 0", SettingKind::String, QString("x"), 0, 0 },
        { "text slot 256", SettingKind::String, QString("x"), 256, 256 },
        { "long slot 0", SettingKind::Long, 5, 0, 0 },
        { "long range into 256", SettingKind::Long, 5, 255, 256 },
        { "long range backwards", SettingKind::Long, 5, 2, 1 },
        { "long from no number", SettingKind::Long, QString("abc"), 1, 1 },
        { "long from a number with junk", SettingKind::Long, QString("12ab"), 1, 1 },
        { "long beyond 32 bits", SettingKind::Long, 3e9, 1, 1 },
        { "long beyond 32 bits as integer", SettingKind::Long, qlonglong(1) << 40, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(settings.WriteSetting(c.kind, c.value, c.first, c.last));
    }
    // Compared once after the loop, byte for byte, so a growth of the file would show as well as a
    // changed record.
    EXPECT_EQ(get(SettingKind::String), oldText);
    EXPECT_EQ(get(SettingKind::Long), oldLong);
    EXPECT_EQ(readString(settings, 1), QString("10.0.0.200 "));

    // Slot 0 reads nothing even where a file has a first record.
    EXPECT_EQ(readLong(settings, 0), 0);
    // A slot past 255 reads as empty, like slot 0, rather than as an error.
    EXPECT_EQ(readString(settings, 256), QString());
}

TEST_F(SlotFiles, SixtyThreeChineseCharactersFitExactly)
{
    const QString text(63, QChar(0x8BDD)); // 63 x "话" = 126 GBK bytes
    ASSERT_TRUE(writeString(settings, 1, text));
    // The stored length counts GBK bytes, 63 * 2 = 126, not characters.
    EXPECT_EQ(get(SettingKind::String).left(2), bytes({ 126, 0 }));
    EXPECT_EQ(readString(settings, 1), text);
}

// The kinds other than String are not kept in memory: what one object
// writes, another reads at once, and a change made to the file from outside
// is seen by the next read.
TEST_F(SlotFiles, EveryAccessGoesToTheFile)
{
    // written goes through Settings; outside then replaces the record behind its back, and
    // outsideValue is what the next read must give.
    struct Case {
        SettingKind kind;
        QVariant written;
        QByteArray outside; // the record put there from outside
        QVariant outsideValue;
    };
    // The two Currency numbers have different units: the 42 written through Settings is 42 yuan,
    // while the raw 7 in the record is seven ten-thousandths of a yuan.
    const std::vector<Case> cases = {
        { SettingKind::Boolean, true, record(bytes({ 0, 0 })), false },
        { SettingKind::Long, 42, record(bytes({ 7, 0, 0, 0 })), 7 },
        { SettingKind::Currency, 42, record(bytes({ 7, 0, 0, 0 })),
            QVariant::fromValue(Money::fromUnits(7)) },
        { SettingKind::HuaStr, QString("peer"), record(bytes({ 3, 0 }) + "new"), QString("new") },
        { SettingKind::LastTicket, QString("peer"), record(bytes({ 3, 0 }) + "new"), QString("new") },
    };
    // A second object on the same folder, made before the writes; it can learn of them only
    // through the files.
    Settings other(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(SaveClass::fileName(c.kind).toStdString());
        ASSERT_TRUE(settings.WriteSetting(c.kind, c.written, 5, 5));
        EXPECT_EQ(other.ReadSetting(c.kind, 5), settings.ReadSetting(c.kind, 5));
        // Four empty records in front place the new one at slot 5, byte 512. put replaces the
        // whole file, so the value written above is gone.
        put(c.kind, QByteArray(4 * 128, '\0') + c.outside);
        EXPECT_EQ(settings.ReadSetting(c.kind, 5), c.outsideValue);
    }
}

// String.sie (written for every ticket) is read once and kept: an object that
// has read it does not see a change made from outside, while everything
// written through it or its copies reads back at once and is in the file.
TEST_F(SlotFiles, TheStringFileIsReadOnceAndKeptCoherentWithWrites)
{
    put(SettingKind::String, record(bytes({ 2, 0 }) + "ab") + record(bytes({ 2, 0 }) + "cd"));
    EXPECT_EQ(readString(settings, 1), QString("ab"));
    // Changed behind the object's back, after its first read. The next lines tell the kept content
    // ("ab") from the file ("xx").
    put(SettingKind::String, record(bytes({ 2, 0 }) + "xx") + record(bytes({ 2, 0 }) + "yy"));
    EXPECT_EQ(readString(settings, 1), QString("ab")) << "kept, not read again";
    EXPECT_EQ(readString(Settings(dir.path()), 1), QString("xx")) << "a new object reads the file";

    // Taken after the file was read, so it starts with the kept content. From here on a write
    // through either object must show in the other.
    const Settings copy = settings;
    ASSERT_TRUE(writeString(settings, 3, "new")); // beyond the end: the file is rewritten
    ASSERT_TRUE(writeString(copy, 2, "3A"));      // inside: written in place
    EXPECT_EQ(readString(settings, 2), QString("3A"));
    EXPECT_EQ(readString(copy, 3), QString("new"));
    // Slot 1 is "ab", not the "xx" put there from outside: the write to slot 3 rebuilt the file
    // from the kept content, which replaced the outside change. The write to slot 2 then changed
    // only its own record.
    const QByteArray expected
        = record(bytes({ 2, 0 }) + "ab") + record(bytes({ 2, 0 }) + "3A") + record(bytes({ 3, 0 }) + "new");
    EXPECT_EQ(get(SettingKind::String), expected);

    // A refused write changes neither the file nor what is read.
    EXPECT_FALSE(writeString(settings, 2, QString(130, 'a')));
    // The kept content must change only once a write has succeeded; otherwise the refused text
    // would be read back here although the file never got it.
    EXPECT_EQ(readString(settings, 2), QString("3A"));
    EXPECT_EQ(get(SettingKind::String), expected);
}

// Each kind round-trips the whole range of its type, its limits included.
TEST_F(SlotFiles, EveryKindRoundTripsItsLimits)
{
    // The most whole yuan whose count of ten-thousandths fits in 64 bits: 9223372036854775807 /
    // 10000 = 922337203685477, with 5807 units left over.
    constexpr qint64 maxYuan = std::numeric_limits<qint64>::max() / Money::kScale;
    // Takes ten-thousandths of a yuan, so money(50000) is 5 yuan. A bare number given as a
    // Currency value means whole yuan instead.
    const auto money = [](qint64 units) { return QVariant::fromValue(Money::fromUnits(units)); };
    struct Case {
        const char* name;
        SettingKind kind;
        QVariant value;
        QVariant readBack;
    };
    // A whole number is multiplied by Money::kScale on its way into a Currency slot, so its limits
    // are maxYuan and -maxYuan, while a Money value may use the full 64 bits.
    const std::vector<Case> cases = {
        { "bool false", SettingKind::Boolean, false, false },
        { "bool true", SettingKind::Boolean, true, true },
        { "long lowest", SettingKind::Long, std::numeric_limits<qint32>::min(),
            std::numeric_limits<qint32>::min() },
        { "long highest", SettingKind::Long, std::numeric_limits<qint32>::max(),
            std::numeric_limits<qint32>::max() },
        { "long highest as 64-bit", SettingKind::Long, qlonglong(std::numeric_limits<qint32>::max()),
            std::numeric_limits<qint32>::max() },
        { "long zero", SettingKind::Long, 0, 0 },
        { "currency lowest", SettingKind::Currency, money(std::numeric_limits<qint64>::min()),
            money(std::numeric_limits<qint64>::min()) },
        { "currency highest", SettingKind::Currency, money(std::numeric_limits<qint64>::max()),
            money(std::numeric_limits<qint64>::max()) },
        { "currency one ten-thousandth", SettingKind::Currency, money(1), money(1) },
        { "currency 5 yuan", SettingKind::Currency, 5, money(50000) },
        { "currency 5 yuan, 64-bit", SettingKind::Currency, qlonglong(5), money(50000) },
        { "currency 5 yuan, unsigned 64-bit", SettingKind::Currency, qulonglong(5), money(50000) },
        { "currency lowest 32-bit yuan", SettingKind::Currency, std::numeric_limits<qint32>::min(),
            money(qint64(std::numeric_limits<qint32>::min()) * Money::kScale) },
        { "currency most 64-bit yuan", SettingKind::Currency, qlonglong(maxYuan),
            money(maxYuan * Money::kScale) },
        { "currency fewest 64-bit yuan", SettingKind::Currency, qlonglong(-maxYuan),
            money(-maxYuan * Money::kScale) },
        { "text empty", SettingKind::String, QString(), QString() },
        { "text of 126 bytes", SettingKind::String, QString(126, 'z'), QString(126, 'z') },
        { "HuaStr of 63 Chinese characters", SettingKind::HuaStr, QString(63, QChar(0x8BDD)),
            QString(63, QChar(0x8BDD)) },
        { "LastTicket of 126 bytes", SettingKind::LastTicket, QString(126, '9'), QString(126, '9') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first and the last slot, so both ends of the file are covered.
        for (const int slot : { 1, 255 }) {
            ASSERT_TRUE(settings.WriteSetting(c.kind, c.value, slot, slot)) << slot;
            EXPECT_EQ(settings.ReadSetting(c.kind, slot), c.readBack) << slot;
            // A new object has nothing kept in memory, so this proves that a String value reached
            // the file; the read above could have been answered from memory.
            EXPECT_EQ(Settings(dir.path()).ReadSetting(c.kind, slot), c.readBack) << slot << " from the file";
        }
    }

    // One step beyond a limit writes nothing.
    ASSERT_TRUE(settings.WriteSetting(SettingKind::Currency, 7, 1, 1));
    // One yuan too many, one too few, the same as unsigned, and a double: 1e15 yuan is above the
    // limit of about 9.22e14. Multiplying these without a check would overflow 64 bits.
    for (const QVariant& beyond : { QVariant(qlonglong(maxYuan + 1)), QVariant(qlonglong(-maxYuan - 1)),
             QVariant(qulonglong(maxYuan + 1)), QVariant(1e15) }) {
        SCOPED_TRACE(beyond.toString().toStdString());
        EXPECT_FALSE(settings.WriteSetting(SettingKind::Currency, beyond, 1, 1));
    }
    // Widened before the 1 is added, so the sum is 2147483648 and not an overflow of 32 bits.
    EXPECT_FALSE(
        settings.WriteSetting(SettingKind::Long, qlonglong(std::numeric_limits<qint32>::max()) + 1, 1, 1));
    // Still the 7 yuan from before the refused writes, 70000 units.
    EXPECT_EQ(settings.ReadSetting(SettingKind::Currency, 1), money(70000));

    // A Currency value reads as an amount in yuan, as text and as a number.
    EXPECT_EQ(money(15000).toString(), QString("1.5"));
    EXPECT_EQ(money(-1).toString(), QString("-0.0001"));
    // The lowest 64-bit number has no positive counterpart, so turning it into text by negating it
    // first would overflow.
    EXPECT_EQ(money(std::numeric_limits<qint64>::min()).toString(), QString("-922337203685477.5808"));
    EXPECT_DOUBLE_EQ(money(15000).toDouble(), 1.5);
}

TEST_F(SlotFiles, ADirectoryInPlaceOfTheFileIsNeitherReadNorWritten)
{
    // A folder under the file's name can neither be opened for reading nor replaced by a file,
    // whatever the user's rights, so this holds for root too.
    ASSERT_TRUE(QDir(dir.path()).mkdir(SaveClass::fileName(SettingKind::String)));
    EXPECT_FALSE(writeString(settings, 1, "x"));
    EXPECT_EQ(readString(settings, 1), QString());
    EXPECT_TRUE(QFileInfo(path(SettingKind::String)).isDir());
}

#if defined(Q_OS_LINUX)
// A disk that fills up while the file is rewritten: the limit on file size
// makes the write of the new content fail half-way, as a full disk would.
TEST_F(SlotFiles, AWriteThatFailsHalfWayLeavesTheOldFile)
{
    // Two records, 256 bytes, with junk in the first, so that even a partly written file would
    // differ from it.
    const QByteArray old = record(bytes({ 5, 0, 0, 0 }), '\x55') + record(bytes({ 7, 0, 0, 0 }));
    put(SettingKind::Long, old);

    // By default SIGXFSZ ends the process. Ignored, it lets the write call return an error
    // instead, which is the path under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    rlimit small = saved;
    small.rlim_cur = 100; // less than the 256 bytes of the rewritten file
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeLong(settings, 2, 9);
    // Restored before the first check, because the limit holds for the whole process and would
    // also hit the test's own output and the tests after it.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(get(SettingKind::Long), old);
    EXPECT_EQ(readLong(settings, 2), 7);
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { SaveClass::fileName(SettingKind::Long) });
}

// Files and folders that cannot be written keep the old file, whether the
// slot lies inside the file (written in place) or beyond its end (the file
// is rewritten and grows). Permissions do not bind root (the CI runs as
// root), so there the check runs in a child process that has become the
// user nobody.
TEST_F(SlotFiles, WriteProtectionLeavesTheOldFile)
{
    // Kept as a lambda because it runs either in this process or in the forked child. It uses
    // EXPECT alone, so a failed case does not skip the lines that restore the permissions.
    const auto check = [this] {
        const QByteArray old = record(bytes({ 2, 0 }) + "ab");
        const auto readWrite = QFile::ReadOwner | QFile::WriteOwner;
        const auto readOnly = QFile::Permissions(QFile::ReadOwner);
        // A folder needs its execute bit to be entered; without it the file inside could not even
        // be read, and the cases would fail for the wrong reason.
        const auto dirReadWrite = readWrite | QFile::ExeOwner;
        const auto dirReadOnly = QFile::ReadOwner | QFile::ExeOwner;
        struct Case {
            const char* name;
            QFile::Permissions filePermissions;
            QFile::Permissions dirPermissions;
            int slot;
        };
        // The file holds one record, so slot 1 lies inside it and slots 2 and 3 beyond its end. In
        // the first case the file itself is writable and only the folder stands in the way.
        const std::vector<Case> cases = {
            { "read-only folder, file grows", readWrite, dirReadOnly, 2 },
            { "read-only file, slot inside", readOnly, dirReadWrite, 1 },
            { "read-only file, file grows", readOnly, dirReadWrite, 3 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The case before may have left the file read-only, and put could not open it then. In
            // the first round there is no file yet, and this call changes nothing.
            QFile::setPermissions(path(SettingKind::String), readWrite);
            put(SettingKind::String, old);
            QFile::setPermissions(path(SettingKind::String), c.filePermissions);
            QFile::setPermissions(dir.path(), c.dirPermissions);
            const bool written = writeString(settings, c.slot, "cd");
            // Opened again before the checks: the next case and the removal of the temporary
            // folder both need to write here.
            QFile::setPermissions(dir.path(), dirReadWrite);
            EXPECT_FALSE(written);
            EXPECT_EQ(get(SettingKind::String), old);
            // Masked to the owner's read and write bits, as QFile::permissions also reports bits
            // for the current user, group and others. A file swapped for a new one with other
            // rights would show here.
            EXPECT_EQ(
                QFile::permissions(path(SettingKind::String)) & readWrite, c.filePermissions & readWrite);
        }
        QFile::setPermissions(path(SettingKind::String), readWrite);
    };
    if (geteuid() != 0) {
        check();
        return;
    }

    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    const QByteArray folder = QFile::encodeName(dir.path());
    // QTemporaryDir makes its folder for the owner alone, so nobody has to own it before it can
    // work in there. Only root can give it away, hence before the fork.
    ASSERT_EQ(::chown(folder.constData(), kNobody, kNoGroup), 0);
    // Text still in the buffers would be copied into the child by fork and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The order matters: groups and group id can be changed only while the process is still
        // root, so setuid comes last. geteuid then confirms that root's rights are really gone;
        // with them the permission checks would prove nothing.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0
            || ::geteuid() != kNobody)
            ::_exit(2);
        // A parent folder of the temporary one may be closed to nobody. That gets its own exit
        // code, so it is not mistaken for a failed check.
        if (::access(folder.constData(), R_OK | W_OK | X_OK) != 0)
            ::_exit(3);
        check();
        // _exit does not flush stdio, so the child's failure messages would be lost without this.
        // It also skips destructors, which keeps the child from removing the folder the parent
        // still uses. Failures recorded in the child stay in its copy of the memory, so the exit
        // code carries the result to the parent.
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked first, because the exit status below has a meaning only for a child that ended by
    // itself.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a check failed (the child's output is above); 2: it could not "
                                         "become nobody; 3: nobody cannot reach "
                                      << folder.constData();
}
#endif

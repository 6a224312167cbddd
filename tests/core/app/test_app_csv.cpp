/*
 * Pins the text an export writes for one cell and for one line, and the message shown when writing
 * a file fails. Cells are checked through csvField with a text and its CsvCell kind; whole lines
 * through csvLine, which applies the same guarding and quoting per column and adds the separators.
 * Failures are checked through fileErrorText, which is given a device together with an errno
 * value, so errno has to be read right after the failing call.
 */
#include "app/CsvText.h"
#include "app/FileErrorText.h"

#include <QBuffer>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// One call of csvField with the exact text it must give; name is printed when the comparison
// fails.
struct FieldCase {
    const char* name;
    QString text;
    CsvCell kind;
    QString written;
};

} // namespace

TEST(CsvText, TextThatBeginsAFormulaIsGuardedAndNumbersKeepTheirForm)
{
    using enum CsvCell;
    // The apostrophe goes in front first and quoting follows, so the guarded HYPERLINK text has
    // its apostrophe inside the quotes and its own quotes doubled. A leading tab gets the guard
    // without quotes, a leading carriage return gets both. In a Number cell a leading minus passes
    // unguarded if the whole text has the form of a number: "-5.00" stays, while "-", "-5." and
    // "-1+2" are guarded.
    const std::vector<FieldCase> cases = {
        { "Plain", QStringLiteral("plain"), Text, QStringLiteral("plain") },
        { "Empty", QString(), Text, QString() },
        { "Comma", QStringLiteral("a,b"), Text, QStringLiteral("\"a,b\"") },
        { "Quote", QStringLiteral("say \"hi\""), Text, QStringLiteral("\"say \"\"hi\"\"\"") },
        { "LineFeed", QStringLiteral("two\nlines"), Text, QStringLiteral("\"two\nlines\"") },
        { "Equals", QStringLiteral("=1+2"), Text, QStringLiteral("'=1+2") },
        { "Hyperlink", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), Text,
            QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"") },
        { "Plus", QStringLiteral("+8613800000000"), Text, QStringLiteral("'+8613800000000") },
        { "MinusNumberFromTheExchange", QStringLiteral("-5"), Text, QStringLiteral("'-5") },
        { "At", QStringLiteral("@SUM(1)"), Text, QStringLiteral("'@SUM(1)") },
        { "TabLed", QStringLiteral("\t=1"), Text, QStringLiteral("'\t=1") },
        { "CrLed", QStringLiteral("\r=1"), Text, QStringLiteral("\"'\r=1\"") },
        { "FormulaLaterInTheText", QStringLiteral("8001=1+2"), Text, QStringLiteral("8001=1+2") },
        { "NumberText", QStringLiteral("013912345678"), Text, QStringLiteral("013912345678") },
        { "NegativeMoney", QStringLiteral("-5.00"), Number, QStringLiteral("-5.00") },
        { "NegativeCount", QStringLiteral("-5"), Number, QStringLiteral("-5") },
        { "Duration", QStringLiteral("01:02:05"), Number, QStringLiteral("01:02:05") },
        { "HeaderOfANumberColumn", QStringLiteral("话单条数"), Number, QStringLiteral("话单条数") },
        { "FormulaInANumberColumn", QStringLiteral("-1+2"), Number, QStringLiteral("'-1+2") },
        { "BareMinusInANumberColumn", QStringLiteral("-"), Number, QStringLiteral("'-") },
        { "MinusDotInANumberColumn", QStringLiteral("-5."), Number, QStringLiteral("'-5.") },
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(csvField(c.text, c.kind), c.written) << c.name;
}

TEST(CsvText, ALineEndsEveryCellWithACommaAndPutsTheApostropheColumnAfterItsApostrophe)
{
    using enum CsvCell;
    // The last argument counts columns from 0, so 1 is the second cell. "1,2" begins no formula
    // and still gets the apostrophe, inside the quotes its comma calls for.
    EXPECT_EQ(
        csvLine({ QStringLiteral("a"), QStringLiteral("1,2") }, {}, 1), QStringLiteral("a,\"'1,2\",\r\n"));
    // The apostrophe column is never guarded twice; a column past the kinds
    // is text.
    EXPECT_EQ(
        csvLine({ QStringLiteral("-5"), QStringLiteral("=1"), QStringLiteral("-5.00"), QStringLiteral("-5") },
            { Number, Text, Number }, 1),
        QStringLiteral("-5,'=1,-5.00,'-5,\r\n"));
}

TEST(FileErrorText, AWriteOntoAFullDeviceIsToldAsAFullDisk)
{
    // /dev/full fails every write with ENOSPC.
    QFile full(QStringLiteral("/dev/full"));
    // Unbuffered, so the write reaches the device and fails at once; a buffered QFile could take
    // the five bytes and fail only when flushed.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    errno = 0;
    EXPECT_EQ(full.write("x,y\r\n"), -1);
    EXPECT_EQ(fileErrorText(full, errno), QStringLiteral("磁盘已满"));
    // Without Qt's own error code errno tells it.
    QBuffer buffer;
    EXPECT_EQ(fileErrorText(buffer, ENOSPC), QStringLiteral("磁盘已满"));
    // Other failures keep their text.
    QFile gone(QStringLiteral("/nonexistent-folder/x.csv"));
    errno = 0;
    ASSERT_FALSE(gone.open(QIODevice::WriteOnly));
    EXPECT_EQ(fileErrorText(gone, errno), gone.errorString());
    EXPECT_NE(fileErrorText(gone, errno), QStringLiteral("磁盘已满"));
    // A device without a text of its own gets errno's.
    EXPECT_EQ(fileErrorText(buffer, EIO), QStringLiteral("Input/output error"));
}

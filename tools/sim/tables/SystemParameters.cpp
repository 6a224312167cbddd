// The system parameters of a fresh exchange and their eight "16" blocks.
//
// A block is the values of a run of items one after another, each in the
// width of its set command, from character 7 of the line; block 1 starts
// with the version and fourteen characters the program does not read. The
// items 31 and 32 (two extension references) are in no block.
#include "SystemParameters.h"

#include "TableKind.h"
#include "TableStore.h"

#include <vector>

namespace quorvel::sim {

namespace {

// A run of items alike in width and fresh value.
struct Run {
    int first;
    int last;
    int width;
    const char* fresh;
};

const std::vector<Run>& runs()
{
    static const std::vector<Run> all = {
        { 3, 3, 4, "0100" },     // extension ports in service: 256
        { 4, 4, 4, "0100" },     // accounts: 256
        { 5, 5, 4, "0020" },     // trunks: 32
        { 6, 6, 2, "01" },       //
        { 7, 7, 2, "04" },       // digits of an extension number: 4
        { 8, 9, 2, "FF" },       // two codes, none set
        { 10, 10, 2, "00" },     // service mode: 智能
        { 11, 12, 2, "00" },     //
        { 13, 17, 2, "01" },     //
        { 18, 19, 2, "00" },     // flags off
        { 20, 20, 2, "01" },     //
        { 21, 26, 2, "00" },     //
        { 27, 28, 2, "01" },     //
        { 29, 29, 2, "00" },     //
        { 30, 30, 2, "01" },     //
        { 31, 32, 2, "00" },     // two extension references (port 0), in no block
        { 33, 42, 4, "FFFF" },   // extension references, none set
        { 43, 45, 2, "00" },     // flags off (44: general voice)
        { 46, 46, 2, "FF" },     // blank
        { 47, 47, 2, "00" },     //
        { 48, 48, 2, "02" },     //
        { 49, 49, 2, "01" },     //
        { 50, 50, 2, "02" },     //
        { 51, 51, 2, "1E" },     //
        { 52, 52, 2, "05" },     //
        { 53, 53, 2, "02" },     //
        { 54, 70, 2, "00" },     // flags off
        { 71, 73, 6, "FFFFFF" }, // dial strings, none set
        { 74, 74, 2, "00" },     //
        { 75, 83, 4, "FFFF" },   // extension references, none set
        { 84, 89, 2, "00" },     //
    };
    return all;
}

const Run* runOf(int item)
{
    for (const Run& r : runs()) {
        if (item >= r.first && item <= r.last)
            return &r;
    }
    return nullptr;
}

// The first and last item of each block.
struct Block {
    int first;
    int last;
};
constexpr Block kBlockItems[SystemParameters::kBlocks] = {
    { 3, 9 },
    { 10, 20 },
    { 21, 30 },
    { 33, 54 },
    { 55, 70 },
    { 71, 74 },
    { 75, 83 },
    { 84, 89 },
};

const QString kType = QStringLiteral("12");
const QString kVersionKey = QStringLiteral("00");
const QString kFreshVersion = QStringLiteral("123456"); // V12.3456

class SystemParameterKind final : public TableKind {
public:
    QString type() const override { return kType; }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        const QString itemText = payload.left(2);
        bool ok = false;
        const int item = itemText.toInt(&ok, 10);
        if (itemText.size() != 2 || !ok || !itemText.at(0).isDigit() || SystemParameters::width(item) == 0) {
            *why = QStringLiteral("no such parameter");
            return false;
        }
        const QString value = payload.mid(2);
        if (!isHexField(value, SystemParameters::width(item))) {
            *why = QStringLiteral("the value of item %1 is %2 hex digits")
                       .arg(itemText)
                       .arg(SystemParameters::width(item));
            return false;
        }
        store.set(kType, itemText, value);
        return true;
    }

    std::optional<QString> freshValue(const QString& key) const override
    {
        if (key == kVersionKey)
            return kFreshVersion;
        bool ok = false;
        const int item = key.toInt(&ok, 10);
        if (key.size() != 2 || !ok || SystemParameters::width(item) == 0)
            return std::nullopt;
        return SystemParameters::freshValue(item);
    }

    // The version, then the items in order.
    QStringList keys(const TableStore&) const override
    {
        QStringList all { kVersionKey };
        for (const Run& r : runs()) {
            for (int item = r.first; item <= r.last; ++item)
                all << twoDigits(item);
        }
        return all;
    }
};

const TableKind::Registration reg(std::make_unique<SystemParameterKind>());

} // namespace

int SystemParameters::width(int item)
{
    const Run* r = runOf(item);
    return r ? r->width : 0;
}

QString SystemParameters::freshValue(int item)
{
    const Run* r = runOf(item);
    return r ? QLatin1String(r->fresh) : QString();
}

QString SystemParameters::block(const TableStore& store, int blockNumber)
{
    if (blockNumber < 1 || blockNumber > kBlocks)
        return QString();
    QString line = QStringLiteral("CC160") + QString::number(blockNumber);
    if (blockNumber == 1)
        line += store.read(kType, kVersionKey).value_or(kFreshVersion) + QString(14, QLatin1Char('0'));
    const Block& b = kBlockItems[blockNumber - 1];
    for (int item = b.first; item <= b.last; ++item)
        line += store.read(kType, twoDigits(item)).value_or(freshValue(item));
    return line;
}

} // namespace quorvel::sim

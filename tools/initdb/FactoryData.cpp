/*
 * Fills the tables of a fresh parameter database with its starting rows. One writer per table, or
 * per pair of tables, builds column and value pairs and passes them to insert(), whose false
 * result climbs through the && chain in writeFactorySwitch and ends the run at once. Rows already
 * inserted stay pending in the caller's connection, since no transaction is opened or rolled back
 * here. The schema must exist beforehand. The rows are plain inserts, so the code is meant to run
 * once on empty tables.
 */
#include "FactoryData.h"

#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace quorvel::initdb {

namespace {

using db::ColumnValues;

// A fresh small exchange.
constexpr int kExtPortCount = 64;
constexpr int kAccountCount = 16;
// Trunk rows below this number are written with CsOnOff "01". The same 8 stands as text in SysPara
// row 3, so the two must be changed together.
constexpr int kTrunkCount = 8;
constexpr int kExtCodeLength = 4;

// The row counts of the extension, trunk and account tables equal the upper limits of SysPara rows
// 1, 3 and 2. A count raised later within its range therefore finds its rows already present.
constexpr int kExtensionRows = 256;
constexpr int kTrunkRows = 32;
constexpr int kAccountRows = 256;
// Shared by both period tables that writePeriods fills, so they keep the same indexes 0 to 11.
constexpr int kPeriodRows = 12;
// Abbreviated-dial positions: the exchange reports a position in one hex
// byte, so 256 positions can be reached.
constexpr int kDisplaceRows = 256;
// The number of U columns in UserRight, U0 to U9. writeUserRight names every one of them in each
// insert, so the schema must have them all.
constexpr int kOperatorSlots = 10;

// Reduces insertRow's optional result to success or failure. The value it carries is dropped
// because no writer here needs it.
bool insert(QSqlDatabase db, const char* table, const ColumnValues& values)
{
    return db::insertRow(db, QString::fromLatin1(table), values).has_value();
}

// One space, which is not the same as the QString() other writers pass for an empty cell. A
// comparison with an empty string will not match it.
QString blank()
{
    return QStringLiteral(" ");
}

// --- SysPara -------------------------------------------------------------

enum class Kind { Version, Count, Byte, Flag, Mode, Ext4, Ext2, Code2, Dial6, Local };

// One entry describes every parameter number from first to last inclusive. { 11, 15, Byte, 1, 50 }
// becomes five rows captioned 数值参数11 to 数值参数15, each starting at "1" with the text 数值参数，允许范围1～50.
struct SysParaRow {
    int first;
    int last;
    Kind kind;
    // low and high only shape the description text and the starting value in this code; a fixed
    // value is not checked against them.
    int low; // allowed range of an editable number
    int high;
    // Read here for Kind::Byte alone, where it picks the wording and decides between low and a
    // blank as the starting value.
    bool editable;
    const char* caption; // nullptr: named after its kind and number
    const char* define;  // nullptr: named by its kind and range
    const char* value;   // nullptr: the natural empty value of its kind
};

// The list is built on the first call and shared afterwards. Its ranges run from 0 to 87 without
// gap or overlap, giving 88 rows. A new entry must keep that, or a CsIndex would be missing or
// written twice.
const std::vector<SysParaRow>& sysParaRows()
{
    using K = Kind;
    // A caption given here is stored as it stands, without a number, so it suits only entries
    // where first equals last; a range would repeat it. The "4" of row 5 agrees with the
    // four-digit codes that writeInsideExt assigns.
    static const std::vector<SysParaRow> rows = {
        { 0, 0, K::Version, 0, 0, false, "主机软件版本",
            "交换机的软件版本（只读），提取全部综合参数时由交换机报告", nullptr },
        { 1, 1, K::Count, 8, 256, true, "分机端口数",
            "在用的分机端口数，必须是8的倍数，8～256；端口0至端口数−1在用", "64" },
        { 2, 2, K::Count, 16, 256, true, "帐号数", "在用的帐号数，必须是16的倍数，16～256", "16" },
        { 3, 3, K::Count, 2, 32, true, "中继数", "在用的中继线数，2～32", "8" },
        { 4, 4, K::Byte, 1, 4, true, nullptr, nullptr, "1" },
        { 5, 5, K::Byte, 1, 7, true, "分机号码位数", "分机号码的位数，1～7；修改后下次启动程序时生效", "4" },
        { 6, 6, K::Code2, 0, 2, false, nullptr, "号码参数（只读），最多2位，由交换机报告", nullptr },
        { 7, 7, K::Code2, 0, 2, true, nullptr, nullptr, nullptr },
        { 8, 8, K::Mode, 0, 0, true, "服务方式", "交换机的服务方式：智能、日服、夜服；双击依次切换", "智能" },
        { 9, 10, K::Local, 0, 0, false, nullptr, nullptr, nullptr },
        { 11, 15, K::Byte, 1, 50, true, nullptr, nullptr, nullptr },
        { 16, 17, K::Flag, 0, 0, true, nullptr, nullptr, nullptr },
        { 18, 18, K::Byte, 1, 7, true, nullptr, nullptr, nullptr },
        { 19, 24, K::Byte, 0, 255, true, nullptr, nullptr, nullptr },
        { 25, 26, K::Byte, 1, 20, true, nullptr, nullptr, nullptr },
        { 27, 27, K::Byte, 0, 255, false, nullptr, nullptr, nullptr },
        { 28, 28, K::Byte, 1, 255, true, nullptr, nullptr, nullptr },
        { 29, 30, K::Ext2, 0, 0, false, nullptr, nullptr, nullptr },
        { 31, 40, K::Ext4, 0, 0, true, nullptr, nullptr, nullptr },
        { 41, 41, K::Flag, 0, 0, true, nullptr, nullptr, nullptr },
        { 42, 42, K::Flag, 0, 0, true, "语音提示方式", "√为自录语音，-为通用语音；双击切换", nullptr },
        { 43, 43, K::Local, 0, 0, false, nullptr, nullptr, nullptr },
        { 44, 44, K::Byte, 0, 255, false, nullptr, "数值参数（只读），0～254，由交换机报告，FF显示为空",
            nullptr },
        { 45, 45, K::Local, 0, 0, false, nullptr, nullptr, nullptr },
        { 46, 46, K::Byte, 2, 30, true, nullptr, nullptr, nullptr },
        { 47, 47, K::Byte, 1, 99, true, nullptr, nullptr, nullptr },
        { 48, 48, K::Byte, 2, 10, true, nullptr, nullptr, nullptr },
        { 49, 49, K::Byte, 30, 99, true, nullptr, nullptr, nullptr },
        { 50, 50, K::Byte, 5, 20, true, nullptr, nullptr, nullptr },
        { 51, 51, K::Byte, 2, 99, true, nullptr, nullptr, nullptr },
        { 52, 68, K::Flag, 0, 0, true, nullptr, nullptr, nullptr },
        { 69, 71, K::Dial6, 0, 6, true, nullptr, nullptr, nullptr },
        { 72, 72, K::Byte, 0, 255, true, nullptr, nullptr, nullptr },
        { 73, 77, K::Ext4, 0, 0, true, nullptr, nullptr, nullptr },
        { 78, 78, K::Ext4, 0, 0, true, nullptr, "分机号码；为空时不下传", nullptr },
        { 79, 81, K::Ext4, 0, 0, true, nullptr, nullptr, nullptr },
        { 82, 85, K::Local, 0, 0, false, nullptr, nullptr, nullptr },
        { 86, 86, K::Byte, 0, 7, true, nullptr, nullptr, nullptr },
        { 87, 87, K::Flag, 0, 0, true, nullptr, nullptr, nullptr },
    };
    return rows;
}

// Gives only the stem; writeSysPara appends the parameter number, so 16 becomes 开关参数16. The
// default branch would serve Version, Count and Mode, whose entries in the table all bring their
// own caption.
QString kindCaption(Kind k)
{
    switch (k) {
    case Kind::Byte:
        return QStringLiteral("数值参数");
    case Kind::Flag:
        return QStringLiteral("开关参数");
    case Kind::Ext4:
    case Kind::Ext2:
        return QStringLiteral("分机参数");
    case Kind::Code2:
        return QStringLiteral("号码参数");
    case Kind::Dial6:
        return QStringLiteral("拨号串参数");
    case Kind::Local:
        return QStringLiteral("备用参数");
    default:
        return QStringLiteral("参数");
    }
}

QString kindDefine(const SysParaRow& s)
{
    // Used only by the two Byte texts; the digit limits of Code2 and Dial6 are written out in
    // their own sentences.
    const QString range = QString::number(s.low) + QStringLiteral("～") + QString::number(s.high);
    switch (s.kind) {
    case Kind::Byte:
        // Row 46 reads 数值参数，允许范围2～30, while the read-only row 27 reads 数值参数（只读），0～255，由交换机报告.
        if (s.editable)
            return QStringLiteral("数值参数，允许范围") + range;
        return QStringLiteral("数值参数（只读），") + range + QStringLiteral("，由交换机报告");
    case Kind::Flag:
        return QStringLiteral("开关参数：√为开，-为关；双击切换");
    case Kind::Ext4:
        return QStringLiteral("分机号码，填写在用分机的号码；为空表示不设置");
    case Kind::Ext2:
        return QStringLiteral("分机号码（只读），由交换机报告");
    case Kind::Code2:
        return QStringLiteral("号码参数，0～2位");
    case Kind::Dial6:
        return QStringLiteral("拨号串，最多6位，可用0～9、*、#；为空表示不设置");
    case Kind::Local:
        return QStringLiteral("备用参数，只保存在本系统，不与交换机交换");
    // Version, Count and Mode have no general text. Their table entries each set define, and a new
    // one without it would get an empty description.
    default:
        return QString();
    }
}

QString kindValue(const SysParaRow& s)
{
    switch (s.kind) {
    case Kind::Byte:
        // Starting at low keeps an editable number inside its own range from the beginning: row 49
        // starts at "30", where a 0 would be out of range. A read-only number starts blank because
        // its value is to come from the exchange.
        return s.editable ? QString::number(s.low) : blank();
    case Kind::Flag:
        // The off mark, the same character that the flag's description text explains to the
        // operator.
        return QStringLiteral("-");
    default:
        return blank();
    }
}

bool writeSysPara(QSqlDatabase db)
{
    for (const SysParaRow& s : sysParaRows()) {
        // last is included, so an entry for a single parameter has first equal to last and runs
        // once.
        for (int i = s.first; i <= s.last; ++i) {
            const QString caption
                = s.caption ? QString::fromUtf8(s.caption) : kindCaption(s.kind) + QString::number(i);
            const QString define = s.define ? QString::fromUtf8(s.define) : kindDefine(s);
            // A value set in the table wins over the one derived from the kind. Row 1 thus starts
            // at "64" and not at its lower limit 8.
            const QString value = s.value ? QString::fromUtf8(s.value) : kindValue(s);
            if (!insert(db, db::kSysPara,
                    { { "CsIndex", i }, { "CsInfo", caption }, { "CsValue", value },
                        { "CsDefine", define } }))
                return false;
        }
    }
    return true;
}

// --- port tables ---------------------------------------------------------

bool writeInsideExt(QSqlDatabase db)
{
    // Every possible port gets a row, including those beyond the 64 in use. Codes run from 8000
    // for port 0 to 8255 for port 255, so they are unique and stay four digits long.
    for (int port = 0; port < kExtensionRows; ++port) {
        // Most cells are strings whose width belongs to the column: "0", "00" and "FFFF" are not
        // interchangeable spellings. CsIndex and CsNightGrade are passed as integers.
        const ColumnValues row = {
            { "CsIndex", port },
            { "CsCode", QString::number(8000 + port) },
            { "CsInfo", QString() },
            { "CsCallRob", "0" },
            { "CsABGradeIn", "0" },
            { "CsGradeA", "1" },
            { "CsGradeB", "1" },
            { "CsType", "0" },
            { "CsDept", "0" },
            { "CsShowCall", "1" },
            { "CsGradeLand", "0" },
            { "CsGradeCommOnly", "0" },
            { "CsGradeDDD", "0" },
            { "CsGradeSever", "1" },
            { "CsCallInTrans", "1" },
            { "CsCallOut", "0" },
            { "CsCallLimit", "0000000000000000" },
            { "CsCalln", "1" },
            { "CsPassGrade", "1" },
            { "CsPass", "FFFF" },
            { "CsWakeTime", "FFFF" },
            { "CsWakeType", "00" },
            { "CsTransBack", "0" },
            { "CsLine", "0" },
            { "CsLineInfo", "0" },
            { "CsHotType", "FFFF" },
            { "CsBusyCall", "0" },
            { "CsLeaveCall", "0" },
            { "CsLongCall", "0" },
            { "CsGetTrans", "0" },
            { "CsInCallHint", "0" },
            { "CsNoFaze", "03" },
            { "CsZoomOut", "0" },
            { "CsStrongInto", "0" },
            { "CsLookInCall", "0" },
            { "CsTrkGroup", "0" },
            { "CsUniChief", "0" },
            { "CsBillReport", "0" },
            { "CsAgentAll", "0" },
            { "CsRent", "0" },
            { "CsShowIdFee", "0" },
            { "CsCreType", "FF" },
            { "CsIniFore", db::moneyValue(Money {}) },
            { "CsFore", db::moneyValue(Money {}) },
            { "CsFee", "1" },
            { "CsListen", "0" },
            { "CsListenIn", "0" },
            { "CsCallProtect", "0" },
            { "CsHighWayExt", "0" },
            { "CsFlashTime", "20" },
            { "CsTransNumber1", QString() },
            { "CsTransNumber2", QString() },
            { "CsSingleNumber", QString() },
            { "CsHotTime", "0" },
            { "CsNightGrade", 1 },
        };
        if (!insert(db, db::kInsideExt, row))
            return false;
    }
    return true;
}

bool writeTrkPara(QSqlDatabase db)
{
    for (int trunk = 0; trunk < kTrunkRows; ++trunk) {
        // Rows 0 to 7 get CsOnOff "01" and rows 8 to 31 get "00". The index counts from 0 but the
        // name from 1, so row 0 is 中继1 and row 31 is 中继32.
        const ColumnValues row = {
            { "CsIndex", trunk },
            { "CsTrkGroup", "0" },
            { "CsOnOff", trunk < kTrunkCount ? "01" : "00" },
            { "CsTrkInfo", QStringLiteral("中继%1").arg(trunk + 1) },
            { "CsOutNumber", QString() },
            { "CsTrkOutType", "FF" },
            { "CsTrkType", "00" },
            { "CsTrkFee", "00" },
            { "CsSendType", "01" },
            { "CsFeeSwitch", "01" },
            { "CsTrkGroupCall", QString(32, QLatin1Char('F')) },
            { "CsTrkBusyCall", "01" },
            { "CsTrkConnectBusyCall", "00" },
            { "CsTrkDayConnect", "01" },
            { "CsTrkNightConnect", "01" },
            { "CsTrkInside1", "0" },
            { "CsTrkInside2", "0" },
            { "CsTrkShowCall", "01" },
            { "CsShowType", "00" },
            { "CsCallKeep", "00" },
            { "CsTrkInCall", "01" },
            { "CsAddIP", QString() },
            { "CsAddType", "00" },
            { "CsEqptCall", "00" },
            { "CsTrkAutoWay", "0" },
            { "CsTrkOutLinkNumber", QString() },
            { "CsLxCheck", "00" },
            { "CsLxGroupShowId", "00" },
            { "CsTrkInNoDialToSwitchBoard", "00" },
            { "CsTrkInRingTime", "10" },
            { "CsSendOutNo", "00" },
        };
        if (!insert(db, db::kTrkPara, row))
            return false;
    }
    return true;
}

bool writeAccount(QSqlDatabase db)
{
    // All 256 rows get CsOnOff "00", even the 16 that SysPara row 2 counts as in use; unlike the
    // trunks, no account starts with "01".
    for (int acc = 0; acc < kAccountRows; ++acc) {
        const ColumnValues row = {
            { "CsIndex", acc },
            { "CsOnOff", "00" },
            { "CsInfo", QString() },
            { "CsLevelA", "1" },
            { "CsRoam", "FFFF" },
            { "CsKeep", "10" },
            { "CsPass", "FFFF" },
            { "CsForeMode", "FF" },
            { "CsIniFore", db::moneyValue(Money {}) },
            { "CsFore", db::moneyValue(Money {}) },
        };
        if (!insert(db, db::kAccount, row))
            return false;
    }
    return true;
}

// --- switch-wide tables --------------------------------------------------

bool writeHeadDisplace(QSqlDatabase db)
{
    // This table counts from 1, unlike the port tables, so the loop must include kDisplaceRows to
    // reach all 256 positions.
    for (int pos = 1; pos <= kDisplaceRows; ++pos) {
        if (!insert(db, db::kHeadDisplace, { { "CsIndex", pos }, { "CsDisplaceNumber", blank() } }))
            return false;
    }
    return true;
}

// Amounts are whole fen, turned into Money only when the row is built, so the tariff holds no
// fractions: 22 stands for 0.22 yuan. The first pair fills FirstTimes and FirstRation, the second
// TimeLen and TimeRation. Only prefix 8 has different pairs, 180 at 22 fen and then 60 at 11.
struct RateRow {
    const char* prefix;
    const char* name;
    int type; // HeadTypeNames index
    int firstTimes;
    int firstFen;
    int timeLen;
    int timeFen;
};

bool writePabxFee(QSqlDatabase db)
{
    // The five default rate prefixes, in this order (table order is what
    // makes them the defaults). The exchange prices calls; these are a
    // starting tariff for the operator to adjust and upload.
    static const RateRow rates[] = {
        { "00", "国际长途", 0, 60, 800, 60, 800 }, // 国际长途1
        { "0", "国内长途", 1, 60, 30, 60, 30 },    // 国内长途1
        { "1", "移动电话", 4, 60, 20, 60, 20 },    // 移动1
        { "9", "本地网", 2, 60, 30, 60, 30 },      // 本地网1
        { "8", "市话", 3, 180, 22, 60, 11 },       // 市话1
    };
    // Prefixes must stay strings, because "00" and "0" would be the same number. The surcharge
    // columns all start at zero.
    for (const RateRow& r : rates) {
        const ColumnValues row = {
            { "HeadStr", r.prefix },
            { "HeadName", QString::fromUtf8(r.name) },
            { "HeadType", r.type },
            { "FirstTimes", r.firstTimes },
            { "FirstRation", db::moneyValue(Money::fromFen(r.firstFen)) },
            { "TimeLen", r.timeLen },
            { "TimeRation", db::moneyValue(Money::fromFen(r.timeFen)) },
            { "HandFee", db::moneyValue(Money {}) },
            { "AddFee", db::moneyValue(Money {}) },
            { "AddPercent", 0 },
            { "State", 0 },
        };
        if (!insert(db, db::kPabxFee, row))
            return false;
    }
    return true;
}

bool writeDest(QSqlDatabase db)
{
    // The five default destinations, in the exchange's digit coding ("B" is
    // the "*" key, "C" the "#" key). Types are TicketTypeNames indexes.
    struct DestRow {
        const char* prefix;
        const char* name;
        // Not interchangeable with RateRow::type, which indexes a different list of names.
        int type;
    };
    static const DestRow dests[] = {
        { "0", "国内长途", 1 },  // 国内长途
        { "00", "国际长途", 0 }, // 国际长途
        { "B", "星号业务", 6 },  // 特服电话
        { "C", "井号业务", 6 },  // 特服电话
        { "D", "本局业务", 9 },  // 本局电话
    };
    for (const DestRow& d : dests) {
        if (!insert(db, db::kDest,
                { { "csPre", d.prefix }, { "csDest", QString::fromUtf8(d.name) }, { "csType", d.type } }))
            return false;
    }
    return true;
}

bool writePeriods(QSqlDatabase db)
{
    // Each pass writes one row to both tables under the same index, 24 rows in all. The tables
    // spell times differently: "FFFF" in the first, "00:00" in the second.
    for (int i = 0; i < kPeriodRows; ++i) {
        if (!insert(db, db::kAutoTimes,
                { { "CsIndex", i }, { "TimeBegin", "FFFF" }, { "TimeEnd", "FFFF" },
                    { "CsInfo", QString() } }))
            return false;
        // Off (DayTime 0); the percentages apply only once a period is on.
        if (!insert(db, db::kPabxTimes,
                { { "CsIndex", i }, { "DayTime", 0 }, { "TimeBegin", "00:00" }, { "TimeEnd", "00:00" },
                    { "InnerPercent1", 100 }, { "NationPercent1", 100 }, { "LanPercent1", 100 },
                    { "CityPercent1", 100 }, { "MobilPercent1", 100 }, { "InnerPercent2", 100 },
                    { "NationPercent2", 100 }, { "LanPercent2", 100 }, { "CityPercent2", 100 },
                    { "MobilPercent2", 100 }, { "CsInfo", QString() } }))
            return false;
    }
    return true;
}

// --- operators -----------------------------------------------------------

QString slotColumn(int slot)
{
    return QStringLiteral("U%1").arg(slot);
}

// UserRight lies on its side: a column is an operator account and a row is one property of all
// accounts. Rows 1 to 4 hold name, password hash, enabled mark and default login; the rights
// follow from row 5.
bool writeUserRight(QSqlDatabase db, const ReservedPasswords& pw)
{
    // The position in this list is the slot number, and the hashes below must keep the same order
    // and length, or an account would get another one's password.
    const QStringList names
        = { QStringLiteral("超级用户"), QStringLiteral("管理员"), QStringLiteral("操作员") };
    // Hashing happens before any row is built, so the plain passwords never reach an insert.
    const QStringList hashes
        = { db::hashPassword(pw.superUser), db::hashPassword(pw.admin), db::hashPassword(pw.operatorPw) };
    constexpr int kDefaultSlot = 2; // 操作员

    // Builds one full row by asking valueOf for each slot from 0 to 9. For 缺省登录 that gives "1" in
    // U2 and "0" in the other nine.
    auto row = [&](int csIndex, const QString& rightName, auto valueOf) {
        ColumnValues values = { { "CsIndex", csIndex }, { "RightName", rightName } };
        for (int slot = 0; slot < kOperatorSlots; ++slot)
            values.append({ slotColumn(slot), valueOf(slot) });
        return insert(db, db::kUserRight, values);
    };
    // Slots 3 to 9 lie past the end of both lists, so the size checks give them no name, no
    // password and an enabled mark of "0".
    const bool ok
        = row(1, QStringLiteral("帐号名称"), [&](int s) { return s < names.size() ? names[s] : QString(); })
        && row(2, QStringLiteral("密码"), [&](int s) { return s < hashes.size() ? hashes[s] : QString(); })
        && row(3, QStringLiteral("帐号启用"),
            [&](int s) { return QString::fromLatin1(s < names.size() ? "1" : "0"); })
        && row(4, QStringLiteral("缺省登录"),
            [&](int s) { return QString::fromLatin1(s == kDefaultSlot ? "1" : "0"); });
    if (!ok)
        return false;

    const QStringList& rights = rightNames();
    for (int i = 0; i < rights.size(); ++i) {
        const QString& right = rights[i];
        // The match is by exact text. If 权限设置 were renamed in rightNames() alone, the
        // administrator would silently gain that right.
        const bool adminHolds = right != QStringLiteral("权限设置");
        const bool operatorHolds = everydayRights().contains(right);
        // The right's place in the list sets its row: 话单管理 at 0 goes to CsIndex 5, 权限设置 at 17 to
        // CsIndex 22.
        if (!row(5 + i, right, [&](int s) {
                // Slot 0 holds every right. Slots 3 to 9 match no condition and get "0".
                const bool holds = s == 0 || (s == 1 && adminHolds) || (s == 2 && operatorHolds);
                return QString::fromLatin1(holds ? "1" : "0");
            }))
            return false;
    }
    return true;
}

} // namespace

// The order is stored data, since writeUserRight derives CsIndex from it. A name inserted in the
// middle would shift every later right to another row, so databases already created would no
// longer agree.
const QStringList& rightNames()
{
    static const QStringList names = {
        QStringLiteral("话单管理"),
        QStringLiteral("快速等级"),
        QStringLiteral("快速叫醒"),
        QStringLiteral("叫醒记录"),
        QStringLiteral("综合参数"),
        QStringLiteral("分机参数"),
        QStringLiteral("帐号参数"),
        QStringLiteral("中继参数"),
        QStringLiteral("字头参数"),
        QStringLiteral("夜服时段"),
        QStringLiteral("折价时段"),
        QStringLiteral("主机费率"),
        QStringLiteral("话单字头"),
        QStringLiteral("通讯设置"),
        QStringLiteral("语音下传"),
        QStringLiteral("在线升级"),
        QStringLiteral("备份恢复"),
        QStringLiteral("权限设置"),
    };
    return names;
}

// Each entry must be spelled exactly as in rightNames(); one that matches nothing there raises no
// error and simply leaves the operator without the right.
const QStringList& everydayRights()
{
    static const QStringList names
        = { QStringLiteral("话单管理"), QStringLiteral("快速叫醒"), QStringLiteral("叫醒记录") };
    return names;
}

bool writeFactorySwitch(QSqlDatabase db, const ReservedPasswords& passwords)
{
    // && runs the writers from left to right and skips the rest after a failure. The schema
    // version row comes last, so it is inserted only when every other table has been filled.
    return writeSysPara(db) && writeInsideExt(db) && writeTrkPara(db) && writeAccount(db)
        && writeHeadDisplace(db) && writePabxFee(db) && writeDest(db) && writePeriods(db)
        && writeUserRight(db, passwords)
        && insert(db, db::kVariant,
            { { "CsIndex", db::kVersionRow }, { "Value", QString::number(db::kSchemaVersion) } });
}

} // namespace quorvel::initdb

/*
 * Runs the system parameter grid: it shows the rows, turns edits into "CC12" lines and turns the
 * exchange's "12" and "16" lines back into cell updates. A record number is the CsIndex, and
 * syspara::Param decides how each value cell is edited, checked, encoded and decoded. The report
 * handlers only return updates; afterReport then carries changed port counts into the shared
 * PortCounts and the settings. The toolbar actions move the whole table through link jobs, whose
 * steps run after the starting method has returned. The buttons and reports capture this, so the
 * table must outlive them.
 */
#include "params/SysParaTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "link/LinkJob.h"
#include "params/PortByCode.h"
#include "params/SwitchMaintenance.h"

#include <cmath>

namespace quorvel {

namespace {

using syspara::Edit;
using syspara::Kind;
using syspara::Param;

const QString kPendingMark = QStringLiteral("待收");
// The order is the wire digit: 0, 1, 2. Cycle cells take their values from this list, so it must
// agree with ServiceModeName and uploadLine.
const QStringList kModes { QStringLiteral("智能"), QStringLiteral("日服"), QStringLiteral("夜服") };

// The width of a value field in a "12" line, by kind.
int reportWidth(Kind kind)
{
    // These are the widths after the item code. In a "16" block a flag or the mode is one
    // character wide, so blocks take their widths from BlockField instead.
    switch (kind) {
    case Kind::Count:
    case Kind::Ext4:
        return 4;
    case Kind::Dial6:
        return 6;
    default:
        return 2;
    }
}

// The range a count from the exchange must lie in to be believed; a count
// outside it would hide ports or show ports that do not exist.
bool countInRange(int index, const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        return false;
    // The limits are those the layout sets for editing parameters 1 to 3 and must be changed
    // together with them. The multiple is not tested: 20 extension ports pass, although an
    // operator could not enter 20.
    switch (index) {
    case 1:
        return n >= 8 && n <= 256;
    case 2:
        return n >= 16 && n <= 256;
    case 3:
        return n >= 2 && n <= 32;
    default:
        return true;
    }
}

qint64 wholeNumber(const QString& text)
{
    // The multiple test, the edit commands and the upload all round through here, so they agree on
    // the number meant by the same text.
    return RoundHalfEven(lenientNumber(text));
}

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

// Only digits, "*" and "#" dial.
bool isDialString(const QString& text)
{
    for (const QChar ch : text)
        if (!(ch.isDigit() && ch.unicode() < 128) && ch != QLatin1Char('*') && ch != QLatin1Char('#'))
            return false;
    return true;
}

bool checkDialString(UiServices& ui, const QString& text, int maxLength)
{
    // Length comes first, so an entry that is too long never gets the second message as well.
    if (!CheckTextLength(ui, text, 0, maxLength))
        return false;
    if (isDialString(text))
        return true;
    ui.messageBox(MsgIcon::Information, title(), QStringLiteral("拨号串只能由0～9、*和#组成"));
    return false;
}

// A message box that keeps what it would say: the upload tells every
// problem once, at its end, instead of a box per parameter.
class CollectingUi final : public SilentUiServices {
public:
    // Only the latest text is kept, so a new object is used for each value looked up.
    MsgAnswer messageBox(MsgIcon, const QString&, const QString& text, MsgButtons) override
    {
        said = text;
        return MsgAnswer::Ok;
    }
    QString said;
};

// Builds the value cell's rules for one parameter. The lambdas hold copies of the prefix, limits
// and index, so the column does not depend on p once it is built. For CsIndex 1 the prefix is
// "CC1203".
ParamColumn valueColumn(const Param& p)
{
    ParamColumn c;
    c.caption = QStringLiteral("设置");
    c.width = 3000;
    c.dbColumn = QStringLiteral("CsValue");
    const int index = p.index;
    c.show = [index](const QSqlRecord& row, int) -> QString {
        return syspara::displayText(index, row.value(QStringLiteral("CsValue")).toString());
    };
    const QString prefix = QStringLiteral("CC12") + p.itemCode();
    switch (p.edit) {
    case Edit::None:
        c.kind = ParamCellKind::Fixed;
        break;
    case Edit::Toggle:
        c.kind = ParamCellKind::Toggle;
        c.command = [prefix](int, const QString& value) -> QString {
            // value is the new state, "1" for on; any other text sends off.
            return prefix + (value == QLatin1String("1") ? QStringLiteral("01") : QStringLiteral("00"));
        };
        break;
    case Edit::Cycle:
        c.kind = ParamCellKind::Cycle;
        c.values = kModes;
        c.command
            = [prefix](int, const QString& value) -> QString { return prefix + QStringLiteral("0") + value; };
        break;
    case Edit::Number: {
        c.kind = ParamCellKind::Text;
        const int low = p.low;
        const int high = p.high;
        const int step = p.step;
        const bool count = p.kind == Kind::Count;
        c.check = [low, high, step, index](UiServices& ui, const QString& input) {
            // Only CsIndex 1 and 2 have a step above 1, so the message need tell just those two
            // apart. For CsIndex 1, 20 % 8 is 4 and the entry is refused, while 24 goes on to the
            // range check.
            if (step > 1 && wholeNumber(input) % step != 0) {
                ui.messageBox(MsgIcon::Information, title(),
                    index == 1 ? QStringLiteral("输入的分机数必须是8的倍数")
                               : QStringLiteral("输入的帐号数必须是16的倍数"));
                return false;
            }
            return CheckRange(ui, input, low, high);
        };
        c.command = [prefix, count](int, const QString& value) -> QString {
            const qint64 n = wholeNumber(value);
            // The kind sets the width the exchange expects: 24 extension ports go out as
            // "CC12030018" in four digits, while a byte takes two.
            return prefix + (count ? WordToHex(n) : ByteToHex(n));
        };
        break;
    }
    case Edit::Text:
        c.kind = ParamCellKind::Text;
        if (p.kind == Kind::Dial6) {
            const int high = p.high;
            c.check
                = [high](UiServices& ui, const QString& input) { return checkDialString(ui, input, high); };
            c.command = [prefix](int, const QString& value) -> QString {
                // Converted first and filled afterwards, so the filling never passes through the
                // dial conversion. decodeField undoes the two steps in the opposite order.
                return prefix + PadWithF(DialToSwitchDigits(value), 6);
            };
        } else {
            c.check = [](UiServices& ui, const QString& input) { return CheckTextLength(ui, input, 0, 2); };
            c.command
                = [prefix](int, const QString& value) -> QString { return prefix + PadWithF(value, 2); };
        }
        break;
    case Edit::Ext:
        // The number becomes a port in commit(), which needs the database.
        c.kind = ParamCellKind::Text;
        break;
    }
    return c;
}

} // namespace

SysParaTable::SysParaTable(ParamTableContext context)
    : m_context(std::move(context))
{
    ParamColumn index;
    index.caption = QStringLiteral("序\n号");
    index.width = 500;
    index.dbColumn = QStringLiteral("CsIndex");

    ParamColumn info;
    info.caption = QStringLiteral("系统参数");
    info.width = 2500;
    info.dbColumn = QStringLiteral("CsInfo");

    // The general value column borrows caption, width and database column from parameter 1 but is
    // made read-only; the editing rules of a row come from m_valueColumns.
    ParamColumn value = valueColumn(*syspara::param(1));
    value.kind = ParamCellKind::Fixed;
    value.command = {};
    value.check = {};
    // The show copied from parameter 1 would treat every row as CsIndex 1. This one reads the
    // index from the row, so the version keeps its letters.
    value.show = [](const QSqlRecord& row, int) -> QString {
        return syspara::displayText(
            row.value(QStringLiteral("CsIndex")).toInt(), row.value(QStringLiteral("CsValue")).toString());
    };

    ParamColumn define;
    define.caption = QStringLiteral("参数说明");
    define.width = 8000;
    define.dbColumn = QStringLiteral("CsDefine");
    define.back = FlexColor::rgb(252, 255, 233);
    define.align = FlexAlign::Left;

    // The value column must stay at position kValueCol, where cellColumn swaps in the row's own
    // rules.
    m_columns = { index, info, value, define };
    for (int i = 0; i < syspara::kCount; ++i)
        m_valueColumns[size_t(i)] = valueColumn(*syspara::param(i));
}

const ParamColumn* SysParaTable::cellColumn(int record, int col) const
{
    // A record outside 0 to 87 has no rules of its own and falls back to the read-only column.
    if (col == kValueCol && record >= 0 && record < syspara::kCount)
        return &m_valueColumns[size_t(record)];
    return column(col);
}

std::vector<ParamToolButton> SysParaTable::toolbar() const
{
    ParamToolButton maintenanceButton;
    maintenanceButton.kind = ParamToolButton::Kind::DropDown;
    const QString saved = m_context.settings ? m_context.settings->read(key::SysParaMenuCaption) : QString();
    // A saved caption counts only if it still names a command; otherwise the button would show a
    // name that RunMaintenanceCommand ignores.
    maintenanceButton.caption = maintenance::find(saved) ? saved : maintenance::defaultName();
    maintenanceButton.toolTip = QStringLiteral("执行这里的命令会清除交换机上设置的参数，请慎重操作");
    maintenanceButton.menu = maintenance::names();
    // Two steps: given a host, this makes the parameterless function that RunMaintenanceCommand
    // takes. It holds the host by reference, which is enough because the offer is made before that
    // call returns.
    auto reread = [this](ParamTableHost& host) { return [this, &host] { extractAll(host); }; };
    const QString caption = maintenanceButton.caption;
    // The caption is copied, so the button runs the command it shows, even if the setting changes
    // before the toolbar is built again.
    maintenanceButton.action = [caption, reread](ParamTableHost& host) {
        maintenance::RunMaintenanceCommand(host, caption, reread(host));
    };
    const ParamTableContext context = m_context;
    maintenanceButton.menuAction = [context, reread](ParamTableHost& host, int entry) {
        const QStringList names = maintenance::names();
        if (entry < 0 || entry >= names.size())
            return;
        const QString name = names.at(entry);
        // The choice is kept before the toolbar is told to change, because toolbar() reads the
        // caption back from the settings. It is kept even if the operator then answers No to the
        // command itself.
        if (context.settings && !context.settings->write(key::SysParaMenuCaption, name))
            qCWarning(lcParams) << "the maintenance command chosen could not be kept in String slot 3";
        host.toolbarChanged();
        maintenance::RunMaintenanceCommand(host, name, reread(host));
    };

    ParamToolButton separator;
    separator.kind = ParamToolButton::Kind::Separator;

    ParamToolButton extract;
    extract.caption = QStringLiteral("提取全部综合参数");
    extract.toolTip = QStringLiteral("将交换机的全部综合参数同步到电脑上");
    extract.action = [this](ParamTableHost& host) { extractAll(host); };

    ParamToolButton upload;
    upload.caption = QStringLiteral("下传全部综合参数");
    upload.toolTip = QStringLiteral("将电脑上的参数下载到交换机上");
    upload.action = [this](ParamTableHost& host) { uploadAll(host); };

    ParamToolButton save;
    save.caption = QStringLiteral("保存参数");
    save.toolTip = QStringLiteral("在交换机端保存修改的数据");
    save.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };

    ParamToolButton clock;
    clock.caption = QStringLiteral("同步时间");
    clock.toolTip = QStringLiteral("将交换机的日期时间和电脑同步");
    clock.action = [context](ParamTableHost&) {
        if (context.syncSwitchClock)
            context.syncSwitchClock();
        else
            qCWarning(lcParams) << "no clock to synchronise in this program";
    };

    return { maintenanceButton, separator, extract, upload, save, separator, clock };
}

// Ties the line numbers 12 and 16 to their handlers. Both share one follow-up, so a count is taken
// over in the same way whether it came alone or in a block.
std::vector<ParamReport> SysParaTable::reports() const
{
    auto after = [this](ParamTableHost& host, const QString&, const std::vector<ParamCellUpdate>& written) {
        afterReport(host, written);
    };
    return { { 12, QStringLiteral("HandleSysParaReport"),
                 [this](const QString& line) { return HandleSysParaReport(line); }, after },
        { 16, QStringLiteral("HandleSysParaBlock"),
            [this](const QString& line) { return HandleSysParaBlock(line); }, after } };
}

CellOutcome SysParaTable::cellAction(ParamTableHost& host, int record, int col, const QString& text)
{
    // The other columns only describe the parameter, so an action on them ends here.
    if (col != kValueCol)
        return CellOutcome::Done;
    return ParamTable::cellAction(host, record, col, text);
}

void SysParaTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    const Param* p = syspara::param(record);
    if (col != kValueCol || !p)
        return;
    // Everything but an extension number is checked and encoded by the column's own rules in the
    // base class.
    if (p->edit != Edit::Ext) {
        ParamTable::commit(host, record, col, input);
        return;
    }
    static const PortCounts noCounts;
    // 65535 is what an empty entry stands for; it goes out as "FFFF". A negative result means no
    // port was found, and nothing is sent.
    const int port = PortByCode(
        host.switchDb(), host.ui(), m_context.counts ? *m_context.counts : noCounts, input, 65535);
    if (port < 0)
        return;
    // This reference has no "none" on the exchange: an empty entry sends
    // nothing.
    if (p->index == 78 && port > 255)
        return;
    // Port 16 entered for CsIndex 31 is sent as "CC12330010".
    host.sendEdit(record, col, QStringLiteral("CC12") + p->itemCode() + WordToHex(port));
}

ParamCellUpdate SysParaTable::update(const Param& p, const QString& stored) const
{
    // Carries both forms: the text to store and the text to show, made by the same displayText the
    // columns use, so the cell looks the same after a reload.
    return { p.index, kValueCol, stored, syspara::displayText(p.index, stored) };
}

// Example: "CC12030018" has item 03, which is CsIndex 1, a Count of width 4. Field "0018" decodes
// to "24", lies within 8 to 256 and becomes one update. An unreadable item or a short field
// throws; an item that names no parameter gives no update.
std::vector<ParamCellUpdate> SysParaTable::HandleSysParaReport(const QString& line) const
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("no item in a system parameter report"));
    // Items 01 and 02 are the clock's echoes.
    const Param* p = syspara::paramOfItem(item);
    if (item <= 2 || !p)
        return {};
    const int width = reportWidth(p->kind);
    const QString field = line.mid(6, width);
    // mid() cuts short at the end of the line without complaint. Without this test "CC120300"
    // would be taken as a complete count of 0.
    if (field.size() != width)
        throw ConversionError(QStringLiteral("system parameter report too short"));
    const QString text = syspara::decodeField(*p, field, m_context.extCodes, false);
    if (p->kind == Kind::Count && !countInRange(p->index, text)) {
        qCWarning(lcParams).noquote() << "count" << p->index << "of" << text
                                      << "reported by the exchange is out of its range; not taken";
        return {};
    }
    return { update(*p, text) };
}

// Decodes a whole block or nothing: a short line or a field that does not decode throws, and the
// updates gathered so far are dropped with it. A count out of its range is milder and loses only
// its own update.
std::vector<ParamCellUpdate> SysParaTable::HandleSysParaBlock(const QString& line) const
{
    bool ok = false;
    const int block = line.mid(5, 1).toInt(&ok);
    // An unreadable digit becomes block 0, which has no fields, so it ends in the same branch as
    // an unknown block.
    const auto& fields = syspara::blockFields(ok ? block : 0);
    if (fields.empty()) {
        qCInfo(lcParams).noquote() << "system parameter block without a known block digit, ignored:" << line;
        return {};
    }
    std::vector<ParamCellUpdate> out;
    for (const syspara::BlockField& f : fields) {
        // Tested for each field, since the blocks differ in length: block 8 needs 18 characters
        // (17 + 1), block 1 needs 46 (44 + 2).
        if (f.at + f.width > line.size())
            throw ConversionError(QStringLiteral("system parameter block %1 too short").arg(block));
        const Param& p = *syspara::param(f.index);
        const QString text = syspara::decodeField(p, line.mid(f.at, f.width), m_context.extCodes, true);
        if (p.kind == Kind::Count && !countInRange(p.index, text)) {
            qCWarning(lcParams).noquote()
                << "count" << p.index << "of" << text << "in block 1 is out of its range; not taken";
            continue;
        }
        out.push_back(update(p, text));
    }
    return out;
}

// Keeps three copies of a count in step: the row just written, the shared PortCounts and the
// settings. Updates for other parameters match no entry and pass through untouched.
void SysParaTable::afterReport(ParamTableHost& host, const std::vector<ParamCellUpdate>& written) const
{
    struct Count {
        int index;
        int PortCounts::*count;
        LongKey key;
    };
    static const Count counts[] = {
        { 1, &PortCounts::ExtPortCount, key::ExtPortCount },
        { 2, &PortCounts::AccountCount, key::AccountCount },
        { 3, &PortCounts::TrunkCount, key::TrunkCount },
    };
    bool changed = false;
    for (const ParamCellUpdate& u : written) {
        for (const Count& c : counts) {
            if (u.record != c.index)
                continue;
            const int n = u.value.toInt();
            // Only a real difference marks a change, so reading the same values again does not
            // trigger countsChanged. The setting below is written in either case.
            if (m_context.counts && m_context.counts->*c.count != n) {
                m_context.counts->*c.count = n;
                changed = true;
            }
            if (m_context.settings && !m_context.settings->write(c.key, n))
                qCWarning(lcParams) << "count" << c.index << "could not be written into Long slot"
                                    << c.key.slot;
        }
    }
    // Told once, after the loop: block 1 can bring three new counts, and whoever reacts should
    // find all of them in place.
    if (changed)
        host.countsChanged();
}

// Asks for all blocks and marks the cells that will be filled. The values do not pass through this
// job: the "16" report handler takes them as the lines arrive, and the job only counts the lines
// and cleans up.
void SysParaTable::extractAll(ParamTableHost& host) const
{
    LinkJob job(QStringLiteral("提取全部综合参数"));
    ParamTableHost* h = &host;
    std::vector<int> rows;
    for (int index : syspara::rowsFilledByBlocks())
        rows.push_back(index + 1);
    // The steps run later, so rows is captured by copy, and the host behind h must outlive the
    // job. Marking comes before the request, so that no answer can arrive ahead of its mark.
    job.run([h, rows] {
        FlexGrid& grid = h->grid();
        // Holds back repainting until the step ends, as 78 cells are marked in one go.
        FlexGrid::RedrawSuspender hold(grid);
        ParamMark mark;
        mark.text = kPendingMark;
        mark.timeoutMs = kExtractMarkMs;
        for (int row : rows)
            h->markPending(row, kValueCol, mark);
    });
    job.send(QStringLiteral("CC16FFFF"));
    // Lines are counted by their prefix alone, not by block number; the wait ends after eight of
    // them or when the time is up.
    job.awaitLinesFor(syspara::kBlocks, kExtractWaitSec,
        [](const QString& line) { return line.startsWith(QLatin1String("CC16")); });
    // However it ended, a cell whose block did not come shows its stored
    // value again at once.
    job.finally(LinkJob().runInContext([h, rows] {
        for (int row : rows)
            h->clearMark(row, kValueCol);
    }));
    host.startJob(std::move(job));
}

// The reverse of decodeField for a stored value. The result holds a line to send or a problem to
// report; with both empty the parameter is passed over in silence.
SysParaTable::UploadLine SysParaTable::uploadLine(const Param& p, const QString& stored, ParamTableHost& host)
{
    const QString prefix = QStringLiteral("CC12") + p.itemCode();
    // The blank stored for "not set" or "none" becomes empty here, which the cases below send as
    // filling, "FF" or "FFFF".
    const QString value = stored.trimmed();
    try {
        switch (p.kind) {
        case Kind::Count:
            return { prefix + WordToHex(wholeNumber(value)), {} };
        case Kind::Byte:
            // A blank byte is the exchange's "not set".
            return { prefix + (value.isEmpty() ? QStringLiteral("FF") : ByteToHex(wholeNumber(value))), {} };
        case Kind::Flag:
            return { prefix + (value == QStringLiteral("√") ? QStringLiteral("01") : QStringLiteral("00")),
                {} };
        case Kind::Mode:
            // Any other text is sent as "02", matching ServiceModeName, where everything but 0 and
            // 1 is the third mode.
            return { prefix
                    + (value == QStringLiteral("智能")        ? QStringLiteral("00")
                            : value == QStringLiteral("日服") ? QStringLiteral("01")
                                                              : QStringLiteral("02")),
                {} };
        case Kind::Code2:
            return { prefix + PadWithF(value, 2), {} };
        case Kind::Dial6:
            if (!isDialString(value))
                return { {}, QStringLiteral("拨号串只能由0～9、*和#组成") };
            return { prefix + PadWithF(DialToSwitchDigits(value), 6), {} };
        case Kind::Ext4: {
            CollectingUi quiet;
            static const PortCounts noCounts;
            const PortCounts& counts = host.context().counts ? *host.context().counts : noCounts;
            // The stored text is an extension number and must be turned back into its port. The
            // quiet object takes the place of the host's message boxes, and its text becomes the
            // problem.
            const int port = PortByCode(host.switchDb(), quiet, counts, value, 65535);
            if (port < 0)
                return { {}, quiet.said };
            return { prefix + WordToHex(port), {} };
        }
        default:
            return { {}, {} };
        }
    } catch (const ConversionError& e) {
        // Caught for each parameter, so one value that cannot be converted does not stop the rest
        // of the upload.
        return { {}, QStringLiteral("数值无法下传（") + e.message() + QStringLiteral("）") };
    }
}

// Reads and encodes all rows at once, before the job starts, so an edit made while the lines are
// going out is not picked up.
void SysParaTable::uploadAll(ParamTableHost& host) const
{
    if (!host.linkUp()) {
        host.ui().messageBox(MsgIcon::Information, title(),
            QStringLiteral("交换机通讯中断，参数没有下传。请在通讯恢复后再下传。"));
        return;
    }
    LinkJob job(QStringLiteral("下传全部综合参数"));
    // An upload cut off by the link must not carry on by itself later.
    job.stopWhenLinkDown();
    QStringList problems;
    for (int i = 0; i < syspara::kCount; ++i) {
        const Param& p = *syspara::param(i);
        if (!p.upload)
            continue;
        const auto row = db::readRow(host.switchDb(), dbTable(), keyColumn(), p.index);
        if (row) {
            const UploadLine u = uploadLine(p, row->value(QStringLiteral("CsValue")).toString(), host);
            // The pause after each write spaces the lines out instead of sending them in one
            // burst.
            if (!u.line.isEmpty())
                job.send(u.line).paceAfterWrite(kUploadPauseSec);
            else if (!u.problem.isEmpty())
                problems << QStringLiteral("%1 %2：%3")
                                .arg(p.index)
                                .arg(row->value(QStringLiteral("CsInfo")).toString(), u.problem);
        }
    }
    if (!problems.isEmpty()) {
        UiServices* ui = &host.ui();
        // Added behind the lines, so the box appears once they have been worked through. The list
        // is copied because this method has returned by then.
        job.run([ui, problems] {
            ui->messageBox(MsgIcon::Information, title(),
                QStringLiteral("下列参数没有下传：\n") + problems.join(QLatin1Char('\n')));
        });
    }
    host.startJob(std::move(job));
}

} // namespace quorvel

/*
 * Turns what an operator enters in the service dialogs into "CC22" command lines. The accept()
 * methods check the input, build the line, hand it to the host's sendEdit() with the record and
 * column of the cell, and then close; returning false leaves the dialog open. TalkLimitModel sends
 * nothing itself: it opens a LimitTimeModel for one slot and changes its own values through
 * setLimits(). DepositRemainModel also announces an added amount through the AwaitedEchoes object
 * it was given.
 */
#include "params/ExtServiceDialogs.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "params/ExtItems.h"
#include "params/ExtReports.h"
#include "params/ExtTable.h"
#include "params/PortByCode.h"

namespace quorvel {

namespace {

// Must be the column ExtItemColumn() gives for item 22, because the echo writes there and the cell
// marked by sendEdit() waits for it.
constexpr int kHotLineCol = 25;

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

void rangeMessage(UiServices& ui, int min, int max)
{
    ui.messageBox(MsgIcon::Information, title(),
        QStringLiteral("参数只能在") + QString::number(min) + QStringLiteral("到") + QString::number(max)
            + QStringLiteral("之间"));
}

// A number typed into a dialog: CheckRange, with text that is no number
// refused by the same message.
bool checkNumber(UiServices& ui, const QString& text, int min, int max)
{
    // Text that is no number is caught first, so CheckRange() gets numbers alone.
    // DepositRemainModel::accept() also relies on this when it dereferences numberFromText().
    if (!numberFromText(text)) {
        rangeMessage(ui, min, max);
        return false;
    }
    return CheckRange(ui, text, min, max);
}

int wholeNumber(const QString& text)
{
    return int(RoundHalfEven(lenientNumber(text)));
}

} // namespace

// --- AskWakeTime

WakeTimeModel::WakeTimeModel(ParamTableHost& host, int record, int port)
    : m_host(host)
    , m_record(record)
    , m_port(port)
{ }

QString WakeTimeModel::prompt()
{
    return QStringLiteral(
        "请输入叫醒时间和叫醒次数（格式为HHMMTT/小时分钟叫醒次数，比如112354，表示为11点23分叫醒次数为54次，"
        "叫醒次数为255则不限次数，若要取消叫醒服务，则删除所有字符即可）");
}

bool WakeTimeModel::accept(const QString& typed)
{
    const QString text = typed.trimmed();
    // The port word fills the "00" and port byte of the usual command: port 5 gives "CC22180005".
    const QString head = QStringLiteral("CC2218") + WordToHex(m_port);
    if (text.isEmpty()) {
        // A time of "FFFF" means no wake-up and is displayed as "-"; the count goes along as "00".
        m_host.sendEdit(m_record, ext::kWakeTimeCol, head + QStringLiteral("FFFF00"));
        requestClose();
        return true;
    }
    UiServices& ui = m_host.ui();
    // Five characters are the least that hold HHMM and one digit of the count.
    if (!CheckTextLength(ui, text, 5, 8))
        return false;
    if (!ext::isDigitsOnly(text, false)) {
        ui.messageBox(MsgIcon::Information, title(), QStringLiteral("叫醒时间和次数只能由数字组成"));
        return false;
    }
    const QString hour = text.left(2);
    const QString minute = text.mid(2, 2);
    const QString count = text.mid(4, 3);
    if (!checkNumber(ui, hour, 0, 23) || !checkNumber(ui, minute, 0, 59) || !checkNumber(ui, count, 0, 255))
        return false;
    // The parts are typed in decimal and sent as hex bytes: "112354" is hour 11, minute 23, count
    // 54 and becomes "0B1736".
    m_host.sendEdit(m_record, ext::kWakeTimeCol,
        head + ByteToHex(wholeNumber(hour)) + ByteToHex(wholeNumber(minute)) + ByteToHex(wholeNumber(count)));
    requestClose();
    return true;
}

// --- frmTalkLimit

TalkLimitModel::TalkLimitModel(ParamTableHost& host, int record, int port, const QString& limits)
    : m_host(host)
    , m_record(record)
    , m_port(port)
{
    setLimits(limits);
}

const QStringList& TalkLimitModel::slotLabels()
{
    static const QStringList labels { QStringLiteral("内线"), QStringLiteral("国际"), QStringLiteral("国内"),
        QStringLiteral("郊县"), QStringLiteral("市话"), QStringLiteral("特服"), QStringLiteral("移动"),
        QStringLiteral("呼入") };
    return labels;
}

int TalkLimitModel::limit(int slot) const
{
    // A slot outside 0-7 reads as 0, the same value as no limit.
    return slot >= 0 && slot < 8 ? m_limits[size_t(slot)] : 0;
}

void TalkLimitModel::setLimits(const QString& limits)
{
    for (int slot = 0; slot < 8; ++slot) {
        bool ok = false;
        // Two hex digits per slot: text starting "000A" gives slot 0 no limit and slot 1 ten
        // minutes. Text that is missing or not hex counts as 0, so a short or empty string clears
        // the remaining slots.
        const int n = limits.mid(2 * slot, 2).toInt(&ok, 16);
        m_limits[size_t(slot)] = ok ? n : 0;
    }
    Q_EMIT limitsChanged();
}

void TalkLimitModel::openSlot(int slot)
{
    if (slot < 0 || slot >= 8)
        return;
    // m_limits is not touched here; a new limit shows up when setLimits() is called with the
    // stored text.
    m_host.openDialog(std::make_shared<LimitTimeModel>(m_host, m_record, m_port, slot));
}

// --- frmLimitTime

LimitTimeModel::LimitTimeModel(ParamTableHost& host, int record, int port, int slot)
    : m_host(host)
    , m_record(record)
    , m_port(port)
    , m_slot(slot)
{ }

QString LimitTimeModel::caption() const
{
    // value() returns an empty string for a slot outside the list, where at() would not tolerate
    // one.
    return TalkLimitModel::slotLabels().value(m_slot) + QStringLiteral("通话限制时间设置");
}

bool LimitTimeModel::accept(const QString& text)
{
    if (!checkNumber(m_host.ui(), text.trimmed(), 0, 255))
        return false;
    m_host.sendEdit(m_record, ext::kTalkLimitCol, ext::TalkLimitCommand(m_port, m_slot, wholeNumber(text)));
    requestClose();
    return true;
}

// --- frmHotTypeSetup

HotTypeModel::HotTypeModel(ParamTableHost& host, int record, int port)
    : m_host(host)
    , m_record(record)
    , m_port(port)
{ }

bool HotTypeModel::accept(Choice choice, const QString& number)
{
    QString value;
    switch (choice) {
    case Choice::Inside: {
        // Static because counts is a reference that may be bound to it; it stands in when the
        // context has no port counts.
        static const PortCounts noCounts;
        const PortCounts& counts = m_host.context().counts ? *m_host.context().counts : noCounts;
        const int target = PortByCode(m_host.switchDb(), m_host.ui(), counts, number.trimmed(), 255);
        // The port has to fit the single byte after "A0": port 12 is sent as "A00C". A result
        // outside 0-255 sends nothing and keeps the dialog open.
        if (target < 0 || target > 255)
            return false;
        value = QStringLiteral("A0") + ByteToHex(target);
        break;
    }
    case Choice::Outside:
        value = QStringLiteral("B000");
        break;
    case Choice::Clear:
        value = QStringLiteral("FFFF");
        break;
    }
    m_host.sendEdit(m_record, kHotLineCol, ext::ExtCommand(22, m_port, value));
    requestClose();
    return true;
}

// --- frmDepositRemain

DepositRemainModel::DepositRemainModel(
    ParamTableHost& host, int record, int port, std::shared_ptr<ext::AwaitedEchoes> awaited)
    : m_host(host)
    , m_record(record)
    , m_port(port)
    , m_awaited(std::move(awaited))
{ }

bool DepositRemainModel::accept(bool add, const QString& typed)
{
    const QString text = typed.trimmed();
    if (!checkNumber(m_host.ui(), text, 0, 999))
        return false;
    const auto amount = moneyFromDouble(*numberFromText(text));
    if (!amount)
        return false;
    const QString line = (add ? QStringLiteral("CC2246") : QStringLiteral("CC2245")) + WordToHex(m_port)
        + SignedMoneyToHex(*amount);
    // Registered before the line is sent, so the echo cannot arrive while nobody expects it.
    // Setting the balance needs no such entry, because applying the same value again changes
    // nothing.
    if (add && m_awaited)
        m_awaited->expect(line);
    m_host.sendEdit(m_record, ext::kDepositRemainCol, line);
    FlexGrid& grid = m_host.grid();
    // The command is tied to m_record, not to the cursor, so moving the cursor does not affect
    // what was sent.
    if (grid.currentRow() < grid.rows() - 1)
        grid.setCurrent(grid.currentRow() + 1, grid.currentCol());
    requestClose();
    return true;
}

} // namespace quorvel

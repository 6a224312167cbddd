/*
 * Turns the roaming choice of one account into a four-digit value and queues it as a single line.
 * The constructor works the entry out from the grid cell's text and the stored CsRoam. confirm()
 * goes the other way: it checks the entry, builds the value, tests the link and only then sends
 * and closes. Each refusal returns before the sending, so the dialog stays open.
 */
#include "params/RoamRangeModel.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "monitor/ExtCodes.h"
#include "params/DialogCommands.h"
#include "params/ParamTable.h"
#include "params/PortByCode.h"

namespace quorvel {

namespace {

// The roaming column of the account grid.
constexpr int kRoamCol = 4;
// The last roaming group: group 255 would read as FFFF, roaming everywhere.
constexpr int kLastGroup = 254;

// Accepts ASCII digits only; a sign, an inner blank or an empty text fails, so toInt() gets
// nothing it cannot read.
bool allDigits(const QString& text)
{
    for (const QChar ch : text)
        if (!(ch >= u'0' && ch <= u'9'))
            return false;
    return !text.isEmpty();
}

} // namespace

RoamRangeModel::RoamRangeModel(ParamTableHost& host, int account, const QString& sIn)
    : m_host(host)
    , m_account(account)
{
    const QString roam = db::readValue(host.switchDb(), QStringLiteral("Account"), QStringLiteral("CsIndex"),
        account, QStringLiteral("CsRoam"))
                             .value_or(QVariant())
                             .toString();
    bool ok = false;
    // The last byte is the group or the port: "FF0A" gives group 10, "000A" port 10. A missing or
    // unreadable value leaves the entry empty.
    const int last = roam.right(2).toInt(&ok, 16);
    if (sIn == QStringLiteral("全局漫游")) {
        m_option = Option::Global;
    } else if (sIn == QStringLiteral("组内漫游")) {
        m_option = Option::Group;
        m_input = ok ? QString::number(last) : QString();
    } else {
        m_option = Option::Extension;
        const ExtCodes* codes = host.context().extCodes;
        m_input = ok && codes ? codes->codeOf(last) : QString();
    }
}

QString RoamRangeModel::roamLine(int account, const QString& value)
{
    return QStringLiteral("CC320400") + ByteToHex(account) + value;
}

bool RoamRangeModel::confirm()
{
    UiServices& ui = m_host.ui();
    const QString text = m_input.trimmed();
    QString value;
    switch (m_option) {
    case Option::Global:
        value = QStringLiteral("FFFF");
        break;
    case Option::Group:
        // The group goes out as one byte, and FF + FF is the exchange's
        // "every extension": a whole number of 0-254 only.
        if (!allDigits(text) || text.size() > 3 || text.toInt() > kLastGroup) {
            ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
                QStringLiteral("参数只能在0到%1之间").arg(kLastGroup));
            return false;
        }
        // Group 10 becomes "FF0A".
        value = QStringLiteral("FF") + ByteToHex(text.toInt());
        break;
    case Option::Extension: {
        // An empty number names no extension: refused, not sent as port 255.
        if (text.isEmpty()) {
            ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
                QStringLiteral("请输入固定分机的号码"));
            return false;
        }
        static const PortCounts noCounts;
        const PortCounts* counts = m_host.context().counts;
        const int port = PortByCode(m_host.switchDb(), ui, counts ? *counts : noCounts, text, 255);
        // The port has to fit the single byte after "00".
        if (port < 0 || port > 255)
            return false;
        value = QStringLiteral("00") + ByteToHex(port);
        break;
    }
    }
    // Tested last, so a wrong entry is reported even while the link is down.
    if (!dialogLinkUpOrTell(m_host))
        return false;
    m_host.sendEdit(m_account, kRoamCol, roamLine(m_account, value));
    requestClose();
    return true;
}

} // namespace quorvel

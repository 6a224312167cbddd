/*
 * Gives the ports of an address range new numbers in ascending order and stores them in InsideExt.
 * accept() checks the dialog's texts, reads the ports that exist, pairs them with numbers that
 * pass allowed(), and looks for clashes before it opens a transaction. The unsent marks, the
 * port-to-code callback and the grid follow after the commit, so a refusal leaves them as they
 * were. Refusals go through refuse(), which shows the message and keeps the dialog open.
 */
#include "params/ExtNumberGenerator.h"

#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "params/ExtItems.h"
#include "params/ExtReports.h"
#include "params/ExtTable.h"
#include "params/ParamTableContext.h"

#include <QSqlQuery>
#include <utility>
#include <vector>

namespace quorvel {

// The last address is the port count less one, so 128 ports give "127". A count of zero or less is
// raised to one and gives "0", never a negative address.
NumberGeneratorModel::NumberGeneratorModel(
    ParamTableHost& host, int extPortCount, std::function<void(int port)> markUnsent)
    : endAddr(QString::number(std::max(extPortCount, 1) - 1))
    , m_host(host)
    , m_markUnsent(std::move(markUnsent))
{ }

QString NumberGeneratorModel::note()
{
    return QStringLiteral("提示：批量建立分机号码，只是在电脑上产生想要的号码，但没有对交换机真正起作用，要想"
                          "使被建立的分机号码对交换机起作用，"
                          "还必须在联机正常的情况下，打开批量处理窗口，选择用电脑数据代替交换机参数，选择分机"
                          "弹编再确定传送分机弹性编码参数到交换机．");
}

bool NumberGeneratorModel::allowed(const QString& number) const
{
    // Position k counts from the left of the number, starting at 0. With "4" avoided and position
    // 3 ticked, 8004 is refused while 8040 passes. A position past the end yields an empty digit,
    // which matches nothing because empty avoided entries are skipped.
    for (int k = 0; k < 7; ++k) {
        if (!positions[size_t(k)])
            continue;
        const QString digit = k < number.size() ? number.mid(k, 1) : QString();
        for (const QString& a : avoided)
            if (!a.isEmpty() && a == digit)
                return false;
    }
    return true;
}

bool NumberGeneratorModel::refuse(const QString& text)
{
    m_host.ui().messageBox(MsgIcon::Warning, QString::fromUtf8(kProgramTitle), text);
    return false;
}

bool NumberGeneratorModel::accept()
{
    // The trimmed texts are written back to the members, so they stay trimmed even when a check
    // below refuses.
    beginAddr = beginAddr.trimmed();
    endAddr = endAddr.trimmed();
    beginNumber = beginNumber.trimmed();
    endNumber = endNumber.trimmed();
    for (QString& a : avoided)
        a = a.trimmed();

    bool okBegin = false;
    bool okEnd = false;
    const int first = beginAddr.toInt(&okBegin);
    const int last = endAddr.toInt(&okEnd);
    if (!okBegin || !okEnd || first < 0 || last < 0 || first > 255 || last > 255)
        return refuse(QStringLiteral("物理地址只能在0到255之间，请修改！"));
    if (last < first)
        return refuse(QStringLiteral("结束地址不能小于开始地址，请修改！"));
    auto numberOk
        = [](const QString& n) { return !n.isEmpty() && n.size() <= 7 && ext::isDigitsOnly(n, false); };
    if (!numberOk(beginNumber) || !numberOk(endNumber))
        return refuse(QStringLiteral("开始号码和结束号码只能是1到7位数字，请修改！"));
    // Equal lengths let the padding below use the length of beginNumber for the whole run: from
    // "0098" to "0102" the value 98 becomes "0098" and 102 becomes "0102".
    if (beginNumber.size() != endNumber.size())
        return refuse(QStringLiteral("开始号码和结束号码的位数必须相同，请修改！"));
    const qint64 from = beginNumber.toLongLong();
    const qint64 to = endNumber.toLongLong();
    if (from > to)
        return refuse(QStringLiteral("开始号码不能大于结束号码，请修改！"));
    for (const QString& a : avoided)
        if (a.size() > 1 || !ext::isDigitsOnly(a, false))
            return refuse(QStringLiteral("被消数只能是一位数字，请修改！"));

    QSqlDatabase db = m_host.switchDb();
    std::vector<int> ports;
    {
        QSqlQuery q(db);
        if (!db::execBound(q,
                QStringLiteral(
                    "SELECT CsIndex FROM InsideExt WHERE CsIndex >= ? AND CsIndex <= ? ORDER BY CsIndex"),
                { first, last }))
            return refuse(QStringLiteral("读取分机参数失败，请重试！"));
        while (q.next())
            ports.push_back(q.value(0).toInt());
    }
    // The query sorts by CsIndex, so the front port is the lowest one found. The begin address
    // must exist; gaps later in the range, and a missing end address, are accepted.
    if (ports.empty() || ports.front() != first)
        return refuse(QStringLiteral("开始地址没有对应的分机，请修改！"));

    // Every port of the range takes the next allowed number, as long as
    // numbers last. The numbers have the same length, so text is enough.
    std::vector<std::pair<int, QString>> codes;
    qint64 n = from;
    for (int port : ports) {
        // The test runs on the padded text, since positions are counted there. From 8003 with "4"
        // avoided at position 3, the first port takes 8003 and the next 8005.
        while (
            n <= to && !allowed(QString::number(n).rightJustified(int(beginNumber.size()), QLatin1Char('0'))))
            ++n;
        // Once the numbers are used up, the remaining ports get no entry in codes, so the loops
        // below leave them alone.
        if (n > to)
            break;
        codes.emplace_back(
            port, QString::number(n).rightJustified(int(beginNumber.size()), QLatin1Char('0')));
        ++n;
    }

    // A number that a port outside the range keeps would be dialled twice.
    for (const auto& [port, code] : codes) {
        QSqlQuery q(db);
        if (db::execBound(q,
                QStringLiteral(
                    "SELECT CsIndex FROM InsideExt WHERE TRIM(CsCode) = ? AND (CsIndex < ? OR CsIndex > ?) "
                    "LIMIT 1"),
                { code, first, last })
            && q.next())
            return refuse(QStringLiteral("号码") + code + QStringLiteral("已被物理号") + q.value(0).toString()
                + QStringLiteral("使用，请修改号码区间！"));
    }

    db::Transaction tx(db);
    if (!tx.active())
        return refuse(QStringLiteral("保存分机号码失败，请重试！"));
    for (const auto& [port, code] : codes)
        if (db::updateRow(
                db, QStringLiteral("InsideExt"), QStringLiteral("CsIndex"), port, { { "CsCode", code } })
            == db::RowResult::Failed)
            return refuse(QStringLiteral("保存分机号码失败，请重试！"));
    if (!tx.commit())
        return refuse(QStringLiteral("保存分机号码失败，请重试！"));

    FlexGrid& grid = m_host.grid();
    const auto& setExtCode = m_host.context().setExtCode;
    for (const auto& [port, code] : codes) {
        if (m_markUnsent)
            m_markUnsent(port);
        // ExtCodeByPort follows InsideExt, as it does after every start.
        if (setExtCode)
            setExtCode(port, code);
        // Ports are matched by the text of column 0, from row 1 on. A port without a row is still
        // saved, and just has no cell to recolour.
        for (int row = 1; row < grid.rows(); ++row) {
            if (grid.text(row, 0) == QString::number(port)) {
                grid.setText(row, ext::kCodeCol, code);
                grid.setForeColor(row, ext::kCodeCol, ExtTable::kUnsentFore);
                break;
            }
        }
    }
    qCInfo(lcParams) << "number generator gave" << codes.size()
                     << "ports new numbers; not yet on the exchange";
    requestClose();
    return true;
}

} // namespace quorvel

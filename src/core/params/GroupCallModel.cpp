#include "params/GroupCallModel.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "monitor/ExtCodes.h"
#include "params/DialogCommands.h"
#include "params/ParamTable.h"
#include "params/TrkItems.h"

#include <QSqlQuery>

namespace quorvel {

GroupCallModel::GroupCallModel(ParamTableHost& host, int trunk, const QString& data)
    : m_host(host)
    , m_trunk(trunk)
{
    setData(data);
}

void GroupCallModel::setData(const QString& data)
{
    m_data = data;
    GroupCallDataToNumber();
}

void GroupCallModel::GroupCallDataToNumber()
{
    m_entries.clear();
    const ExtCodes* codes = m_host.context().extCodes;
    for (int g = 0; g < trk::kGroupCallSlots; ++g) {
        const QString group = m_data.mid(g * 4, 4);
        if (group.size() != 4 || group.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) == 0)
            continue;
        bool ok = false;
        const int port = group.toInt(&ok, 16);
        if (!ok)
            continue;
        m_entries.push_back({ codes ? codes->codeOf(port) : QString(), port });
    }
    Q_EMIT listChanged();
}

GroupCallModel::Added GroupCallModel::enterNumber(const QString& text)
{
    const QString code = text.trimmed();
    UiServices& ui = m_host.ui();
    const QString title = QString::fromUtf8(kProgramTitle);
    for (const Entry& e : m_entries) {
        if (e.code == code) {
            ui.messageBox(MsgIcon::Information, title, QStringLiteral("号码已存在！"));
            return Added::Refused;
        }
    }
    if (int(m_entries.size()) >= kMaxEntries) {
        ui.messageBox(MsgIcon::Information, title, QStringLiteral("不能添加超过8个群呼分机"));
        return Added::Refused;
    }
    if (!linkUpOrTell())
        return Added::Refused;
    QSqlQuery q(m_host.switchDb());
    const bool found = !code.isEmpty()
        && db::execBound(q,
            QStringLiteral("SELECT CsIndex FROM InsideExt WHERE CsCode = ? ORDER BY rowid LIMIT 1"), { code })
        && q.next();
    if (!found) {
        ui.messageBox(MsgIcon::Information, title, QStringLiteral("分机号码不存在！"));
        SendGroupCall();
        return Added::Unknown;
    }
    const int port = q.value(0).toInt();
    const PortCounts* counts = m_host.context().counts;
    if (!counts || port >= counts->ExtPortCount) {
        ui.messageBox(MsgIcon::Information, title,
            QStringLiteral("弹性号码超出系统可用端口，请核对！端口是：") + QString::number(port));
        return Added::Refused;
    }
    m_entries.push_back({ code, port });
    Q_EMIT listChanged();
    SendGroupCall();
    return Added::Added;
}

void GroupCallModel::removeAt(int index)
{
    if (index < 0 || index >= int(m_entries.size()) || !linkUpOrTell())
        return;
    m_entries.erase(m_entries.begin() + index);
    Q_EMIT listChanged();
    SendGroupCall();
}

void GroupCallModel::clearAll()
{
    if (linkUpOrTell())
        m_host.send(groupCallLine(m_trunk, {}));
}

void GroupCallModel::close()
{
    m_open = false;
    requestClose();
}

QString GroupCallModel::groupCallLine(int trunk, const std::vector<int>& ports)
{
    QString groups;
    for (int port : ports)
        groups += WordToHex(port);
    return QStringLiteral("CC4213") + WordToHex(trunk) + PadWithF(groups, trk::kGroupCallWidth);
}

bool GroupCallModel::SendGroupCall()
{
    std::vector<int> ports;
    for (const Entry& e : m_entries)
        ports.push_back(e.port);
    m_host.send(groupCallLine(m_trunk, ports));
    return true;
}

bool GroupCallModel::linkUpOrTell()
{
    return dialogLinkUpOrTell(m_host);
}

} // namespace quorvel

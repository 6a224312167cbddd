#include "operators/CurrentOperator.h"

#include "operators/UserRightRows.h"

#include "app/Log.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel {

namespace {

using userright::kDefaultLoginRow;
using userright::kFirstRightRow;
using userright::kNameRow;
constexpr int kColumns = userright::kSlots;

} // namespace

const QStringList& rightNames()
{
    static const QStringList names
        = { QStringLiteral("话单管理"), QStringLiteral("快速等级"), QStringLiteral("快速叫醒"),
              QStringLiteral("叫醒记录"), QStringLiteral("综合参数"), QStringLiteral("分机参数"),
              QStringLiteral("帐号参数"), QStringLiteral("中继参数"), QStringLiteral("字头参数"),
              QStringLiteral("夜服时段"), QStringLiteral("折价时段"), QStringLiteral("主机费率"),
              QStringLiteral("话单字头"), QStringLiteral("通讯设置"), QStringLiteral("语音下传"),
              QStringLiteral("在线升级"), QStringLiteral("备份恢复"), QStringLiteral("权限设置") };
    return names;
}

QString operatorPaneText(const CurrentOperator& op)
{
    return QStringLiteral("登录帐号：") + (op.loggedIn() ? op.name : QStringLiteral("未登录"));
}

bool LoadOperatorRights(QSqlDatabase switchDb, int column, CurrentOperator& op)
{
    if (column < 0 || column >= kColumns)
        return false;
    QSqlQuery q(switchDb);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT RightName, %1 FROM UserRight WHERE CsIndex >= ? ORDER BY CsIndex")
                       .arg(userright::column(column)))) {
        qCWarning(lcApp) << "operator rights: cannot read UserRight:" << q.lastError().text();
        return false;
    }
    q.addBindValue(kFirstRightRow);
    if (!q.exec()) {
        qCWarning(lcApp) << "operator rights: cannot read UserRight:" << q.lastError().text();
        return false;
    }
    while (q.next()) {
        const QString right = q.value(0).toString();
        if (rightNames().contains(right))
            op.rights[right] = q.value(1).toString() == QLatin1String("1");
    }
    return true;
}

bool LoadDefaultOperator(QSqlDatabase switchDb, CurrentOperator& op)
{
    op = CurrentOperator {};
    const auto rows = userright::readTwoRows(switchDb, kNameRow, kDefaultLoginRow, "default login");
    if (!rows)
        return false;
    const QStringList& names = rows->a;
    const QStringList& defaults = rows->b;
    for (int c = 0; c < defaults.size(); ++c) {
        if (defaults[c] != QLatin1String("1"))
            continue;
        op.name = names.value(c).trimmed();
        LoadOperatorRights(switchDb, c, op);
        qCInfo(lcApp).noquote() << "default login:" << op.name;
        return true;
    }
    qCInfo(lcApp) << "no default login chosen";
    return false;
}

} // namespace quorvel

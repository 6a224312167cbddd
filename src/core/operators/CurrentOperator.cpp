#include "operators/CurrentOperator.h"

#include "app/Log.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel {

namespace {

constexpr int kColumns = 10;
constexpr int kNameRow = 1;
constexpr int kDefaultLoginRow = 4;
constexpr int kFirstRightRow = 5;

// The operator columns are fixed names; a column number picks one of them and
// never reaches the statement text any other way.
QString columnName(int column)
{
    return QStringLiteral("U%1").arg(column);
}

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
                       .arg(columnName(column)))) {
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
    QSqlQuery q(switchDb);
    q.setForwardOnly(true);
    QStringList cols;
    for (int c = 0; c < kColumns; ++c)
        cols << columnName(c);
    const QString sql
        = QStringLiteral("SELECT CsIndex, %1 FROM UserRight WHERE CsIndex IN (?, ?)").arg(cols.join(u','));
    if (!q.prepare(sql)) {
        qCWarning(lcApp) << "default login: cannot read UserRight:" << q.lastError().text();
        return false;
    }
    q.addBindValue(kNameRow);
    q.addBindValue(kDefaultLoginRow);
    if (!q.exec()) {
        qCWarning(lcApp) << "default login: cannot read UserRight:" << q.lastError().text();
        return false;
    }
    QStringList names, defaults;
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < kColumns; ++c)
            values << q.value(c + 1).toString();
        if (q.value(0).toInt() == kNameRow)
            names = values;
        else
            defaults = values;
    }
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

/*
 * Holds two fixed name lists in which a name's position is its code, so reordering or inserting
 * entries changes what existing codes mean.
 */
#include "app/NameTables.h"

namespace quorvel {

QStringList BuildTicketTypeNames()
{
    return { QStringLiteral("国际长途"), QStringLiteral("国内长途"), QStringLiteral("异地手机"),
        QStringLiteral("本地手机"), QStringLiteral("本地网电话"), QStringLiteral("市话"),
        QStringLiteral("特服电话"), QStringLiteral("呼入电话"), QStringLiteral("港澳台"),
        QStringLiteral("本局电话") };
}

QStringList BuildHeadTypeNames()
{
    // The second set follows its first in the same order, seven codes higher: 市话1 is 3, 市话2 is 10.
    return { QStringLiteral("国际长途1"), QStringLiteral("国内长途1"), QStringLiteral("本地网1"),
        QStringLiteral("市话1"), QStringLiteral("移动1"), QStringLiteral("呼入"), QStringLiteral("内线"),
        QStringLiteral("国际长途2"), QStringLiteral("国内长途2"), QStringLiteral("本地网2"),
        QStringLiteral("市话2"), QStringLiteral("移动2") };
}

int GetTicketHeadTypeToNum(const QStringList& ticketTypeNames, const QString& name)
{
    // The match is exact and case-sensitive; an unknown name gives -1, so check before using it as
    // an index.
    return int(ticketTypeNames.indexOf(name));
}

int GetHeadTypeToNum(const QStringList& headTypeNames, const QString& name)
{
    return int(headTypeNames.indexOf(name));
}

} // namespace quorvel

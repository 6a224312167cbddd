#include "params/PortByCode.h"

#include "app/Log.h"
#include "app/ProgramTitle.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"

#include <QSqlQuery>

namespace quorvel {

int PortByCode(
    QSqlDatabase switchDb, UiServices& ui, const PortCounts& counts, const QString& code, int unset)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return unset;

    const QString title = QString::fromUtf8(kProgramTitle);
    QSqlQuery q(switchDb);
    q.setForwardOnly(true);
    // The first row in table order, as the number is not unique by force.
    const bool found
        = db::execBound(q,
              QStringLiteral("SELECT CsIndex FROM InsideExt WHERE CsCode = ? ORDER BY rowid LIMIT 1"),
              { trimmed })
        && q.next();
    if (!found) {
        ui.messageBox(
            MsgIcon::Information, title, QStringLiteral("弹性号码不存在，请核对！"), MsgButtons::Ok);
        return -1;
    }
    const int port = q.value(0).toInt();
    if (port >= 0 && port < counts.ExtPortCount)
        return port;
    ui.messageBox(MsgIcon::Information, title,
        QStringLiteral("弹性号码超出系统可用端口，请核对！端口是：") + QString::number(port), MsgButtons::Ok);
    return -1;
}

} // namespace quorvel

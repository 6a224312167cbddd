#include "params/DialogCommands.h"

#include "app/InputChecks.h"
#include "app/UiServices.h"
#include "params/ParamTable.h"

namespace quorvel {

bool dialogLinkUpOrTell(ParamTableHost& host)
{
    if (host.linkUp())
        return true;
    host.ui().messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
        QStringLiteral("交换机通讯中断，命令没有发送。请在通讯恢复后再设置。"));
    return false;
}

} // namespace quorvel

#include "params/PortTableFetch.h"

#include "app/InputChecks.h"
#include "app/UiServices.h"
#include "link/LinkJob.h"
#include "link/RangeRead.h"
#include "params/ParamTable.h"

#include <memory>

namespace quorvel {

void fetchPortTable(ParamTableHost& host, const PortTableFetch& fetch)
{
    const QString title = QString::fromUtf8(kProgramTitle);
    if (!host.linkUp()) {
        host.ui().messageBox(MsgIcon::Information, title,
            QStringLiteral("交换机通讯中断，参数没有提取。请在通讯恢复后再提取。"));
        return;
    }
    if (fetch.count <= 0)
        return;
    auto whole = std::make_shared<bool>(true);
    LinkJob job(fetch.caption);
    job.stopWhenLinkDown();
    for (int item : fetch.items) {
        RangeRead read;
        read.code = fetch.code;
        read.item = item;
        read.first = 0;
        read.last = fetch.count - 1;
        read.width = fetch.width(item);
        job.append(read.steps({}, [whole](bool w) { *whole = *whole && w; }));
    }
    UiServices* ui = &host.ui();
    job.run([ui, whole, title] {
        if (!*whole)
            ui->messageBox(
                MsgIcon::Information, title, QStringLiteral("部分参数没有从交换机读到，请重新提取。"));
    });
    host.startJob(std::move(job));
}

} // namespace quorvel

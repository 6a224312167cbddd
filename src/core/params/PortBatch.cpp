#include "params/PortBatch.h"

#include "params/ParamTable.h"

namespace quorvel {

// The batch engines are not built yet: a choice is refused with the reason.
namespace {
std::optional<QString> notYet(const PortBatchChoice&)
{
    return QStringLiteral("批量处理尚未实现");
}
} // namespace

std::optional<QString> RunExtBatch(ParamTableHost&, const PortBatchChoice& choice)
{
    return notYet(choice);
}

std::optional<QString> RunTrkBatch(ParamTableHost&, const PortBatchChoice& choice)
{
    return notYet(choice);
}

std::optional<QString> RunAccBatch(ParamTableHost&, const PortBatchChoice& choice)
{
    return notYet(choice);
}

} // namespace quorvel

/*
 * Converts between a right and its name by position in rightNames(), so the enum and that list
 * must keep the same order.
 */
#include "operators/Right.h"

#include "operators/CurrentOperator.h"

namespace quorvel {

QString rightName(Right right)
{
    return rightNames().value(int(right));
}

std::optional<Right> rightByName(const QString& name)
{
    const int i = rightNames().indexOf(name);
    if (i < 0)
        return std::nullopt;
    return Right(i);
}

} // namespace quorvel

/*
 * Keeps the parameter tables in an ordered map under the number each one reports for itself, hands
 * them out as borrowed pointers the registry goes on owning, and builds the program's standard
 * set.
 */
#include "params/ParamTableRegistry.h"

#include "app/Log.h"
#include "params/AccTable.h"
#include "params/DiscountTable.h"
#include "params/ExtTable.h"
#include "params/NightServiceTable.h"
#include "params/SysParaTable.h"
#include "params/TrkTable.h"

namespace quorvel {

bool ParamTableRegistry::add(std::unique_ptr<ParamTable> table)
{
    if (!table)
        return false;
    // The number is read while table still owns the object, because the move below empties the
    // pointer. A refused table is destroyed with the parameter.
    const int n = table->number();
    if (m_tables.count(n) > 0) {
        qCWarning(lcParams) << "a second parameter table numbered" << n << "is refused:" << table->caption();
        return false;
    }
    m_tables.emplace(n, std::move(table));
    return true;
}

ParamTable* ParamTableRegistry::table(int number) const
{
    const auto it = m_tables.find(number);
    return it == m_tables.end() ? nullptr : it->second.get();
}

std::vector<int> ParamTableRegistry::numbers() const
{
    std::vector<int> out;
    // The map iterates by ascending key, so the numbers come out sorted whatever the order of the
    // add() calls.
    for (const auto& [n, t] : m_tables)
        out.push_back(n);
    return out;
}

ParamTableRegistry ParamTableRegistry::standard(const ParamTableContext& context)
{
    ParamTableRegistry r;
    r.add(std::make_unique<SysParaTable>(context));
    r.add(std::make_unique<ExtTable>(context));
    r.add(std::make_unique<NightServiceTable>());
    r.add(std::make_unique<DiscountTable>());
    r.add(std::make_unique<AccTable>(context));
    r.add(std::make_unique<TrkTable>(context));
    return r;
}

} // namespace quorvel

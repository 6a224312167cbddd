#pragma once

#include "params/ParamTable.h"

#include <map>
#include <memory>
#include <vector>

namespace quorvel {

// The parameter tables of the program, by their number. The editor, its
// view and the dispatcher reach a table only through here.
class ParamTableRegistry {
public:
    ParamTableRegistry() = default;
    ParamTableRegistry(ParamTableRegistry&&) = default;
    ParamTableRegistry& operator=(ParamTableRegistry&&) = default;

    // Adds a table; a second table with the same number is refused (logged).
    bool add(std::unique_ptr<ParamTable> table);
    ParamTable* table(int number) const;
    std::vector<int> numbers() const;

    // Every table the program shows, each made with what it depends on. A
    // new table is one line here.
    static ParamTableRegistry standard(const ParamTableContext& context = {});

private:
    std::map<int, std::unique_ptr<ParamTable>> m_tables;
};

} // namespace quorvel

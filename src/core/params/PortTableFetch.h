#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace quorvel {

class ParamTableHost;

// "提取全部…参数" of a port table: every item the table keeps read for the
// ports in service, item by item, with range reads ("CC30", "CC40") cut to
// fit the line; the report handlers store the answers as they come. A read
// not answered in full is told once at the end. Refused while the link is
// down.
struct PortTableFetch {
    QString caption;        // the job's caption, the button's text
    QString code;           // "CC30", "CC40"
    std::vector<int> items; // in the order read
    std::function<int(int item)> width;
    int count = 0; // ports 0 .. count - 1
};

void fetchPortTable(ParamTableHost& host, const PortTableFetch& fetch);

} // namespace quorvel

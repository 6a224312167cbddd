#pragma once

#include "monitor/ExtCodes.h"

#include <QSqlDatabase>
#include <array>

namespace quorvel {

// ExtCodeByPort: the number of every extension port, kept equal to the
// InsideExt table. Filled once at start by LoadExtCodeTable; the extension
// parameter handler calls setCode whenever it stores a new CsCode.
class ExtCodeTable final : public ExtCodes {
public:
    QString codeOf(int port) const override;
    // Stores the trimmed number of a port; false (nothing stored) outside 0-255.
    bool setCode(int port, const QString& code);
    void clear();

private:
    std::array<QString, kPorts> m_codes;
};

// Reads CsIndex and CsCode of every InsideExt row, in table order, into the
// table. A row whose CsIndex is not a port 0-255 is skipped with a warning; a
// database failure ends the load with a warning and keeps what was read.
// Returns the number of entries stored.
int LoadExtCodeTable(const QSqlDatabase& db, ExtCodeTable& table);

} // namespace quorvel

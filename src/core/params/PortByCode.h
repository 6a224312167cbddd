#pragma once

#include "app/PortCounts.h"

#include <QSqlDatabase>
#include <QString>

namespace quorvel {

class UiServices;

// The physical port (InsideExt.CsIndex) of the extension whose number
// (CsCode) equals code, compared as text after trimming. A blank code gives
// unset (255 for byte fields, 65535 for word fields) without a message. An
// unknown number, or one whose port is not below ExtPortCount, is told to the
// operator and gives -1; callers only test for -1.
int PortByCode(
    QSqlDatabase switchDb, UiServices& ui, const PortCounts& counts, const QString& code, int unset);

} // namespace quorvel

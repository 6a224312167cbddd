#pragma once

#include "app/ProgramTitle.h"

#include <QString>
#include <QtGlobal>

namespace quorvel {

class UiServices;

// The two checks every action runs on an operator's input before anything is
// sent. A failed check shows an information box with the standard message
// and returns false; a passed one returns true silently.

// min <= number of characters of text <= max;
// else "该字符个数只能在<min>到<max>之间".
bool CheckTextLength(UiServices& ui, const QString& text, qint64 min, qint64 max);

// The lenient number of text, rounded to a whole number (halves to the even
// neighbour), lies in min..max; else "参数只能在<min>到<max>之间".
bool CheckRange(UiServices& ui, const QString& text, qint64 min, qint64 max);

} // namespace quorvel

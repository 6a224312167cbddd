#pragma once

#include "app/Conversions.h"

#include <QDateTime>
#include <QString>

class QCoreApplication;

namespace quorvel::ui {

// How the program shows every date with its time (core's dateTimeText).
inline QString displayDateTime(const QDateTime& t)
{
    return dateTimeText(t);
}

// The program speaks Chinese: zh_CN as the default locale, and Qt's own
// Chinese translations (standard buttons "确定" / "取消", the file and input
// dialogs) loaded from Qt's translations folder. Returns false, and says so
// in the log, when the translations are not installed; the program runs on
// with Qt's English texts on its standard buttons.
bool installChineseLocale(QCoreApplication& app);

} // namespace quorvel::ui

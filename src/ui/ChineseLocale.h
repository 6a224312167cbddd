#pragma once

#include <QDateTime>
#include <QString>

class QCoreApplication;

namespace quorvel::ui {

// How the program shows every date with its time.
inline constexpr const char* kDisplayDateTimeFormat = "yyyy-MM-dd hh:mm:ss";
inline QString displayDateTime(const QDateTime& t)
{
    return t.toString(QString::fromLatin1(kDisplayDateTimeFormat));
}

// The program speaks Chinese: zh_CN as the default locale, and Qt's own
// Chinese translations (standard buttons "确定" / "取消", the file and input
// dialogs) loaded from Qt's translations folder. Returns false, and says so
// in the log, when the translations are not installed; the program runs on
// with Qt's English texts on its standard buttons.
bool installChineseLocale(QCoreApplication& app);

} // namespace quorvel::ui

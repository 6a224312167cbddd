/*
 * Tests an operator's input against inclusive bounds; both checks refuse through one shared
 * message box, then return false.
 */
#include "app/InputChecks.h"

#include "app/Conversions.h"
#include "app/UiServices.h"

namespace quorvel {

namespace {

void refuse(UiServices& ui, const QString& text)
{
    ui.messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle), text, MsgButtons::Ok);
}

} // namespace

bool CheckTextLength(UiServices& ui, const QString& text, qint64 min, qint64 max)
{
    // Counts UTF-16 units, spaces included, so a character outside the basic plane counts as two.
    const qint64 length = text.size();
    if (length >= min && length <= max)
        return true;
    refuse(ui,
        QStringLiteral("该字符个数只能在") + QString::number(min) + QStringLiteral("到")
            + QString::number(max) + QStringLiteral("之间"));
    return false;
}

bool CheckRange(UiServices& ui, const QString& text, qint64 min, qint64 max)
{
    // Rounded before comparing: with a maximum of 10, "10.5" becomes 10 and passes, "11.5" becomes
    // 12 and fails.
    const qint64 n = RoundHalfEven(lenientNumber(text));
    if (n >= min && n <= max)
        return true;
    refuse(ui,
        QStringLiteral("参数只能在") + QString::number(min) + QStringLiteral("到") + QString::number(max)
            + QStringLiteral("之间"));
    return false;
}

} // namespace quorvel

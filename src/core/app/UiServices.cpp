/*
 * Answers message boxes for tools that run unattended: the text is logged and the affirmative
 * button is returned at once, without waiting.
 */
#include "app/UiServices.h"

#include "app/Log.h"

namespace quorvel {

MsgAnswer SilentUiServices::messageBox(MsgIcon, const QString& title, const QString& text, MsgButtons buttons)
{
    qCInfo(lcApp).noquote() << "message:" << title << text;
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return MsgAnswer::Yes;
    }
    // Reached only when buttons holds a value outside the four enumerators.
    return MsgAnswer::Ok;
}

void SilentUiServices::showNotice(MsgIcon, const QString& title, const QString& text)
{
    qCInfo(lcApp).noquote() << "notice:" << title << text;
}

} // namespace quorvel

#include "ui/services/ServiceCommands.h"

#include "Session.h"
#include "commands/CommandMap.h"
#include "link/SwitchLink.h"
#include "services/SwitchServices.h"
#include "services/UpgradeModel.h"
#include "services/VoiceDownloadModel.h"
#include "ui/WidgetUiServices.h"
#include "ui/services/UpgradeWindow.h"
#include "ui/services/VoiceDownloadWindow.h"
#include "ui/services/WakeRecordWindow.h"

#include <QPointer>

namespace quorvel::ui {

namespace {

// A modal window whose messages open above it, not behind it.
void runModal(Session& session, QDialog& dialog, QWidget* parent)
{
    auto* widgetUi = dynamic_cast<WidgetUiServices*>(&session.ui());
    if (widgetUi)
        widgetUi->setParentWidget(&dialog);
    dialog.exec();
    if (widgetUi)
        widgetUi->setParentWidget(parent);
}

} // namespace

void registerServiceCommands(CommandMap& commands, Session& session, QWidget* parent)
{
    SwitchServices* services = session.services();
    if (!services)
        return;
    auto records = std::make_shared<QPointer<WakeRecordWindow>>();
    commands.setHandler(CommandId::WakeUpRecords, [services, &session, parent, records] {
        if (!*records)
            *records = new WakeRecordWindow(services->wakeReports(), session.ui(), parent);
        else
            (*records)->reload();
        (*records)->show();
        (*records)->raise();
        (*records)->activateWindow();
    });
    commands.setHandler(CommandId::QuickGrade, [services] { services->wakeSettings().QuickGradeInput(); });
    commands.setHandler(CommandId::QuickWakeUp, [services] { services->wakeSettings().QuickWakeInput(); });
    commands.setHandler(CommandId::VoiceDownload, [services, &session, parent] {
        VoiceDownloadWindow window(
            std::make_unique<VoiceDownloadModel>(session.link(), services->transferReports(), session.ui(),
                services->transferTiming(), session.databases().switchDb()),
            parent);
        runModal(session, window, parent);
    });
    commands.setHandler(CommandId::OnlineUpgrade, [services, &session, parent] {
        UpgradeWindow window(std::make_unique<UpgradeModel>(session.link(), services->transferReports(),
                                 session.ui(), services->transferTiming()),
            parent);
        runModal(session, window, parent);
    });
}

} // namespace quorvel::ui

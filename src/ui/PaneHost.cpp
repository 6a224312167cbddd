#include "ui/PaneHost.h"

namespace quorvel::ui {

PaneHost::PaneHost(QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("panes"));
}

void PaneHost::registerPane(const QString& id, QWidget* pane, std::function<void()> onShow)
{
    if (!pane)
        return;
    auto it = m_panes.find(id);
    if (it != m_panes.end() && it->widget != pane) {
        removeWidget(it->widget);
        it->widget->deleteLater();
    }
    if (pane->objectName().isEmpty())
        pane->setObjectName(id);
    addWidget(pane);
    m_panes.insert(id, { pane, std::move(onShow) });
}

bool PaneHost::showPane(const QString& id)
{
    auto it = m_panes.constFind(id);
    if (it == m_panes.constEnd())
        return false;
    setCurrentWidget(it->widget);
    if (it->onShow)
        it->onShow();
    Q_EMIT paneShown(id);
    return true;
}

QString PaneHost::currentPaneId() const
{
    for (auto it = m_panes.constBegin(); it != m_panes.constEnd(); ++it) {
        if (it->widget == currentWidget())
            return it.key();
    }
    return {};
}

} // namespace quorvel::ui

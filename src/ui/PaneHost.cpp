/*
 * Keeps a table of panes by name, each laid in a scroll page of the stack, and ties a shown pane
 * to the command it was shown for. A request to show goes through made(), which runs a pending
 * maker, and then show(), which records the command and raises the page. Work from a pane's
 * controls goes through act(), which asks mayAct() first and leaves the pane's name in m_acting
 * while the work runs. After a change of operator, closeRefusedPanes() shuts the panes whose
 * command is refused.
 */
#include "ui/PaneHost.h"

#include "app/Log.h"
#include "commands/CommandMap.h"

#include <QScrollArea>

namespace quorvel::ui {

PaneHost::PaneHost(QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("panes"));
}

void PaneHost::registerPane(
    const QString& id, QWidget* pane, std::function<void()> onShow, std::function<void()> onClose)
{
    if (!pane)
        return;
    auto it = m_panes.find(id);
    // Deleting the page takes the old pane with it, as setWidget() made the pane its child.
    // deleteLater() puts this off to the event loop, so code of the old pane still running can
    // return.
    if (it != m_panes.end() && it->widget && it->widget != pane) {
        removeWidget(it->page);
        it->page->deleteLater();
    }
    if (pane->objectName().isEmpty())
        pane->setObjectName(id);
    // Each pane in a scroll area of its own: a pane taller or wider than a
    // small screen scrolls, and never makes the window grow past the screen
    // (a stacked widget asks for the largest of its pages).
    auto* page = new QScrollArea(this);
    page->setObjectName(id + QStringLiteral("Scroll"));
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setWidget(pane);
    addWidget(page);
    Entry e;
    e.widget = pane;
    e.page = page;
    e.onShow = std::move(onShow);
    e.onClose = std::move(onClose);
    m_panes.insert(id, std::move(e));
}

void PaneHost::registerPaneMaker(const QString& id, std::function<void()> make)
{
    if (!make || m_panes.contains(id))
        return;
    Entry e;
    e.make = std::move(make);
    m_panes.insert(id, std::move(e));
}

PaneHost::Entry* PaneHost::made(const QString& id)
{
    auto it = m_panes.find(id);
    if (it == m_panes.end())
        return nullptr;
    // The maker is moved out before it runs, because registerPane() overwrites this entry and
    // would destroy the function while it executes. A request for the same id from inside make
    // finds no maker and gets nullptr instead of recursing.
    if (!it->widget && it->make) {
        const std::function<void()> make = std::move(it->make);
        it->make = nullptr;
        make(); // registers the pane under id
        // The maker inserts into the hash, which may move its entries, so the iterator is looked
        // up again.
        it = m_panes.find(id);
        if (it == m_panes.end())
            return nullptr;
    }
    return it->widget ? &*it : nullptr;
}

QWidget* PaneHost::pane(const QString& id)
{
    Entry* e = made(id);
    return e ? e->widget : nullptr;
}

bool PaneHost::showPane(const QString& id)
{
    Entry* e = made(id);
    if (!e)
        return false;
    show(*e, id, commandInCharge());
    return true;
}

CommandId PaneHost::commandInCharge() const
{
    if (m_commands && m_commands->runningCommand() != CommandId::None)
        return m_commands->runningCommand();
    // A pane opened by another pane's control inherits that pane's command, so losing the right to
    // it closes both.
    if (!m_acting.isEmpty())
        return m_panes.value(m_acting).shownBy;
    return CommandId::None;
}

void PaneHost::show(Entry& e, const QString& id, CommandId command)
{
    // Set before onShow runs: if onShow goes through act(), mayAct() already sees the pane open
    // and under the new command.
    e.shownBy = command;
    e.closed = false;
    e.widget->setEnabled(true);
    setCurrentWidget(e.page);
    if (e.onShow)
        e.onShow();
    Q_EMIT paneShown(id);
}

QString PaneHost::currentPaneId() const
{
    for (auto it = m_panes.constBegin(); it != m_panes.constEnd(); ++it) {
        // A pane not made yet has a null page, which would otherwise match the null
        // currentWidget() of an empty stack.
        if (it->page && it->page == currentWidget())
            return it.key();
    }
    return {};
}

bool PaneHost::permitted(const Entry& e) const
{
    return !m_commands || m_commands->permits(e.shownBy);
}

bool PaneHost::mayAct(const QString& id) const
{
    auto it = m_panes.constFind(id);
    if (it == m_panes.constEnd())
        return false;
    if (it->closed || !permitted(*it)) {
        qCInfo(lcApp).noquote() << "pane" << id << "refused an action: the operator may not run command"
                                << it->shownBy;
        return false;
    }
    return true;
}

bool PaneHost::act(const QString& id, const std::function<void()>& work)
{
    if (!mayAct(id))
        return false;
    // Works may nest: when work of grpWatch runs act() for grpPara, m_acting goes from empty to
    // grpWatch, grpPara, grpWatch and back to empty.
    const QString outer = m_acting;
    m_acting = id;
    work();
    m_acting = outer;
    return true;
}

PaneGate PaneHost::gate(const QString& id)
{
    // The id is looked up at each call, so a gate may be made before its pane is registered. It
    // holds the host's pointer and must not be used after the host is gone.
    return [this, id](const std::function<void()>& work) { return act(id, work); };
}

QStringList PaneHost::closeRefusedPanes(const QString& fallback)
{
    QStringList closed;
    bool current = false;
    for (auto it = m_panes.begin(); it != m_panes.end(); ++it) {
        // A pane not made yet has nothing open to close.
        if (!it->widget || it->closed || permitted(*it))
            continue;
        it->closed = true;
        if (it->onClose)
            it->onClose();
        it->widget->setEnabled(false);
        if (it->page == currentWidget())
            current = true;
        closed << it.key();
        qCInfo(lcApp).noquote() << "pane" << it.key() << "closed: the operator may not run command"
                                << it->shownBy;
    }
    // Left until the loop is over, since made() may insert into the hash and invalidate the loop's
    // iterator.
    if (current) {
        if (Entry* f = made(fallback))
            show(*f, fallback, CommandId::None);
    }
    for (const QString& id : closed)
        Q_EMIT paneClosed(id);
    return closed;
}

} // namespace quorvel::ui

#include "ui/ribbon/Ribbon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace quorvel::ui {

namespace {

// A large ribbon button: Return and Enter click it as Space does.
class RibbonButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

} // namespace

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon Bar"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("ribbonPages"));
    m_pages->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(m_tabs);
    lay->addWidget(m_pages);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        makePage(index);
        m_pages->setCurrentIndex(index);
    });

    const struct {
        QKeySequence keys;
        int delta;
    } steps[] = {
        { QKeySequence(Qt::CTRL | Qt::Key_Tab), 1 },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1 },
        { QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1 },
        { QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1 },
    };
    for (const auto& s : steps) {
        auto* sc = new QShortcut(s.keys, this);
        sc->setContext(Qt::WindowShortcut);
        const int delta = s.delta;
        connect(sc, &QShortcut::activated, this, [this, delta] { stepTab(delta); });
    }
}

void Ribbon::stepTab(int delta)
{
    const int n = m_tabs->count();
    if (n > 0)
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + delta + n) % n);
}

void Ribbon::clear()
{
    while (m_tabs->count() > 0)
        m_tabs->removeTab(m_tabs->count() - 1);
    while (m_pages->count() > 0) {
        QWidget* w = m_pages->widget(0);
        m_pages->removeWidget(w);
        delete w;
    }
    m_tabOrder.clear();
    m_pagesByTab.clear();
    m_buttons.clear();
    m_place.clear();
    m_order.clear();
}

Ribbon::Page& Ribbon::page(const QString& tab)
{
    auto it = m_pagesByTab.find(tab);
    if (it != m_pagesByTab.end())
        return *it;
    Page p;
    p.widget = new QWidget;
    p.widget->setObjectName(QStringLiteral("ribbonPage%1").arg(m_tabOrder.size()));
    p.layout = new QHBoxLayout(p.widget);
    p.layout->setContentsMargins(4, 2, 4, 2);
    p.layout->setSpacing(2);
    p.layout->addStretch(1);
    m_tabOrder << tab;
    // A window narrower than the tab's groups scrolls them sideways.
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(p.widget);
    p.area = area;
    m_pages->addWidget(area);
    m_tabs->addTab(tab);
    return *m_pagesByTab.insert(tab, p);
}

Ribbon::Group& Ribbon::group(Page& p, const QString& title)
{
    auto it = p.groups.find(title);
    if (it != p.groups.end())
        return *it;
    Group g;
    auto* frame = new QFrame(p.widget);
    frame->setObjectName(QStringLiteral("ribbonGroup"));
    frame->setProperty("groupTitle", title);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(2, 2, 2, 0);
    v->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    v->addLayout(row, 1);
    auto* label = new QLabel(title, frame);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false); // drawn in the muted colour of a caption
    v->addWidget(label);
    // A thin rule between groups.
    auto* rule = new QFrame(p.widget);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    const int at = p.layout->count() - 1; // before the stretch
    p.layout->insertWidget(at, frame);
    p.layout->insertWidget(at + 1, rule);
    g.frame = frame;
    g.buttons = row;
    p.groupOrder << title;
    return *p.groups.insert(title, g);
}

QToolButton* Ribbon::addButton(const QString& tab, const QString& groupTitle, int id, const QString& caption,
    const QString& toolTip, const QIcon& icon)
{
    Page& p = page(tab);
    const int index = m_tabOrder.indexOf(tab);
    m_place.insert(id, { index, groupTitle });
    m_order << id;
    const ButtonSpec spec { groupTitle, id, caption, toolTip, icon };
    if (!p.made && index != m_tabs->currentIndex()) {
        p.waiting << spec;
        return nullptr;
    }
    p.made = true;
    return makeButton(p, spec);
}

QToolButton* Ribbon::makeButton(Page& p, const ButtonSpec& spec)
{
    Group& g = group(p, spec.group);
    auto* b = new RibbonButton(g.frame);
    b->setObjectName(QStringLiteral("cmd%1").arg(spec.id));
    b->setText(spec.caption);
    b->setToolTip(spec.toolTip);
    b->setIcon(spec.icon);
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumWidth(64);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    g.buttons->addWidget(b);
    p.area->setFixedHeight(
        p.widget->sizeHint().height() + p.area->horizontalScrollBar()->sizeHint().height());
    const int id = spec.id;
    connect(b, &QToolButton::clicked, this, [this, id] { Q_EMIT commandTriggered(id); });
    m_buttons.insert(id, b);
    return b;
}

void Ribbon::makePage(int index)
{
    if (index < 0 || index >= m_tabOrder.size())
        return;
    const auto it = m_pagesByTab.find(m_tabOrder[index]);
    if (it == m_pagesByTab.end() || it->made)
        return; // not there yet (its tab is being added), or made
    Page& p = *it;
    p.made = true;
    const QList<ButtonSpec> waiting = std::exchange(p.waiting, {});
    for (const ButtonSpec& spec : waiting)
        makeButton(p, spec);
}

QToolButton* Ribbon::button(int id)
{
    if (QToolButton* b = m_buttons.value(id))
        return b;
    if (!m_place.contains(id))
        return nullptr;
    makePage(m_place.value(id).first);
    return m_buttons.value(id);
}

int Ribbon::tabCount() const
{
    return m_tabs->count();
}

QString Ribbon::tabText(int index) const
{
    return m_tabs->tabText(index);
}

int Ribbon::currentTab() const
{
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

int Ribbon::tabOf(int id) const
{
    return m_place.value(id, { -1, QString() }).first;
}

QString Ribbon::groupOf(int id) const
{
    return m_place.value(id).second;
}

} // namespace quorvel::ui

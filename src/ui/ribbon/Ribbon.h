#pragma once

#include <QHash>
#include <QIcon>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QToolButton;
class QHBoxLayout;
class QScrollArea;

namespace quorvel::ui {

// A small ribbon: a row of tabs, and under the selected tab its groups of
// large buttons (icon over caption), each group titled below its buttons.
// It knows nothing of what a button does: a click, or Space / Return on a
// focused button, emits commandTriggered(id).
//
// Keyboard: Tab moves through the tabs and buttons; Ctrl+Tab and
// Ctrl+Shift+Tab (and Ctrl+PgDown / Ctrl+PgUp) change the tab from anywhere
// in the window.
//
// A tab's buttons are made when the tab is first shown (or one of them is
// asked for with button()): the first window makes only the buttons it
// shows, and measures no caption it does not show.
class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);

    // Removes every tab, group and button.
    void clear();
    // Adds a button to the group of the tab, creating both when new, in
    // the order they are first named. Returns the button, or nullptr while
    // its tab has never been shown (button() makes it).
    QToolButton* addButton(const QString& tab, const QString& group, int id, const QString& caption,
        const QString& toolTip, const QIcon& icon);

    int tabCount() const;
    QString tabText(int index) const;
    int currentTab() const;
    void setCurrentTab(int index);
    // The button of a command (made with its tab's when not yet); nullptr
    // when there is none.
    QToolButton* button(int id);
    QList<int> buttonIds() const { return m_order; }
    // The tab (index) and group title a button sits in.
    int tabOf(int id) const;
    QString groupOf(int id) const;

    static constexpr int kIconSize = 32;

Q_SIGNALS:
    void commandTriggered(int id);

private:
    struct Group {
        QWidget* frame = nullptr;
        QHBoxLayout* buttons = nullptr;
    };
    struct ButtonSpec {
        QString group;
        int id = 0;
        QString caption;
        QString toolTip;
        QIcon icon;
    };
    struct Page {
        QWidget* widget = nullptr;
        QScrollArea* area = nullptr;
        QHBoxLayout* layout = nullptr;
        QStringList groupOrder;
        QHash<QString, Group> groups;
        // Its buttons are made (the tab has been shown); until then they wait here.
        bool made = false;
        QList<ButtonSpec> waiting;
    };
    Page& page(const QString& tab);
    Group& group(Page& page, const QString& title);
    QToolButton* makeButton(Page& page, const ButtonSpec& spec);
    // Makes the buttons of the tab at index that wait.
    void makePage(int index);
    void stepTab(int delta);

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QStringList m_tabOrder;
    QHash<QString, Page> m_pagesByTab;
    QHash<int, QToolButton*> m_buttons;
    QHash<int, QPair<int, QString>> m_place;
    QList<int> m_order;
};

} // namespace quorvel::ui

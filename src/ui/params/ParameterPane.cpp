/*
 * Draws the editor's current parameter table as a toolbar, a grid and two in-place editors, and
 * hands the operator's input to the ParamEditor. A double-click or Enter goes through act() to the
 * editor, and the CellOutcome it returns opens the edit box, the choice list or the pop-up menu;
 * what the operator enters there goes back through act(). The current cell is held twice, in the
 * FlexGrid and in the view's selection model, and m_syncing keeps the two from answering each
 * other. Signals drive the rest: tableShown builds the toolbar, while modelReset and formatChanged
 * set the sizes again.
 */
#include "ui/params/ParameterPane.h"

#include "grid/FlexGrid.h"
#include "params/ParamEditor.h"
#include "ui/grid/FlexGridModel.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// Qt reports the main key as Key_Return and the one on the keypad as Key_Enter; both have to
// count.
bool isEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

ParameterPane::ParameterPane(ParamEditor& editor, std::function<bool()> monitorCapturing, QWidget* parent)
    : QGroupBox(parent)
    , m_editor(editor)
    , m_monitorCapturing(std::move(monitorCapturing))
{
    setObjectName(QStringLiteral("grpPara"));
    auto* layout = new QVBoxLayout(this);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolbar);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("MSFlexGrid2"));
    // In this mode a fixed grid row becomes the view's header, so a view row and a grid row need
    // not have the same number. gridRow() and modelRow() convert between them wherever a row
    // crosses over.
    m_model = new FlexGridModel(&editor.grid(), FlexGridModel::HeaderMode::FirstFixedRowAsHeader, this);
    m_view->setModel(m_model);
    // Qt's own cell editors stay shut; cells are edited through m_input and m_combo alone.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Without tracking, mouse moves arrive only while a button is held, and the tips could not
    // follow a hovering mouse.
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    // Keys and resizes reach the view itself, mouse events its viewport, so eventFilter() has to
    // watch both.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view, 1);

    // The fixed columns: a second view of the same model and selection over
    // the grid's left edge, scrolled with it vertically only.
    m_fixed = new QTableView(m_view);
    m_fixed->setObjectName(QStringLiteral("MSFlexGrid2Fixed"));
    m_fixed->setModel(m_model);
    // With one selection model for both views, a click in either moves the same current cell. It
    // must follow setModel(), which gives the view a selection model of its own.
    m_fixed->setSelectionModel(m_view->selectionModel());
    // The focus stays with m_view, where eventFilter() looks for Enter.
    m_fixed->setFocusPolicy(Qt::NoFocus);
    m_fixed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fixed->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fixed->verticalHeader()->hide();
    m_fixed->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fixed->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fixed->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixed->setFrameShape(QFrame::NoFrame);
    m_fixed->setMouseTracking(true);
    m_fixed->viewport()->setMouseTracking(true);
    m_fixed->viewport()->installEventFilter(this);
    // The overlay is a sibling of the viewport inside m_view and must lie above it to be seen.
    m_view->viewport()->stackUnder(m_fixed);
    // The two bars drive each other. This ends by itself, because setValue() with an unchanged
    // value emits nothing.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_fixed->verticalScrollBar(),
        &QScrollBar::setValue);
    connect(m_fixed->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
        &QScrollBar::setValue);
    connect(m_fixed, &QAbstractItemView::doubleClicked, this, &ParameterPane::onDoubleClicked);

    // The edit box: cyan, centred, 宋体 10.5 pt, hidden until a cell is edited.
    m_input = new QLineEdit(m_view->viewport());
    m_input->setObjectName(QStringLiteral("txtInput"));
    m_input->setAlignment(Qt::AlignCenter);
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(0,255,255); }"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(10.5);
    m_input->setFont(font);
    m_input->setToolTip(QStringLiteral("输入参数后按回车确认，按ESC键放弃修改"));
    m_input->setFrame(false);
    m_input->hide();
    m_input->installEventFilter(this);

    // The choice list accepts only its own entries.
    m_combo = new QComboBox(m_view->viewport());
    m_combo->setObjectName(QStringLiteral("cboHeadType"));
    m_combo->setEditable(false);
    m_combo->hide();
    // Qt emits activated only for a choice by the user, so the filling and setCurrentIndex() in
    // ShowHeadTypeCombo() commit nothing.
    connect(m_combo, &QComboBox::activated, this, [this](int i) {
        const QString entry = m_combo->itemText(i);
        ShowHeadTypeCombo(false);
        act([this, entry] { m_editor.chooseEntry(entry); });
        m_view->setFocus();
    });

    // Scrolling the grid abandons an edit.
    auto abandon = [this] {
        if (m_input->isVisible())
            ShowEditBox(false);
        if (m_combo->isVisible())
            ShowHeadTypeCombo(false);
    };
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, abandon);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, abandon);

    connect(m_view, &QAbstractItemView::doubleClicked, this, &ParameterPane::onDoubleClicked);
    // This hangs on the selection model that setModel() created. Another setModel() on m_view
    // would replace it, and both this connection and the sharing with m_fixed would have to be
    // made again.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& index) {
            // While m_syncing is set, the change came from the grid and must not be written back
            // to it.
            if (m_syncing || !index.isValid())
                return;
            // setCurrent() can raise the grid's currentChanged, which leads to
            // syncCurrentToView(); the flag makes that return at once.
            m_syncing = true;
            m_editor.grid().setCurrent(m_model->gridRow(index.row()), index.column());
            m_syncing = false;
        });
    FlexGrid& g = editor.grid();
    connect(&g, &FlexGrid::currentChanged, this, [this] { syncCurrentToView(); });
    // TopRow: the row a find found is scrolled to the top; ColSel: its cells
    // from the current column on are selected.
    connect(&g, &FlexGrid::topRowChanged, this, [this](int row) {
        const QModelIndex index = m_model->index(m_model->modelRow(row), 0);
        if (index.isValid())
            m_view->scrollTo(index, QAbstractItemView::PositionAtTop);
    });
    // With the current cell in column 2 and col 4, columns 2 to 4 of the current row are selected.
    // Calling the selection model directly gets past the view's SingleSelection mode, which limits
    // only what the user selects, and leaves the current cell where it is.
    connect(&g, &FlexGrid::colSelChanged, this, [this](int col) {
        const FlexGrid& grid = m_editor.grid();
        const int row = m_model->modelRow(grid.currentRow());
        const QModelIndex from = m_model->index(row, grid.currentCol());
        const QModelIndex to = m_model->index(row, col);
        if (from.isValid() && to.isValid())
            m_view->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
    });
    // A reset clears the view's current index, so the cell is set again from the grid, after the
    // sizes. The views connected to this signal earlier, in setModel(), and have finished their
    // own reset by now.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyFormat();
        syncCurrentToView();
    });
    connect(m_model, &FlexGridModel::formatChanged, this, &ParameterPane::applyFormat);
    // Without a current table the old title stays, but the toolbar is still rebuilt and comes out
    // empty.
    connect(&editor, &ParamEditor::tableShown, this, [this] {
        if (ParamTable* t = m_editor.currentTable())
            setTitle(t->caption());
        rebuildToolbar();
    });
    // A table's toolbar changes while one of its buttons may still be
    // running (a menu entry that renames its button): the buttons are
    // updated in place, never destroyed under their own click.
    connect(&editor, &ParamEditor::toolbarRebuildNeeded, this, &ParameterPane::refreshToolbar);
    connect(&editor, &ParamEditor::editBoxRequested, this, [this] { ShowEditBox(true); });
    // MSFlexGrid2 is greyed while a batch dialog of its table is open.
    auto enableGrid = [this](bool enabled) {
        if (!enabled) {
            // The editors are children of the viewport and would otherwise stay open, disabled,
            // over the grey grid.
            ShowEditBox(false);
            ShowHeadTypeCombo(false);
        }
        m_view->setEnabled(enabled);
        m_fixed->setEnabled(enabled);
    };
    connect(&editor, &ParamEditor::gridEnabledChanged, this, enableGrid);
    // The signal tells of changes only, so the state at the time the pane is built is read once
    // here.
    enableGrid(editor.gridEnabled());
    applyFormat();
}

ParameterPane::~ParameterPane() = default;

bool ParameterPane::showTable(int number)
{
    // Both editors belong to a cell of the old table, so they close before the switch. They stay
    // closed even when the number has no table.
    ShowEditBox(false);
    ShowHeadTypeCombo(false);
    return m_editor.showTable(number);
}

// Builds the buttons anew from the current table's list. Buttons are numbered from 1 and
// separators count too: in the list button, separator, button, the last is Toolbar1_3 and calls
// toolbarClick(3).
void ParameterPane::rebuildToolbar()
{
    // Showing a table ends a withdrawal, so refreshToolbar() may work again.
    m_withdrawn = false;
    m_toolbar->hide();
    m_toolbar->clear();
    ParamTable* t = m_editor.currentTable();
    const std::vector<ParamToolButton> buttons = t ? t->toolbar() : std::vector<ParamToolButton> {};
    for (int i = 0; i < int(buttons.size()); ++i) {
        const ParamToolButton& b = buttons[size_t(i)];
        const int index = i + 1;
        if (b.kind == ParamToolButton::Kind::Separator) {
            m_toolbar->addSeparator();
            continue;
        }
        if (b.kind == ParamToolButton::Kind::Button) {
            QAction* a = m_toolbar->addAction(b.caption);
            a->setToolTip(b.toolTip);
            a->setObjectName(QStringLiteral("Toolbar1_%1").arg(index));
            a->setEnabled(b.enabled);
            // The handler keeps only the number, by value; b refers into the local vector, which
            // is gone when a click comes.
            connect(a, &QAction::triggered, this,
                [this, index] { act([this, index] { m_editor.toolbarClick(index); }); });
            continue;
        }
        // A drop-down button: a click runs it, its menu picks what it runs.
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("Toolbar1_%1").arg(index));
        button->setText(b.caption);
        button->setToolTip(b.toolTip);
        button->setEnabled(b.enabled);
        // This mode splits the button: the arrow opens the menu, the rest emits clicked.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        auto* menu = new QMenu(button);
        for (int e = 0; e < b.menu.size(); ++e) {
            QAction* entry = menu->addAction(b.menu.at(e));
            // The entry's text is copied into the handler for the same lifetime reason. The button
            // counts from 1 but the entry from 0: the second entry of the first button gives
            // toolbarMenuClick(1, 1).
            connect(entry, &QAction::triggered, this, [this, button, index, e, text = b.menu.at(e)] {
                // Outside the gate, so an open edit is dropped even when the pick is refused.
                ShowEditBox(false);
                act([this, button, index, e, text] {
                    // Inside the gate, so a refused pick keeps the old caption. It comes before
                    // the editor's call, so a refreshToolbar() raised by that call has the last
                    // word on the caption.
                    button->setText(text);
                    m_editor.toolbarMenuClick(index, e);
                });
            });
        }
        button->setMenu(menu);
        connect(button, &QToolButton::clicked, this,
            [this, index] { act([this, index] { m_editor.toolbarClick(index); }); });
        m_toolbar->addWidget(button);
    }
    FitToolbarWidth();
    m_toolbar->show();
    m_toolbar->update();
}

// Walks the table's list with the same numbering as rebuildToolbar(), but leaves tool tips, menus
// and click handlers as they were built.
void ParameterPane::refreshToolbar()
{
    // A pane a login closed keeps its buttons dead.
    if (m_withdrawn)
        return;
    ParamTable* t = m_editor.currentTable();
    const std::vector<ParamToolButton> buttons = t ? t->toolbar() : std::vector<ParamToolButton> {};
    for (int i = 0; i < int(buttons.size()); ++i) {
        const ParamToolButton& b = buttons[size_t(i)];
        const QString name = QStringLiteral("Toolbar1_%1").arg(i + 1);
        if (auto* button = m_toolbar->findChild<QToolButton*>(name)) {
            button->setText(b.caption);
            button->setEnabled(b.enabled);
        } else if (QAction* a = m_toolbar->findChild<QAction*>(name)) {
            a->setText(b.caption);
            a->setEnabled(b.enabled);
        }
    }
    // A new caption may be longer or shorter, so the fixed width is worked out again.
    FitToolbarWidth();
}

// Adds up the size hints, the left and right margins and 16 more pixels: hints of 40 and 60 with
// margins of 2 and 2 give 120. Hints are used because rebuildToolbar() calls this while the
// toolbar is still hidden.
void ParameterPane::FitToolbarWidth()
{
    int width = 0;
    for (QAction* a : m_toolbar->actions())
        if (QWidget* w = m_toolbar->widgetForAction(a))
            width += w->sizeHint().width();
    const QMargins m = m_toolbar->contentsMargins();
    m_toolbar->setFixedWidth(width + m.left() + m.right() + 16);
}

// Carries the grid's sizes, kept in twips, over to the view in pixels. A column, header or row
// size of zero or less is skipped and the view keeps the one it has.
void ParameterPane::applyFormat()
{
    const FlexGrid& g = m_editor.grid();
    for (int c = 0; c < g.cols(); ++c)
        if (g.colWidth(c) > 0)
            m_view->setColumnWidth(c, FlexGridModel::twipsToPixels(g.colWidth(c)));
    const int header = g.rowHeightOf(0);
    if (header > 0)
        m_view->horizontalHeader()->setFixedHeight(FlexGridModel::twipsToPixels(header));
    if (g.rowHeight() > 0)
        m_view->verticalHeader()->setDefaultSectionSize(FlexGridModel::twipsToPixels(g.rowHeight()));
    // Last, because the overlay copies the column widths and row height just set on m_view.
    placeFixedColumns();
}

// Serves both views, whose indexes come from the same model. The cell is made current first,
// because the editor's doubleClick() is given no cell.
void ParameterPane::onDoubleClicked(const QModelIndex& index)
{
    if (index.isValid())
        m_editor.grid().setCurrent(m_model->gridRow(index.row()), index.column());
    gridDoubleClick();
}

// Lays the overlay exactly over the fixed columns. With column widths 40, 60 and 80 and two fixed
// columns it is 100 wide and hides column 2; m_view keeps all its columns, and the overlay covers
// the first ones.
void ParameterPane::placeFixedColumns()
{
    const FlexGrid& g = m_editor.grid();
    int width = 0;
    for (int c = 0; c < g.cols(); ++c) {
        const bool fixed = c < g.fixedCols();
        m_fixed->setColumnHidden(c, !fixed);
        m_fixed->setColumnWidth(c, m_view->columnWidth(c));
        if (fixed)
            width += m_view->columnWidth(c);
    }
    // Both headers need the same height, or the rows of the two views would not line up.
    const int header = g.rowHeightOf(0) > 0 ? FlexGridModel::twipsToPixels(g.rowHeightOf(0))
                                            : m_view->horizontalHeader()->height();
    m_fixed->horizontalHeader()->setFixedHeight(header);
    m_fixed->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    m_fixed->setVisible(width > 0);
    const int frame = m_view->frameWidth();
    // The viewport starts below the header, so the header's height is added to reach the same
    // bottom edge. A frame of 1, a header of 25 and a viewport of 300 put a 100 wide overlay at
    // (1, 1) with height 325.
    m_fixed->setGeometry(frame, frame, width, m_view->viewport()->height() + header);
    // The new geometry can change the scroll range, so the position is copied again.
    m_fixed->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

// The way from the grid to the view; the currentChanged handler in the constructor is the way
// back. A cell the model has no index for leaves the view as it is.
void ParameterPane::syncCurrentToView()
{
    if (m_syncing)
        return;
    const FlexGrid& g = m_editor.grid();
    const QModelIndex index = m_model->index(m_model->modelRow(g.currentRow()), g.currentCol());
    if (!index.isValid())
        return;
    m_syncing = true;
    m_view->setCurrentIndex(index);
    m_syncing = false;
}

// The rectangle is in viewport coordinates, which fits the two editors because they are children
// of the viewport.
QRect ParameterPane::currentCellRect() const
{
    const FlexGrid& g = m_editor.grid();
    return m_view->visualRect(m_model->index(m_model->modelRow(g.currentRow()), g.currentCol()));
}

// Closing drops what was typed, so commitEditBox() reads the text beforehand. Opening does nothing
// when the current cell has no valid rectangle.
void ParameterPane::ShowEditBox(bool open)
{
    if (!open) {
        // The grid takes the focus first: a focused box that is hidden would
        // hand it on to the next cell.
        if (m_input->hasFocus())
            m_view->setFocus();
        m_view->raise();
        m_input->hide();
        return;
    }
    const FlexGrid& g = m_editor.grid();
    const QRect r = currentCellRect();
    if (!r.isValid())
        return;
    // One pixel less at the right and bottom leaves the grid lines free: a cell of 80 by 20 gets a
    // box of 79 by 19.
    m_input->setGeometry(r.adjusted(0, 0, -1, -1));
    m_input->setText(g.text(g.currentRow(), g.currentCol()));
    // All text is selected, so typing replaces the old value.
    m_input->setSelection(0, int(m_input->text().size()));
    m_input->show();
    m_input->setFocus();
    m_input->raise();
}

void ParameterPane::ShowHeadTypeCombo(bool open)
{
    if (!open) {
        if (m_combo->hasFocus())
            m_view->setFocus();
        m_combo->hide();
        return;
    }
    const FlexGrid& g = m_editor.grid();
    const QRect r = currentCellRect();
    ParamTable* t = m_editor.currentTable();
    if (!r.isValid() || !t)
        return;
    m_combo->clear();
    // If the table has no column description here, the list opens empty.
    if (const ParamColumn* c = t->column(g.currentCol()))
        m_combo->addItems(c->values);
    // findText() gives -1 for a text that is not in the list, and the box then shows no entry
    // instead of a wrong one.
    m_combo->setCurrentIndex(m_combo->findText(g.text(g.currentRow(), g.currentCol()), Qt::MatchExactly));
    // The height is the list's own, not the cell's, so it may reach over the next row.
    m_combo->setGeometry(r.x(), r.y(), r.width() - 1, m_combo->sizeHint().height());
    m_combo->show();
    m_combo->setFocus();
    m_combo->raise();
}

// Returns false when the gate refused the work. A gate has to run the work before it returns,
// because gridDoubleClick() hands in a reference to a local variable and reads it right
// afterwards.
bool ParameterPane::act(const std::function<void()>& work)
{
    if (m_gate)
        return m_gate(work);
    work();
    return true;
}

void ParameterPane::withdraw()
{
    // Set before anything else, so a refreshToolbar() cannot enable the buttons again;
    // rebuildToolbar() clears it.
    m_withdrawn = true;
    ShowEditBox(false);
    ShowHeadTypeCombo(false);
    // Explicitly disabled, an action refuses even a trigger() from code; the
    // toolbar is built anew with the next table shown.
    for (QAction* a : m_toolbar->actions()) {
        a->setEnabled(false);
        // A drop-down button sits behind the action addWidget() made, and its menu entries are
        // actions of their own, so each level is disabled separately. A plain button has no menu
        // here.
        if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(a))) {
            button->setEnabled(false);
            if (QMenu* menu = button->menu())
                for (QAction* entry : menu->actions())
                    entry->setEnabled(false);
        }
    }
}

// Also the path for Enter. The editor decides inside the gate what the cell does; the pane opens
// the matching control only after the gate has let it through.
void ParameterPane::gridDoubleClick()
{
    CellOutcome outcome = CellOutcome::Done;
    if (!act([this, &outcome] { outcome = m_editor.doubleClick(); }))
        return;
    switch (outcome) {
    case CellOutcome::EditBox:
        ShowEditBox(true);
        break;
    case CellOutcome::ChoiceList:
        ShowHeadTypeCombo(true);
        break;
    case CellOutcome::PopupMenu:
        showPopupMenu();
        break;
    case CellOutcome::Done:
    case CellOutcome::KeepRow:
        break;
    }
}

void ParameterPane::showPopupMenu()
{
    const ParamPopupMenu& entries = m_editor.popupMenu();
    if (entries.entries.isEmpty())
        return;
    // A menu still open is closed first, so m_popup follows one menu at a time.
    if (m_popup)
        m_popup->close();
    m_popup = new QMenu(entries.caption, this);
    m_popup->setObjectName(QStringLiteral("cellPopupMenu"));
    // The menu deletes itself once closed, and the QPointer m_popup then turns null.
    m_popup->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < int(entries.entries.size()); ++i) {
        QAction* entry = m_popup->addAction(entries.entries.at(i));
        connect(entry, &QAction::triggered, this,
            [this, i] { act([this, i] { m_editor.choosePopupEntry(i); }); });
    }
    // At the mouse when it is over the grid (a double-click), else below the
    // current cell (Enter).
    const QPoint mouse = QCursor::pos();
    const QPoint at = m_view->viewport()->rect().contains(m_view->viewport()->mapFromGlobal(mouse))
        ? mouse
        : m_view->viewport()->mapToGlobal(currentCellRect().bottomLeft());
    // popup() returns at once; the choice arrives later through the triggered handlers.
    m_popup->popup(at);
}

void ParameterPane::commitEditBox()
{
    const QString text = m_input->text();
    ShowEditBox(false);
    // The box is already closed, so a commit the gate refuses loses the typed text.
    act([this, text] { m_editor.commitEdit(text); });
    m_view->setFocus();
}

// col is -1 when the mouse is past the last column, and the editor is asked with that value too.
// During a capture nothing is built or counted, and the balloon is left alone.
void ParameterPane::mouseMovedTo(int col, const QPoint& globalPos)
{
    const std::optional<ParamTip> tip = m_editor.toolTipAt(col);
    if (!tip)
        return; // the same column: nothing is built again
    if (m_monitorCapturing && m_monitorCapturing())
        return;
    ++m_tipsBuilt;
    m_lastTip = *tip;
    // An empty tip still counts and becomes the last tip, but it takes the balloon away.
    if (tip->title.isEmpty() && tip->text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Escaping comes before the line breaks go in; the other way round the inserted tags would be
    // shown as text.
    QString html = QStringLiteral("<b>") + tip->title.toHtmlEscaped() + QStringLiteral("</b><br>")
        + tip->text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QToolTip::showText(globalPos, html, m_view);
}

// Returning true keeps an event from the widget it was meant for. That is done for Enter and
// Escape in the edit box and for Enter on the grid; other events pass on.
bool ParameterPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (isEnter(k)) {
                commitEditBox();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                ShowEditBox(false);
                m_view->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_input->isVisible()) {
            // Losing the focus drops the edit. ShowEditBox(false) itself moves the focus while the
            // box is still visible, so this can run nested inside it; the box no longer has the
            // focus then, and the inner call just hides it.
            ShowEditBox(false);
        }
        return false;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        gridDoubleClick();
        return true;
    }
    // The filter is installed before m_fixed is created, so early events can find it null.
    if (watched == m_view && m_fixed && event->type() == QEvent::Resize)
        placeFixedColumns();
    if (watched == m_view->viewport() || (m_fixed && watched == m_fixed->viewport())) {
        if (event->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The position is relative to the viewport the mouse is over, and only that view can
            // turn it into a column: m_view may be scrolled sideways while the overlay is not.
            const QTableView* over = watched == m_view->viewport() ? m_view : m_fixed;
            mouseMovedTo(over->columnAt(m->position().toPoint().x()), m->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress && m_combo->isVisible()) {
            // The choice list is not watched for losing the focus as the edit box is, so a press
            // on the grid closes it.
            ShowHeadTypeCombo(false);
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace quorvel::ui

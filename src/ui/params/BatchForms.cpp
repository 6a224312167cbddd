/*
 * Turns a PortBatchDialog model into a modal form whose widgets follow the model's own items.
 * Edits flow from the widgets straight into the model, and its changed signal flows back through
 * sync, which resets ticks, enabled states and the visibility of the value boxes. 确定 and 取消 only
 * call the model; the form closes when the model emits closeRequested or when the user closes the
 * window. The model is shared, and the form holds one reference through its finished connection
 * until it is deleted.
 */
#include "ui/params/BatchForms.h"

#include "app/DialogServices.h"
#include "params/AccBatchDialog.h"
#include "params/ExtBatchDialog.h"
#include "params/TrkBatchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// Rows of item boxes per column: the extension dialog's 53 boxes stand in
// four columns, the trunks' 29 in three, the accounts' 8 in two.
int rowsPerColumn(int items)
{
    // 53 items take 14 rows, filling columns of 14, 14, 14 and 11; 29 take 10 rows as 10, 10 and
    // 9; 8 take 4 rows as 4 and 4.
    return items > 40 ? 14 : items > 10 ? 10 : 4;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A value box keeps its place while hidden, so the dialog does not change
// its size with the mode.
void keepPlace(QWidget* w)
{
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// Builds the box for item index, filled from the model first and connected afterwards, so the
// starting value is not written back as if it had been typed.
QWidget* valueBox(QWidget* parent, PortBatchDialog* m, int index)
{
    const PortBatchItem& it = m->items()[size_t(index)];
    const QString name = QStringLiteral("cboContent_%1").arg(index);
    QWidget* box = nullptr;
    if (it.box == PortBatchItem::Box::Text) {
        auto* e = new QLineEdit(m->value(index), parent);
        QObject::connect(
            e, &QLineEdit::textChanged, m, [m, index](const QString& t) { m->setValue(index, t); });
        box = e;
    } else {
        auto* c = new QComboBox(parent);
        // Comes before the value is set, because the two kinds take it differently: an editable
        // box accepts text that is not in its lines, while a fixed list selects by position and
        // shows nothing selected when indexOf gives -1.
        c->setEditable(it.box == PortBatchItem::Box::EditableList);
        c->addItems(it.lines);
        c->setMaxVisibleItems(12);
        if (c->isEditable())
            c->setCurrentText(m->value(index));
        else
            c->setCurrentIndex(int(it.lines.indexOf(m->value(index))));
        QObject::connect(
            c, &QComboBox::currentTextChanged, m, [m, index](const QString& t) { m->setValue(index, t); });
        box = c;
    }
    box->setObjectName(name);
    box->setFixedWidth(104);
    if (!it.toolTip.isEmpty())
        box->setToolTip(it.toolTip);
    keepPlace(box);
    return box;
}

void openBatch(std::shared_ptr<PortBatchDialog> model, QWidget* parent)
{
    // The widget connections use this plain pointer with the model as context, so they end with
    // the model; the finished connection further down holds the owning reference.
    PortBatchDialog* m = model.get();
    auto* d = new QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowStaysOnTopHint);
    d->setObjectName(model->formName());
    d->setWindowTitle(model->caption());
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(d);

    // The mode and the range side by side.
    auto* top = new QHBoxLayout;
    auto* modes = new QGroupBox(QStringLiteral("批处理方式"), d);
    auto* modeLay = new QVBoxLayout(modes);
    using Mode = PortBatchDialog::Mode;
    const std::pair<const char*, std::pair<Mode, QString>> options[] = {
        { "optRead", { Mode::Read, QStringLiteral("读取交换机数据") } },
        { "optReplace", { Mode::Replace, QStringLiteral("用电脑数据替换交换机参数") } },
        { "optUnified", { Mode::Unified, QStringLiteral("用设置的数据替换交换机参数") } },
    };
    std::vector<QRadioButton*> radios;
    for (const auto& [name, option] : options) {
        auto* r = new QRadioButton(option.second, modes);
        r->setObjectName(QString::fromLatin1(name));
        r->setChecked(option.first == m->mode());
        modeLay->addWidget(r);
        radios.push_back(r);
    }
    top->addWidget(modes, 1);
    auto* range = new QGroupBox(m->rangeCaption(), d);
    auto* rangeLay = new QHBoxLayout(range);
    auto* start = new QLineEdit(m->startText(), range);
    start->setObjectName(QStringLiteral("txtStart"));
    start->setFixedWidth(60);
    auto* end = new QLineEdit(m->endText(), range);
    end->setObjectName(QStringLiteral("txtEnd"));
    end->setFixedWidth(60);
    rangeLay->addWidget(new QLabel(QStringLiteral("从"), range));
    rangeLay->addWidget(start);
    rangeLay->addWidget(new QLabel(QStringLiteral("到"), range));
    rangeLay->addWidget(end);
    rangeLay->addStretch(1);
    top->addWidget(range, 1);
    lay->addLayout(top);
    QObject::connect(start, &QLineEdit::textChanged, m, [m](const QString& t) { m->setStart(t); });
    QObject::connect(end, &QLineEdit::textChanged, m, [m](const QString& t) { m->setEnd(t); });

    // The item boxes, column after column.
    auto* itemsBox = new QGroupBox(QStringLiteral("项目选择"), d);
    auto* grid = new QGridLayout(itemsBox);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const int perColumn = rowsPerColumn(m->itemCount());
    std::vector<QCheckBox*> checks;
    std::vector<QWidget*> values;
    for (int i = 0; i < m->itemCount(); ++i) {
        const PortBatchItem& it = m->items()[size_t(i)];
        auto* c = new QCheckBox(it.caption, itemsBox);
        c->setObjectName(QStringLiteral("chkItem_%1").arg(i));
        // The tag is the item number padded to two digits, 7 giving 07; an item below zero gets no
        // tag.
        if (it.item >= 0)
            c->setProperty("tag", QStringLiteral("%1").arg(it.item, 2, 10, QLatin1Char('0')));
        QWidget* v = valueBox(itemsBox, m, i);
        const int row = i % perColumn;
        // A check box and its value box take two grid columns side by side. With 14 rows, item 17
        // lands in row 3 with its check box in column 2 and its value box in column 3.
        const int col = 2 * (i / perColumn);
        grid->addWidget(c, row, col);
        grid->addWidget(v, row, col + 1);
        QObject::connect(c, &QCheckBox::toggled, m, [m, i](bool on) { m->setChecked(i, on); });
        checks.push_back(c);
        values.push_back(v);
    }
    lay->addWidget(itemsBox);

    // Copies the model's state to the widgets. The two vectors are captured by value because sync
    // outlives this function as a slot of the form.
    auto sync = [m, checks, values] {
        const bool unified = m->mode() == PortBatchDialog::Mode::Unified;
        for (size_t i = 0; i < checks.size(); ++i) {
            // Without the blocker, setChecked would fire toggled and write back into the model
            // while it is reporting a change.
            QSignalBlocker block(checks[i]);
            checks[i]->setChecked(m->checked(int(i)));
            checks[i]->setEnabled(m->enabled(int(i)));
            values[i]->setEnabled(m->enabled(int(i)));
            values[i]->setVisible(unified);
        }
    };
    sync();
    QObject::connect(m, &PortBatchDialog::changed, d, sync);
    for (size_t k = 0; k < radios.size(); ++k) {
        // radios was filled from options in order, so index k pairs a button with its mode.
        const Mode mode = options[k].second.first;
        QObject::connect(radios[k], &QRadioButton::toggled, m, [m, mode](bool on) {
            // toggled also fires for the button that loses its mark, and only the one gaining it
            // may set the mode.
            if (on)
                m->setMode(mode);
        });
    }

    auto* buttons = new QHBoxLayout;
    if (m->hasSelectAll()) {
        QPushButton* all = button(d, "cmdSelectAll", QStringLiteral("全部选择"));
        QPushButton* none = button(d, "cmdCancelAll", QStringLiteral("全部取消"));
        QObject::connect(all, &QPushButton::clicked, m, [m] { m->selectAll(); });
        QObject::connect(none, &QPushButton::clicked, m, [m] { m->clearAll(); });
        buttons->addWidget(all);
        buttons->addWidget(none);
    }
    buttons->addStretch(1);
    QPushButton* ok = button(d, "cmdOK", QStringLiteral("确定"));
    ok->setDefault(true);
    QPushButton* cancel = button(d, "cmdCancel", QStringLiteral("取消"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, m, [m] { m->accept(); });
    QObject::connect(cancel, &QPushButton::clicked, m, [m] { m->cancel(); });

    // However the form closes (取消, Esc, the close button), no batch runs
    // unless 确定 was taken; the form holds the model while it is open.
    QObject::connect(model.get(), &DialogModel::closeRequested, d, &QDialog::close);
    // Closing the form emits finished however it came about, so cancel() is also called after a
    // close the model itself asked for and has to accept that late call.
    QObject::connect(d, &QDialog::finished, d, [model] { model->cancel(); });
    d->setWindowModality(Qt::ApplicationModal);
    d->adjustSize();
    // The size is frozen after sync() has run. Hidden value boxes still count in it, so switching
    // to the unified mode fits without a resize.
    d->setFixedSize(d->sizeHint());
    if (parent)
        d->move(parent->window()->geometry().center() - d->rect().center());
    d->show();
    d->raise();
    d->activateWindow();
}

} // namespace

void registerBatchForms(DialogServices& dialogs, QWidget* parent)
{
    for (const char* form : { "frmExtBatchPara", "frmTrkBatchPara", "frmAccountBatchPara" })
        dialogs.registerForm(QString::fromLatin1(form), [parent](std::shared_ptr<DialogModel> model) {
            // A model of another type is ignored and opens no form. parent is held as a plain
            // pointer, so it has to live as long as the registration.
            if (auto batch = std::dynamic_pointer_cast<PortBatchDialog>(model))
                openBatch(std::move(batch), parent);
        });
}

} // namespace quorvel::ui

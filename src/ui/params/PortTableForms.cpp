/*
 * Builds three modal dialogs over core models: a list of numbers with an entry box, and two option
 * forms whose single entry box moves to the chosen line. registerPortTableForms() stores a factory
 * for each form name; called with a model, the factory runs the matching open function, which
 * wires the widgets to the model and returns while the dialog is still open. The widgets pass
 * input on, and the model decides and asks for the close through closeRequested. The dialog's
 * connections share ownership of the model, so it lives at least as long as they do.
 */
#include "ui/params/PortTableForms.h"

#include "app/DialogServices.h"
#include "params/AccountDepositModel.h"
#include "params/GroupCallModel.h"
#include "params/RoamRangeModel.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// A fixed border, no minimise or maximise button, no task-bar entry.
QDialog* fixedDialog(QWidget* parent, const char* name, const QString& caption)
{
    auto* d = new QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(caption);
    // Closing deletes the dialog with its child widgets, so no pointer to them may be used after
    // that.
    d->setAttribute(Qt::WA_DeleteOnClose);
    return d;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog push buttons are auto-default unless told otherwise, and Enter in an entry box
    // could press one.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* radio(const char* name, const QString& caption, QWidget* parent)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

// Enter in the entry box goes to the model, not to a default button.
class EnterFilter final : public QObject {
public:
    // The parent owns the filter, so it goes away with the widget it watches.
    EnterFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent)
        , m_onEnter(std::move(onEnter))
    { }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                // The key is swallowed here, so the dialog never gets to see it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

// The common last step of the open functions. The empty lambda on destroyed is there for its
// capture: the connection holds a shared_ptr to the model until the dialog is gone.
void showModal(QDialog* d, const std::shared_ptr<DialogModel>& model, Qt::WindowModality modality)
{
    QObject::connect(model.get(), &DialogModel::closeRequested, d, &QDialog::close);
    // The form holds the model while it is open.
    QObject::connect(d, &QObject::destroyed, [model] {});
    // Has to come before show(); Qt does not apply a changed modality to a window already visible.
    d->setWindowModality(modality);
    d->adjustSize();
    d->setFixedSize(d->sizeHint());
    // The size is final by now, so the middle can be worked out: an owner of 800 by 600 at (100,
    // 100) and a dialog of 300 by 200 give (350, 300). Without an owner the window system chooses
    // the place.
    if (QWidget* owner = d->parentWidget())
        d->move(owner->geometry().center() - d->rect().center());
    d->show();
}

void openGroupCall(std::shared_ptr<GroupCallModel> model, QWidget* parent)
{
    QDialog* d = fixedDialog(parent, "frmGroupCall", QStringLiteral("群呼分机"));
    auto* lay = new QVBoxLayout(d);
    lay->addWidget(new QLabel(QStringLiteral("已添加的群呼分机："), d));
    auto* list = new QListWidget(d);
    list->setObjectName(QStringLiteral("lstGroupCallNumber"));
    list->setMinimumSize(240, 160);
    lay->addWidget(list);
    lay->addWidget(new QLabel(QStringLiteral("双击已添加群呼分机即可删除该群呼分机"), d));
    lay->addWidget(new QLabel(QStringLiteral("增加群呼分机："), d));
    auto* add = new QLineEdit(d);
    add->setObjectName(QStringLiteral("txtAdd"));
    lay->addWidget(add);
    auto* hint = new QLabel(QStringLiteral("提示：在上方编辑框中输入分机号码后按回车键即可增加群呼分机"), d);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    QPushButton* clear = button("btnClear", QStringLiteral("清除该分机全部群呼分机"), d);
    QPushButton* close = button("btnClose", QStringLiteral("关闭"), d);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    lay->addLayout(buttons);

    GroupCallModel* m = model.get();
    // Refills the whole list in the order of entries(), so a list row is also the entry's index.
    // The double-click handler relies on that when it calls removeAt().
    auto fill = [list, m] {
        list->clear();
        for (const GroupCallModel::Entry& e : m->entries())
            list->addItem(e.code);
    };
    // listChanged tells of later changes only, so the first filling is done by hand.
    fill();
    QObject::connect(m, &GroupCallModel::listChanged, list, fill);
    // The number stays in the box, selected, whatever the model made of it: it can be corrected,
    // or typed over with the next one.
    add->installEventFilter(new EnterFilter(add, [add, m] {
        m->enterNumber(add->text());
        add->selectAll();
        add->setFocus();
    }));
    QObject::connect(list, &QListWidget::itemDoubleClicked, d,
        [list, m](QListWidgetItem* item) { m->removeAt(list->row(item)); });
    QObject::connect(clear, &QPushButton::clicked, d, [m] { m->clearAll(); });
    QObject::connect(close, &QPushButton::clicked, d, [m] { m->close(); });
    // However it closes, the dialog is no longer open for the echo.
    QObject::connect(d, &QDialog::finished, d, [model] { model->close(); });
    showModal(d, model, Qt::ApplicationModal);
    add->setFocus();
}

// Options on the left, one entry box that stands on the chosen option's line.
struct OptionForm {
    // The form is copied into the option handlers. The copies point to the same widgets, which
    // belong to the dialog.
    QDialog* dialog = nullptr;
    QGridLayout* grid = nullptr;
    QLineEdit* input = nullptr;
    std::vector<QRadioButton*> options;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    void placeInput(int row, bool visible)
    {
        // Taken out first, so the layout does not hold the box in two places; removeWidget() does
        // not delete it.
        grid->removeWidget(input);
        grid->addWidget(input, row, 1);
        input->setVisible(visible);
        // A hidden box cannot take the focus, so this comes after setVisible().
        if (visible) {
            input->setFocus();
            input->selectAll();
        }
    }
};

// An option's place in the list is its grid row, its button id and its index in options, so the
// order array of each caller must follow the same sequence. The entry box is not in the grid yet;
// the first checked option places it.
OptionForm optionForm(QWidget* parent, const char* name, const QString& caption,
    std::initializer_list<std::pair<const char*, QString>> options)
{
    OptionForm f;
    f.dialog = fixedDialog(parent, name, caption);
    auto* lay = new QVBoxLayout(f.dialog);
    f.grid = new QGridLayout;
    auto* group = new QButtonGroup(f.dialog);
    int row = 0;
    for (const auto& [objectName, text] : options) {
        QRadioButton* r = radio(objectName, text, f.dialog);
        group->addButton(r, row);
        f.grid->addWidget(r, row++, 0);
        f.options.push_back(r);
    }
    f.input = new QLineEdit(f.dialog);
    f.input->setObjectName(QStringLiteral("txtInput"));
    f.input->setMinimumWidth(140);
    // Keeps room for the box while it is hidden, because showModal() fixes the form's size before
    // the box may be needed.
    f.grid->setColumnMinimumWidth(1, 140);
    lay->addLayout(f.grid);
    auto* buttons = new QHBoxLayout;
    f.ok = button("cmdOK", QStringLiteral("确认"), f.dialog);
    f.cancel = button("cmdCancel", QStringLiteral("取消"), f.dialog);
    buttons->addStretch(1);
    buttons->addWidget(f.ok);
    buttons->addWidget(f.cancel);
    lay->addLayout(buttons);
    return f;
}

void openRoamRange(std::shared_ptr<RoamRangeModel> model, QWidget* parent)
{
    OptionForm f = optionForm(parent, "frmRoamRangeSetup", QStringLiteral("漫游范围设置"),
        { { "optGlobalRoam", QStringLiteral("全局漫游") }, { "optGroupRoam", QStringLiteral("组内漫游：") },
            { "optExtRoam", QStringLiteral("固定分机：") } });
    RoamRangeModel* m = model.get();
    using O = RoamRangeModel::Option;
    const O order[] = { O::Global, O::Group, O::Extension };
    f.input->setText(m->input());
    for (int i = 0; i < 3; ++i) {
        QRadioButton* r = f.options[size_t(i)];
        const O o = order[i];
        // A change of option toggles two buttons, the old one off and the new one on; only the
        // second counts. Group gives placeInput(1, true), Global gives placeInput(0, false). The
        // lambda is mutable because placeInput() is not const and f is its own copy.
        QObject::connect(r, &QRadioButton::toggled, f.dialog, [f, m, o, i](bool on) mutable {
            if (!on)
                return;
            m->setOption(o);
            f.placeInput(i, o != O::Global);
        });
    }
    // Done after connecting, so the model's present option runs through the same handler and puts
    // the box on its line.
    for (int i = 0; i < 3; ++i)
        if (order[i] == m->option())
            f.options[size_t(i)]->setChecked(true);
    QLineEdit* input = f.input;
    QObject::connect(f.ok, &QPushButton::clicked, f.dialog, [m, input] {
        // The text is passed on even when the box is hidden; the model sorts out whether it
        // matters.
        m->setInput(input->text());
        // Nothing here closes the form after a success; that comes from the model's
        // closeRequested. After a failure the form stays open with the text selected.
        if (!m->confirm()) {
            input->setFocus();
            input->selectAll();
        }
    });
    QObject::connect(f.cancel, &QPushButton::clicked, f.dialog, [m] { m->cancel(); });
    showModal(f.dialog, model, Qt::ApplicationModal);
    // The focus set while the form was being built came before it was shown, so it is set again.
    // With the global option the box is hidden and left out.
    if (input->isVisible()) {
        input->setFocus();
        input->selectAll();
    }
}

void openAccountDeposit(std::shared_ptr<AccountDepositModel> model, QWidget* parent)
{
    OptionForm f = optionForm(parent, "frmAccountDeposit", QStringLiteral("押金设置"),
        { { "optSetDeposit", QStringLiteral("设置押金：") },
            { "optAddDeposit", QStringLiteral("增加押金：") } });
    AccountDepositModel* m = model.get();
    using O = AccountDepositModel::Option;
    const O order[] = { O::Set, O::Add };
    for (int i = 0; i < 2; ++i) {
        const O o = order[i];
        QObject::connect(
            f.options[size_t(i)], &QRadioButton::toggled, f.dialog, [f, m, o, i](bool on) mutable {
                if (!on)
                    return;
                m->setOption(o);
                // Both options need an amount, so the box is always visible and only changes its
                // line.
                f.placeInput(i, true);
            });
    }
    // The form starts on the first option whatever the model holds, and the handler passes that
    // choice to the model.
    f.options[0]->setChecked(true);
    QLineEdit* input = f.input;
    QObject::connect(f.ok, &QPushButton::clicked, f.dialog, [m, input] {
        m->setInput(input->text());
        if (!m->confirm()) {
            input->setFocus();
            input->selectAll();
        }
    });
    QObject::connect(f.cancel, &QPushButton::clicked, f.dialog, [m] { m->cancel(); });
    showModal(f.dialog, model, Qt::ApplicationModal);
    input->setFocus();
}

template <typename Model>
DialogServices::Factory factory(void (*open)(std::shared_ptr<Model>, QWidget*), QWidget* parent)
{
    // The parent may be destroyed before a form is asked for. The QPointer is null then, and the
    // dialog opens without an owner.
    QPointer<QWidget> owner(parent);
    return [open, owner](std::shared_ptr<DialogModel> model) {
        // A model of another type makes the cast null, and no form opens.
        if (auto m = std::dynamic_pointer_cast<Model>(model))
            open(std::move(m), owner.data());
    };
}

} // namespace

// Only factories are stored here; no widget is built until one of them is called with a model.
void registerPortTableForms(DialogServices& dialogs, QWidget* parent)
{
    dialogs.registerForm(QStringLiteral("frmGroupCall"), factory<GroupCallModel>(&openGroupCall, parent));
    dialogs.registerForm(
        QStringLiteral("frmRoamRangeSetup"), factory<RoamRangeModel>(&openRoamRange, parent));
    dialogs.registerForm(
        QStringLiteral("frmAccountDeposit"), factory<AccountDepositModel>(&openAccountDeposit, parent));
}

} // namespace quorvel::ui

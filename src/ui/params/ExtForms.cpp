/*
 * Builds six modal forms for extension services and number generation, and registers a factory for
 * each under its form name. A factory checks the model's type and passes it to the matching open
 * function, which lays out the widgets, connects them and returns once the form is shown. In five
 * of them the OK button hands the input to the model's accept(); the form stays open on a refusal
 * and is closed through the model's closeRequested signal, not by that button. The form keeps a
 * reference to its model, and the slots use a plain pointer that stays valid for that time.
 */
#include "ui/params/ExtForms.h"

#include "app/DialogServices.h"
#include "params/ExtNumberGenerator.h"
#include "params/ExtServiceDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// A fixed dialog without minimise and maximise buttons that holds its model
// while it is open and closes when the model asks.
QDialog* makeDialog(
    QWidget* parent, const std::shared_ptr<DialogModel>& model, const QString& name, const QString& caption)
{
    auto* dlg = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dlg->setObjectName(name);
    dlg->setWindowTitle(caption);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // Application modality with show() blocks the other windows but not the caller, so results
    // have to reach the model through slots.
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setProperty("model", QVariant::fromValue(static_cast<QObject*>(model.get())));
    QObject::connect(model.get(), &DialogModel::closeRequested, dlg, &QDialog::close);
    // The form keeps the model alive as long as it is shown.
    QObject::connect(dlg, &QObject::destroyed, [keep = model]() mutable { keep.reset(); });
    return dlg;
}

// Only 取消 is wired here. The accepted signal is left to the form that asks for the buttons,
// because its model may refuse the input and the dialog must then stay open.
QDialogButtonBox* okCancel(QDialog* dlg, const QString& ok = QStringLiteral("确认"))
{
    auto* buttons = new QDialogButtonBox(dlg);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("cmdOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::close);
    return buttons;
}

// Called once the widgets are in place: the size hint is taken once and frozen, so a widget added
// afterwards would be squeezed into the old size.
void showFixed(QDialog* dlg)
{
    dlg->adjustSize();
    dlg->setFixedSize(dlg->sizeHint());
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

void openWakeTime(QWidget* parent, std::shared_ptr<WakeTimeModel> model)
{
    QDialog* dlg = makeDialog(parent, model, QStringLiteral("AskWakeTime"), WakeTimeModel::title());
    auto* layout = new QVBoxLayout(dlg);
    auto* prompt = new QLabel(WakeTimeModel::prompt(), dlg);
    // With word wrap the height depends on the width, so the width is fixed to give the size hint
    // a definite value before showFixed() freezes it.
    prompt->setWordWrap(true);
    prompt->setFixedWidth(360);
    layout->addWidget(prompt);
    QLineEdit* input = lineEdit(dlg, QStringLiteral("txtInput"));
    layout->addWidget(input);
    QDialogButtonBox* buttons = okCancel(dlg, QStringLiteral("确定"));
    layout->addWidget(buttons);
    WakeTimeModel* m = model.get();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, [m, input] {
        // A refusal selects the whole text again, so the next keystroke replaces it. On success
        // nothing is done here, as closing is left to the model.
        if (!m->accept(input->text())) {
            input->selectAll();
            input->setFocus();
        }
    });
    showFixed(dlg);
}

void openLimitTime(QWidget* parent, std::shared_ptr<LimitTimeModel> model)
{
    QDialog* dlg = makeDialog(parent, model, QStringLiteral("frmLimitTime"), model->caption());
    auto* layout = new QVBoxLayout(dlg);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("限制时间："), dlg));
    QLineEdit* input = lineEdit(dlg, QStringLiteral("txtLimitTime"), QStringLiteral("0"));
    // The 0 is selected so that typing replaces it rather than adding to it.
    input->selectAll();
    row->addWidget(input);
    layout->addLayout(row);
    auto* hint = new QLabel(LimitTimeModel::hint(), dlg);
    hint->setWordWrap(true);
    hint->setFixedWidth(300);
    layout->addWidget(hint);
    QDialogButtonBox* buttons = okCancel(dlg);
    layout->addWidget(buttons);
    LimitTimeModel* m = model.get();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, [m, input] {
        if (!m->accept(input->text())) {
            input->selectAll();
            input->setFocus();
        }
    });
    showFixed(dlg);
    input->setFocus();
}

// Shows one row of eight limits that cannot be edited in place. A double click asks the model to
// open that slot, and limitsChanged brings the new values back into the grid.
void openTalkLimit(QWidget* parent, std::shared_ptr<TalkLimitModel> model)
{
    QDialog* dlg = makeDialog(parent, model, QStringLiteral("frmTalkLimit"), TalkLimitModel::caption());
    auto* layout = new QVBoxLayout(dlg);
    auto* grid = new QTableWidget(1, 8, dlg);
    grid->setObjectName(QStringLiteral("MSFlexGrid1"));
    grid->setHorizontalHeaderLabels(TalkLimitModel::slotLabels());
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < 8; ++c)
        grid->setColumnWidth(c, 40); // 600 twips
    // Eight columns of 40 plus 4 make a width of 324 pixels; the height is the header, the single
    // row and the same 4. The grid is meant to show whole at this size, so both scroll bars are
    // turned off.
    grid->setFixedSize(8 * 40 + 4, grid->horizontalHeader()->sizeHint().height() + grid->rowHeight(0) + 4);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TalkLimitModel* m = model.get();
    // Runs once now and again at limitsChanged. setItem() takes ownership of the new item and
    // deletes the one it replaces, so refilling does not pile up items.
    auto fill = [grid, m] {
        for (int c = 0; c < 8; ++c) {
            auto* item = new QTableWidgetItem(QString::number(m->limit(c)));
            item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(0, c, item);
        }
    };
    fill();
    QObject::connect(m, &TalkLimitModel::limitsChanged, grid, fill);
    QObject::connect(grid, &QTableWidget::cellDoubleClicked, dlg, [m](int, int col) { m->openSlot(col); });
    layout->addWidget(grid);
    auto* close = new QPushButton(QStringLiteral("关闭"), dlg);
    close->setObjectName(QStringLiteral("cmdClose"));
    QObject::connect(close, &QPushButton::clicked, dlg, [m] { m->close(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    showFixed(dlg);
}

void openHotType(QWidget* parent, std::shared_ptr<HotTypeModel> model)
{
    QDialog* dlg = makeDialog(parent, model, QStringLiteral("frmHotTypeSetup"), HotTypeModel::caption());
    auto* layout = new QGridLayout(dlg);
    auto* inside = new QRadioButton(QStringLiteral("内部分机："), dlg);
    inside->setObjectName(QStringLiteral("optInside"));
    auto* outside = new QRadioButton(QStringLiteral("自动出局"), dlg);
    outside->setObjectName(QStringLiteral("optOutside"));
    auto* clear = new QRadioButton(QStringLiteral("清除设置"), dlg);
    clear->setObjectName(QStringLiteral("optClear"));
    // Checked before toggled is connected; number is visible from the start, which already matches
    // this choice.
    inside->setChecked(true);
    QLineEdit* number = lineEdit(dlg, QStringLiteral("txtNumber"));
    layout->addWidget(inside, 0, 0);
    layout->addWidget(number, 0, 1);
    layout->addWidget(outside, 1, 0);
    layout->addWidget(clear, 2, 0);
    // The number box belongs to 内部分机 alone and is hidden for the other two choices, but its text
    // is kept and comes back with the choice.
    QObject::connect(inside, &QRadioButton::toggled, number, [number](bool on) {
        number->setVisible(on);
        if (on)
            number->setFocus();
    });
    QDialogButtonBox* buttons = okCancel(dlg);
    layout->addWidget(buttons, 3, 0, 1, 2);
    HotTypeModel* m = model.get();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, [m, inside, outside, number] {
        // The radio buttons share one parent and so exclude each other; with neither of the first
        // two checked, the third must be. The number text is passed along with any choice, even
        // while its box is hidden.
        const auto choice = inside->isChecked() ? HotTypeModel::Choice::Inside
            : outside->isChecked()              ? HotTypeModel::Choice::Outside
                                                : HotTypeModel::Choice::Clear;
        if (!m->accept(choice, number->text())) {
            number->selectAll();
            number->setFocus();
        }
    });
    showFixed(dlg);
    number->setFocus();
}

void openDepositRemain(QWidget* parent, std::shared_ptr<DepositRemainModel> model)
{
    QDialog* dlg
        = makeDialog(parent, model, QStringLiteral("frmDepositRemain"), DepositRemainModel::caption());
    auto* layout = new QVBoxLayout(dlg);
    auto* group = new QGroupBox(QStringLiteral("设置方式"), dlg);
    auto* g = new QHBoxLayout(group);
    auto* set = new QRadioButton(QStringLiteral("设置押金"), group);
    set->setObjectName(QStringLiteral("optSet"));
    auto* add = new QRadioButton(QStringLiteral("增加押金"), group);
    add->setObjectName(QStringLiteral("optAdd"));
    set->setChecked(true);
    g->addWidget(set);
    g->addWidget(add);
    layout->addWidget(group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("金额："), dlg));
    QLineEdit* money = lineEdit(dlg, QStringLiteral("txtMoney"), QStringLiteral("0.00"));
    money->selectAll();
    row->addWidget(money);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("注：押金金额限制在0到999之间"), dlg));
    QDialogButtonBox* buttons = okCancel(dlg);
    layout->addWidget(buttons);
    DepositRemainModel* m = model.get();
    // One flag carries the choice: true when 增加押金 is checked, false for 设置押金. The two exclude each
    // other and one is checked from the start, so there is no third case.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, [m, add, money] {
        if (!m->accept(add->isChecked(), money->text())) {
            money->selectAll();
            money->setFocus();
        }
    });
    showFixed(dlg);
    money->setFocus();
}

void openNumberGenerator(QWidget* parent, std::shared_ptr<NumberGeneratorModel> model)
{
    QDialog* dlg
        = makeDialog(parent, model, QStringLiteral("frmBatchNumber"), NumberGeneratorModel::caption());
    // Set before show(), because changing window flags on a visible widget hides it.
    dlg->setWindowFlag(Qt::WindowStaysOnTopHint);
    NumberGeneratorModel* m = model.get();
    auto* layout = new QVBoxLayout(dlg);

    auto* range = new QGroupBox(QStringLiteral("设置范围限定（物理地址0-255）"), dlg);
    auto* r = new QFormLayout(range);
    QLineEdit* beginAddr = lineEdit(range, QStringLiteral("txtBeginAddr"), m->beginAddr);
    QLineEdit* endAddr = lineEdit(range, QStringLiteral("txtEndAddr"), m->endAddr);
    r->addRow(QStringLiteral("从："), beginAddr);
    r->addRow(QStringLiteral("到："), endAddr);
    layout->addWidget(range);

    auto* numbers = new QGroupBox(QStringLiteral("选择号码区间"), dlg);
    auto* n = new QFormLayout(numbers);
    QLineEdit* beginNumber = lineEdit(numbers, QStringLiteral("txtBeginNumber"), m->beginNumber);
    QLineEdit* endNumber = lineEdit(numbers, QStringLiteral("txtEndNumber"), m->endNumber);
    n->addRow(QStringLiteral("开始号码："), beginNumber);
    n->addRow(QStringLiteral("结束号码："), endNumber);
    layout->addWidget(numbers);

    auto* avoid = new QGroupBox(QStringLiteral("被消数"), dlg);
    auto* a = new QGridLayout(avoid);
    std::array<QLineEdit*, 4> digits {};
    for (int i = 0; i < 4; ++i) {
        digits[size_t(i)] = lineEdit(avoid, QStringLiteral("txtRemoteNumber%1").arg(i));
        digits[size_t(i)]->setMaxLength(1);
        digits[size_t(i)]->setFixedWidth(40);
        a->addWidget(digits[size_t(i)], 0, i);
    }
    std::array<QCheckBox*, 7> checks {};
    for (int k = 0; k < 7; ++k) {
        checks[size_t(k)] = new QCheckBox(QStringLiteral("去掉第%1位中含被消数的号码").arg(k + 1), avoid);
        checks[size_t(k)]->setObjectName(QStringLiteral("Check1%1").arg(k));
        // Two ticks to a row, each spanning two of the four digit columns. k = 5 gives row 3,
        // column 2; its caption says position 6, while the index in the model stays 5.
        a->addWidget(checks[size_t(k)], 1 + k / 2, (k % 2) * 2, 1, 2);
    }
    layout->addWidget(avoid);

    auto* note = new QLabel(NumberGeneratorModel::note(), dlg);
    note->setObjectName(QStringLiteral("Label2"));
    note->setWordWrap(true);
    note->setFixedWidth(420);
    note->setStyleSheet(QStringLiteral("color: green"));
    layout->addWidget(note);
    QDialogButtonBox* buttons = okCancel(dlg);
    layout->addWidget(buttons);
    // The arrays are copied into the slot, since it runs after this function has returned; the
    // widgets they point to belong to the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg,
        [m, beginAddr, endAddr, beginNumber, endNumber, digits, checks] {
            // accept() takes no arguments in this model, so its fields must hold the current texts
            // and ticks before the call.
            m->beginAddr = beginAddr->text();
            m->endAddr = endAddr->text();
            m->beginNumber = beginNumber->text();
            m->endNumber = endNumber->text();
            for (int i = 0; i < 4; ++i)
                m->avoided[size_t(i)] = digits[size_t(i)]->text();
            for (int k = 0; k < 7; ++k)
                m->positions[size_t(k)] = checks[size_t(k)]->isChecked();
            // accept() may close the dialog, but WA_DeleteOnClose deletes it later through the
            // event loop, so the boxes and the model still exist for the lines below. The texts
            // are copied back on success and refusal alike.
            const bool done = m->accept();
            // The boxes show the trimmed texts.
            beginAddr->setText(m->beginAddr);
            endAddr->setText(m->endAddr);
            beginNumber->setText(m->beginNumber);
            endNumber->setText(m->endNumber);
            if (!done)
                beginAddr->setFocus();
        });
    showFixed(dlg);
}

// Wraps an open function for the registry, which knows only DialogModel. A model of another type
// fails the cast and nothing opens. The QPointer turns null when the parent is destroyed, and a
// form opened after that has no parent window.
template <class Model>
DialogServices::Factory factory(QWidget* parent, void (*open)(QWidget*, std::shared_ptr<Model>))
{
    QPointer<QWidget> owner(parent);
    return [owner, open](std::shared_ptr<DialogModel> model) {
        if (auto typed = std::dynamic_pointer_cast<Model>(model))
            open(owner, std::move(typed));
    };
}

} // namespace

// Pairs a form name with the model type it will be opened with. The two have to agree, because a
// mismatch shows up only as a form that does not open.
void registerExtForms(DialogServices& dialogs, QWidget* parent)
{
    dialogs.registerForm(QStringLiteral("AskWakeTime"), factory<WakeTimeModel>(parent, &openWakeTime));
    dialogs.registerForm(QStringLiteral("frmTalkLimit"), factory<TalkLimitModel>(parent, &openTalkLimit));
    dialogs.registerForm(QStringLiteral("frmLimitTime"), factory<LimitTimeModel>(parent, &openLimitTime));
    dialogs.registerForm(QStringLiteral("frmHotTypeSetup"), factory<HotTypeModel>(parent, &openHotType));
    dialogs.registerForm(
        QStringLiteral("frmDepositRemain"), factory<DepositRemainModel>(parent, &openDepositRemain));
    dialogs.registerForm(
        QStringLiteral("frmBatchNumber"), factory<NumberGeneratorModel>(parent, &openNumberGenerator));
}

} // namespace quorvel::ui

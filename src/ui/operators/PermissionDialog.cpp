/*
 * Manages operator accounts on one form: the combo box picks an account, its rights fill the check
 * list, and the buttons work through OperatorAccounts. The account's slot number travels as item
 * data of the combo box, and selectedSlot() reads it back as the key for those calls, with -1 for
 * no selection. Ticks in the list live only on the form until cmdSavePermission writes them. After
 * an account is added or deleted the combo box is refilled, and both selection and list are empty.
 */
#include "ui/operators/PermissionDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"
#include "operators/Operators.h"
#include "ui/operators/AddOperatorDialog.h"
#include "ui/operators/ModifyPasswordDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

const QString kSuperUser = QStringLiteral("超级用户");

// Names that cmdDelOperator refuses to delete. The match is exact, so a name with a suffix, such
// as 操作员2, is not reserved.
bool isReserved(const QString& name)
{
    return name == kSuperUser || name == QStringLiteral("管理员") || name == QStringLiteral("操作员");
}

} // namespace

PermissionDialog::PermissionDialog(
    Operators& operators, QSqlDatabase switchDb, UiServices& ui, QWidget* parent)
    : QDialog(parent)
    , m_operators(operators)
    , m_db(std::move(switchDb))
    , m_ui(ui)
{
    setObjectName(QStringLiteral("frmPermissionManage"));
    setWindowTitle(QStringLiteral("权限设置"));
    setModal(true);

    auto* current = new QGroupBox(QStringLiteral("当前登录"), this);
    m_current = new QLabel(m_operators.current().name, current);
    m_current->setObjectName(QStringLiteral("lblCurOperatorName"));
    (new QHBoxLayout(current))->addWidget(m_current);

    auto* accounts = new QGroupBox(QStringLiteral("帐号管理"), this);
    m_operator = new QComboBox(accounts);
    m_operator->setObjectName(QStringLiteral("cboOperator"));
    auto* grid = new QGridLayout(accounts);
    grid->addWidget(new QLabel(QStringLiteral("帐号名称:"), accounts), 0, 0);
    grid->addWidget(m_operator, 0, 1, 1, 2);
    const struct {
        const char* name;
        const char* caption;
        void (PermissionDialog::*slot)();
    } buttons[] = {
        { "cmdSavePermission", "保存权限", &PermissionDialog::cmdSavePermission },
        { "cmdSetDefault", "设置缺省登录", &PermissionDialog::cmdSetDefault },
        { "cmdDelDefault", "取消缺省登录", &PermissionDialog::cmdDelDefault },
        { "cmdModifyPassword", "修改密码", &PermissionDialog::cmdModifyPassword },
        { "cmdAddOperator", "新增帐号", &PermissionDialog::cmdAddOperator },
        { "cmdDelOperator", "删除帐号", &PermissionDialog::cmdDelOperator },
    };
    int i = 0;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), accounts);
        button->setObjectName(QString::fromLatin1(b.name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one of them.
        button->setAutoDefault(false);
        // Wide enough for its whole text in any style.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        // Two buttons to a row, below the name line in row 0: i = 0 gives row 1, column 0, and i =
        // 5 gives row 3, column 1.
        grid->addWidget(button, 1 + i / 2, i % 2);
        connect(button, &QPushButton::clicked, this, b.slot);
        ++i;
    }

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    QFont songti(QStringLiteral("SimSun"));
    songti.setPointSize(12);
    m_list->setFont(songti);

    auto* left = new QVBoxLayout;
    left->addWidget(current);
    left->addWidget(accounts);
    left->addStretch(1);
    auto* lay = new QHBoxLayout(this);
    lay->addLayout(left);
    lay->addWidget(m_list, 1);
    resize(640, 420);

    reloadOperators();
    connect(m_operator, &QComboBox::currentIndexChanged, this, &PermissionDialog::showRights);
}

QPushButton* PermissionDialog::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void PermissionDialog::reloadOperators()
{
    // Adding the first item to an empty combo box selects it and emits currentIndexChanged; the
    // blocker keeps showRights() from querying rights in the middle of the refill.
    const QSignalBlocker block(m_operator);
    m_operator->clear();
    for (const auto& a : OperatorAccounts(m_db).accounts())
        m_operator->addItem(a.name, a.slot);
    // Undoes that automatic selection, so no account is acted on until the operator picks one.
    // Signals are still blocked, so the rights list is not cleared by this; callers do that
    // themselves.
    m_operator->setCurrentIndex(-1);
}

int PermissionDialog::selectedSlot() const
{
    return m_operator->currentIndex() < 0 ? -1 : m_operator->currentData().toInt();
}

// Runs at a change of selection and rebuilds the list from the database, so ticks that were not
// saved are dropped when another account is picked.
void PermissionDialog::showRights()
{
    m_list->clear();
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    for (const auto& r : OperatorAccounts(m_db).rights(slot)) {
        auto* item = new QListWidgetItem(r.rightName, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(r.granted ? Qt::Checked : Qt::Unchecked);
    }
}

void PermissionDialog::cmdSavePermission()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    // The super user is told apart by name, not by slot. Its ticks can be changed on screen but
    // are not written.
    if (m_operator->currentText() == kSuperUser) {
        m_ui.messageBox(MsgIcon::Warning, windowTitle(),
            QStringLiteral("超级用户权限不能修改，默认开放所有权限，以免误操作导致不能修改其它帐号！"));
        return;
    }
    // The list itself is the source: a row gives the right's name and its tick, so the row text
    // must stay exactly the name that rights() returned.
    QList<QPair<QString, bool>> rights;
    for (int i = 0; i < m_list->count(); ++i)
        rights.append({ m_list->item(i)->text(), m_list->item(i)->checkState() == Qt::Checked });
    OperatorAccounts(m_db).saveRights(slot, rights);
}

void PermissionDialog::cmdSetDefault()
{
    const int slot = selectedSlot();
    if (slot >= 0)
        OperatorAccounts(m_db).setDefaultLogin(slot);
}

// Needs no selection, since the call names no slot.
void PermissionDialog::cmdDelDefault()
{
    OperatorAccounts(m_db).clearDefaultLogin();
}

void PermissionDialog::cmdModifyPassword()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    ModifyPasswordDialog dialog(m_db, m_ui, slot, m_operator->currentText(), this);
    dialog.exec();
}

void PermissionDialog::cmdAddOperator()
{
    const std::optional<int> slot = OperatorAccounts(m_db).firstFreeSlot();
    if (!slot) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(), QStringLiteral("已超出新增最大帐号数！"));
        return;
    }
    // The names come from the combo box, not from a fresh query, so they are as current as the
    // last reloadOperators().
    QStringList names;
    for (int i = 0; i < m_operator->count(); ++i)
        names << m_operator->itemText(i);
    AddOperatorDialog dialog(m_db, m_ui, *slot, names, this);
    dialog.exec();
    if (dialog.bAddSucceed()) {
        reloadOperators();
        // The refill ran with signals blocked, so without this line the rights of the account
        // shown before would stay in the list.
        m_list->clear();
        m_ui.messageBox(
            MsgIcon::Information, windowTitle(), QStringLiteral("帐户新增成功！请继续修改新增帐号的权限。"));
    }
}

void PermissionDialog::cmdDelOperator()
{
    const int slot = selectedSlot();
    const QString name = m_operator->currentText();
    if (slot < 0) {
        m_ui.messageBox(
            MsgIcon::Information, windowTitle(), QStringLiteral("未选择帐号，请先选择一个帐号！"));
        return;
    }
    // The checks run from a missing selection to the account in use to the reserved names, and the
    // first that applies gives the only message. The account in use is recognised by its name.
    if (name == m_operators.current().name) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(),
            QStringLiteral("不能删除正在使用的帐号，如确要删除，请登录其它帐号删除！"));
        return;
    }
    if (isReserved(name)) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(),
            QStringLiteral("{") + name + QStringLiteral("}帐号是系统保留的帐号，不能删除！"));
        return;
    }
    OperatorAccounts(m_db).deleteAccount(slot);
    m_list->clear();
    reloadOperators();
}

} // namespace quorvel::ui

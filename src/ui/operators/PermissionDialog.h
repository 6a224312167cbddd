#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel {
class Operators;
class UiServices;
} // namespace quorvel

namespace quorvel::ui {

// frmPermissionManage, "权限设置": the accounts of UserRight, their rights,
// the default login, new accounts, deleted accounts and passwords. Saved
// rights of the operator logged in take effect at the next login.
class PermissionDialog : public QDialog {
    Q_OBJECT
public:
    PermissionDialog(Operators& operators, QSqlDatabase switchDb, UiServices& ui, QWidget* parent = nullptr);

    QComboBox* operatorBox() const { return m_operator; }
    QListWidget* rightsList() const { return m_list; }
    QPushButton* button(const QString& objectName) const;

    void cmdSavePermission();
    void cmdSetDefault();
    void cmdDelDefault();
    void cmdModifyPassword();
    void cmdAddOperator();
    void cmdDelOperator();

private:
    void reloadOperators();
    void showRights();
    int selectedSlot() const;

    Operators& m_operators;
    QSqlDatabase m_db;
    UiServices& m_ui;
    QLabel* m_current = nullptr;
    QComboBox* m_operator = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace quorvel::ui

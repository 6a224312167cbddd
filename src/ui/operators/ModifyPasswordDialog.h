#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

namespace quorvel {
class UiServices;
}

namespace quorvel::ui {

// frmModifyPassword, "修改密码": the account of slot sCol gets a new
// password once its original one checks.
class ModifyPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ModifyPasswordDialog(QSqlDatabase switchDb, UiServices& ui, int sCol, const QString& sOperatorName,
        QWidget* parent = nullptr);

    QLineEdit* originalBox() const { return m_original; }
    QLineEdit* resetBox() const { return m_reset; }
    QPushButton* okButton() const { return m_ok; }

private:
    void confirm();

    QSqlDatabase m_db;
    UiServices& m_ui;
    int m_slot;
    QLineEdit* m_original = nullptr;
    QLineEdit* m_reset = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace quorvel::ui

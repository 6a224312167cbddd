/*
 * Declares the modal form that collects a name and a password entered twice, and keeps what its
 * confirm step needs to store them: database handle, target slot and the names already taken.
 * Accessors expose the input widgets and the outcome.
 */
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QLineEdit;
class QPushButton;

namespace quorvel {
class UiServices;
}

namespace quorvel::ui {

// frmAddOperator, "新增帐号": a new account in the free slot sCol.
// bAddSucceed() tells whether it was written.
class AddOperatorDialog : public QDialog {
    Q_OBJECT
public:
    AddOperatorDialog(QSqlDatabase switchDb, UiServices& ui, int sCol, QStringList existingNames,
        QWidget* parent = nullptr);

    bool bAddSucceed() const { return m_added; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* passwordBox() const { return m_password; }
    QLineEdit* verifyBox() const { return m_verify; }
    QPushButton* okButton() const { return m_ok; }

private:
    void confirm();

    QSqlDatabase m_db;
    // Held by reference, so it must outlive the dialog.
    UiServices& m_ui;
    int m_slot;
    QStringList m_names;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_verify = nullptr;
    QPushButton* m_ok = nullptr;
    // Stays false after a cancel or a failed write.
    bool m_added = false;
};

} // namespace quorvel::ui

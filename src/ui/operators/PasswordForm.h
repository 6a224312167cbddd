#pragma once

#include <QString>

class QDialog;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel::ui {

// The pieces the account dialogs share: a password box, and the dialog laid
// out as its form over a row of 确认 and 取消.

// A line edit named objectName in which what is typed shows as dots.
QLineEdit* newPasswordBox(const QString& objectName, QWidget* parent);

// Lays dialog out as form over 确认 (cmdOK, the default button) and 取消
// (cmdCancel, which rejects the dialog). Returns 确认 for the dialog to
// connect to its own check.
QPushButton* layOutWithOkCancel(QDialog* dialog, QFormLayout* form);

} // namespace quorvel::ui

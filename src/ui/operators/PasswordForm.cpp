/*
 * Supplies the password box and the common layout of the account dialogs. The cancel button is
 * wired here, while 确认 is returned unconnected, so it does nothing until the calling dialog
 * connects it.
 */
#include "ui/operators/PasswordForm.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::ui {

QLineEdit* newPasswordBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QPushButton* layOutWithOkCancel(QDialog* dialog, QFormLayout* form)
{
    auto* ok = new QPushButton(QStringLiteral("确认"), dialog);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(dialog);
    // form arrives without a parent layout, and adding it here hands it to lay, which the dialog
    // owns.
    lay->addLayout(form);
    lay->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

} // namespace quorvel::ui

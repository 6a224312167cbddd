/*
 * Builds a configured file dialog and runs it modally to get one file name. Both name functions go
 * through make(), which puts a proxy model between the dialog's file system model and its views to
 * rewrite the date column.
 */
#include "ui/FileDialogs.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <memory>

namespace quorvel::ui {

namespace {

// The file system model's date column in the program's one form.
class DateColumnProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other columns and roles, such as icons and alignment, pass through unchanged.
        if (index.column() == kDateColumn && role == Qt::DisplayRole) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime when = files->lastModified(mapToSource(index));
                // An invalid time falls through to the model's own text.
                if (when.isValid())
                    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kDateColumn = 3; // name, size, type, date modified
};

} // namespace

QFileDialog* FileDialogs::make(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
    const QString& directoryOrFile, const QString& filter)
{
    auto* dialog = new QFileDialog(parent, title, directoryOrFile, filter);
    // The proxy model below works only in Qt's own dialog; a native one would ignore it.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLocale(QLocale());
    dialog->setAcceptMode(mode);
    // Saving must accept a name that does not exist yet; opening must not.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The dialog does not own its proxy, so it is made the parent and deletes it.
    dialog->setProxyModel(new DateColumnProxy(dialog));
    return dialog;
}

QString FileDialogs::openFileName(
    QWidget* parent, const QString& title, const QString& directory, const QString& filter)
{
    // Deletes the dialog on return; otherwise each call would leave one behind until the parent
    // goes.
    std::unique_ptr<QFileDialog> dialog(make(parent, QFileDialog::AcceptOpen, title, directory, filter));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

QString FileDialogs::saveFileName(
    QWidget* parent, const QString& title, const QString& suggested, const QString& filter)
{
    std::unique_ptr<QFileDialog> dialog(make(parent, QFileDialog::AcceptSave, title, suggested, filter));
    // Cancelling and an empty selection give the same empty result.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

} // namespace quorvel::ui

#pragma once

#include <QFileDialog>
#include <QString>

namespace quorvel::ui {

// The program's file dialogs: Qt's own dialog (the same on every desktop),
// in the program's locale, its date column as yyyy-MM-dd hh:mm:ss whatever
// the system's locale.
class FileDialogs {
public:
    // An open or save dialog, not yet shown (for callers that need the
    // object, and for tests).
    static QFileDialog* make(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
        const QString& directoryOrFile, const QString& filter);

    // The chosen file, or an empty text when cancelled.
    static QString openFileName(
        QWidget* parent, const QString& title, const QString& directory, const QString& filter);
    static QString saveFileName(
        QWidget* parent, const QString& title, const QString& suggested, const QString& filter);
};

} // namespace quorvel::ui

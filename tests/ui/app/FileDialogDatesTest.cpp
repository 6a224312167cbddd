// The program's file dialogs show a file's date as yyyy-MM-dd hh:mm:ss,
// whatever locale the system or the process was started with.
#include "WaitFor.h"
#include "ui/FileDialogs.h"

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;

// Gives one file a known modification time and has open and save dialogs list its folder under
// three default locales. The date is read through each dialog's proxy model, as the view would
// show it, and not from the file system model beneath. The folder is read in the background, so
// the text is polled for until it matches.
TEST(FileDialogDates, TheDateColumnReadsYearMonthDayInEveryLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Bill-20261231.db"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush(); // the write's own time must not replace the one set below
    // With the 31st as the day, a swapped day and month could not pass for a valid date.
    const QDateTime when(QDate(2026, 12, 31), QTime(12, 11, 18));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    // The default locale belongs to the whole process, so the one found here is put back at the
    // end for the tests that follow.
    const QLocale before;
    for (const QLocale& locale : { QLocale(QLocale::English, QLocale::UnitedKingdom),
             QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China) }) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        for (QFileDialog::AcceptMode mode : { QFileDialog::AcceptOpen, QFileDialog::AcceptSave }) {
            std::unique_ptr<QFileDialog> dialog(ui::FileDialogs::make(
                nullptr, mode, QStringLiteral("恢复"), dir.path(), QStringLiteral("*.db")));
            // A native dialog would draw its own list and ignore the proxy model.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QAbstractProxyModel* proxy = dialog->proxyModel();
            ASSERT_NE(proxy, nullptr);
            auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
            ASSERT_NE(files, nullptr);
            QString shown;
            EXPECT_TRUE(waitFor([&] {
                // Column 3 of QFileSystemModel is the modification date. The index is looked up
                // again at each try, because the file may not be listed yet.
                const QModelIndex i = proxy->mapFromSource(files->index(path, 3));
                shown = proxy->data(i, Qt::DisplayRole).toString();
                return shown == QStringLiteral("2026-12-31 12:11:18");
            })) << shown.toStdString()
                << " (the model itself says " << files->data(files->index(path, 3)).toString().toStdString()
                << ")";
        }
    }
    QLocale::setDefault(before);
}

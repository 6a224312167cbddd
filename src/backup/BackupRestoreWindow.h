#pragma once

#include "backup/DatabaseKind.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace quorvel {
class Clock;
class UiServices;
} // namespace quorvel

namespace quorvel::backup {

class BackupEngine;

// frmBackupRestore: the window of Quorvelbak. One button compacts and repairs
// both databases; the frames "备份" and "恢复" hold a button for each database;
// Label1 at the bottom says what is going on. Every dialog and message goes
// through UiServices.
class BackupRestoreWindow : public QDialog {
    Q_OBJECT
public:
    BackupRestoreWindow(BackupEngine& engine, UiServices& ui, const Clock& clock, QWidget* parent = nullptr);

    // The title of the tool's message boxes.
    static QString programTitle();

    void backupDatabase(DatabaseKind kind, QPushButton* button);
    void restoreDatabase(DatabaseKind kind, QPushButton* button);
    void compactDatabases();

private:
    void setStatus(const QString& text);
    bool refuseWhileRunning();

    BackupEngine& m_engine;
    UiServices& m_ui;
    const Clock& m_clock;
    QPushButton* m_cmdRepair = nullptr;
    QLabel* m_label1 = nullptr;
};

} // namespace quorvel::backup

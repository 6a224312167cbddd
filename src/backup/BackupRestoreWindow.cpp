/*
 * Shows the backup tool's dialog and drives the engine from its buttons: back up or restore either
 * of two databases, or compact both. Each action runs inside the click handler, with its button
 * disabled until the outcome is known, and turns the engine's result into status text and a
 * message box. Restoring and compacting first ask whether the main program is running; backing up
 * does not. The texts for each database come from one table looked up by kind, so the same methods
 * serve both.
 */
#include "backup/BackupRestoreWindow.h"

#include "app/Clock.h"
#include "app/UiServices.h"
#include "backup/BackupEngine.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel::backup {

namespace {

const QString kAllDone = QStringLiteral("所有操作完成");

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(32);
    return b;
}

// The buttons arrive as children of parent; adding them to the frame's layout makes the frame
// their parent.
QGroupBox* makeFrame(
    QWidget* parent, const char* name, const QString& caption, QPushButton* upper, QPushButton* lower)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("宋体"), 9);
    font.setBold(true);
    frame->setFont(font);
    // The buttons keep the window's own font; only the frame's caption is bold.
    upper->setFont(parent->font());
    lower->setFont(parent->font());
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(upper);
    layout->addWidget(lower);
    return frame;
}

} // namespace

// Caption of the message boxes shown here; the dialog's own title is a different text, set in the
// constructor.
QString BackupRestoreWindow::programTitle()
{
    return QStringLiteral("Quorvelbak");
}

BackupRestoreWindow::BackupRestoreWindow(
    BackupEngine& engine, UiServices& ui, const Clock& clock, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_ui(ui)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("frmBackupRestore"));
    setWindowTitle(QStringLiteral("QuorvelSuite备份恢复工具"));

    m_cmdRepair = makeButton(this, "cmdRepair", QStringLiteral("数据库修复压缩"));
    m_cmdRepair->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    m_cmdRepair->setIconSize(QSize(32, 32));
    m_cmdRepair->setMinimumHeight(56);

    auto* backupSwitch = makeButton(this, "cmdBackupSwitch", QStringLiteral("参数数据库"));
    auto* backupBill = makeButton(this, "cmdBackupBill", QStringLiteral("话单数据库"));
    auto* restoreSwitch = makeButton(this, "cmdRestoreSwitch", QStringLiteral("参数数据库"));
    auto* restoreBill = makeButton(this, "cmdRestoreBill", QStringLiteral("话单数据库"));

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // The label starts empty and the dialog takes its size from its contents, so this reserves
    // room for the status texts.
    m_label1->setMinimumWidth(320);

    auto* frames = new QHBoxLayout;
    frames->addWidget(makeFrame(this, "fraBackup", QStringLiteral("备份"), backupSwitch, backupBill));
    frames->addWidget(makeFrame(this, "fraRestore", QStringLiteral("恢复"), restoreSwitch, restoreBill));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cmdRepair);
    layout->addLayout(frames);
    layout->addWidget(m_label1);
    // Ties the dialog to its size hint: the user cannot resize it, and it follows the contents
    // when they change.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_cmdRepair, &QPushButton::clicked, this, [this] { compactDatabases(); });
    // The four backup and restore buttons are not kept as members; each lambda carries its own
    // button so that the method can disable and re-enable it. The buttons are descendants of this
    // dialog, which owns them.
    connect(backupSwitch, &QPushButton::clicked, this,
        [this, backupSwitch] { backupDatabase(DatabaseKind::Switch, backupSwitch); });
    connect(backupBill, &QPushButton::clicked, this,
        [this, backupBill] { backupDatabase(DatabaseKind::Bill, backupBill); });
    connect(restoreSwitch, &QPushButton::clicked, this,
        [this, restoreSwitch] { restoreDatabase(DatabaseKind::Switch, restoreSwitch); });
    connect(restoreBill, &QPushButton::clicked, this,
        [this, restoreBill] { restoreDatabase(DatabaseKind::Bill, restoreBill); });
}

// The engine call that follows blocks the event loop, so an ordinary queued repaint would show the
// text only after the work was over. repaint() draws it at once.
void BackupRestoreWindow::setStatus(const QString& text)
{
    m_label1->setText(text);
    m_label1->repaint();
}

// Returns true when the action must not go on, with the user already told; the caller then only
// has to re-enable its button and leave.
bool BackupRestoreWindow::refuseWhileRunning()
{
    if (!m_engine.programRunning())
        return false;
    m_ui.messageBox(MsgIcon::Warning, programTitle(), programRunningText());
    return true;
}

void BackupRestoreWindow::backupDatabase(DatabaseKind kind, QPushButton* button)
{
    const KindTexts& t = kindTexts(kind);
    button->setEnabled(false);
    // The proposed name is built from the database kind and today's date, taken from the clock
    // passed in rather than from the system directly.
    const auto target
        = m_ui.saveFileDialog(QString(), QString(), proposedBackupName(kind, m_clock.now().date()));
    // No target means the dialog was cancelled: nothing has been written and the status line is
    // still as it was.
    if (!target) {
        button->setEnabled(true);
        return;
    }
    setStatus(t.backingUp);
    const BackupResult r = m_engine.backup(kind, *target);
    if (!r.ok()) {
        button->setEnabled(true);
        m_ui.messageBox(MsgIcon::None, programTitle(), r.failureText());
        return;
    }
    setStatus(kAllDone);
    m_ui.messageBox(MsgIcon::Information, programTitle(), t.backupDone);
    button->setEnabled(true);
}

void BackupRestoreWindow::restoreDatabase(DatabaseKind kind, QPushButton* button)
{
    const KindTexts& t = kindTexts(kind);
    button->setEnabled(false);
    // Asked before the file dialog, so that the user does not pick a file only to be refused
    // afterwards.
    if (refuseWhileRunning()) {
        button->setEnabled(true);
        return;
    }
    const auto source = m_ui.openFileDialog(QString(), t.openFilter);
    if (!source) {
        button->setEnabled(true);
        return;
    }
    // The refusals come before the status line changes.
    BackupResult r;
    // The database in use is ruled out as a source first; checkKind() is asked only about other
    // files. Either refusal leaves r not ok, so restore() is skipped and the switch below reports
    // the reason.
    if (m_engine.isLiveFile(kind, *source))
        r = BackupResult::of(BackupResult::Status::LiveFile);
    else
        r = m_engine.checkKind(kind, *source);
    if (r.ok()) {
        setStatus(t.restoring);
        r = m_engine.restore(kind, *source);
    }
    // Every outcome passes through here, so the button is usable again whichever message follows.
    button->setEnabled(true);
    switch (r.status) {
    case BackupResult::Status::Done:
        setStatus(kAllDone);
        m_ui.messageBox(MsgIcon::Information, programTitle(), t.restoreDone);
        break;
    case BackupResult::Status::LiveFile:
        m_ui.messageBox(MsgIcon::Warning, programTitle(), t.liveFileRefused);
        break;
    case BackupResult::Status::WrongKind:
        m_ui.messageBox(MsgIcon::Warning, programTitle(), t.wrongKind);
        break;
    // Still possible after refuseWhileRunning() said no, since the program can be started while
    // the file dialog is open. The status line is cleared because it may already say that a
    // restore is under way.
    case BackupResult::Status::ProgramRunning:
        setStatus(QString());
        m_ui.messageBox(MsgIcon::Warning, programTitle(), programRunningText());
        break;
    case BackupResult::Status::Unusable:
        setStatus(QString());
        m_ui.messageBox(MsgIcon::Warning, programTitle(), r.description);
        break;
    case BackupResult::Status::Failed:
        setStatus(QString());
        m_ui.messageBox(MsgIcon::None, programTitle(), r.failureText());
        break;
    }
}

void BackupRestoreWindow::compactDatabases()
{
    m_cmdRepair->setEnabled(false);
    if (refuseWhileRunning()) {
        m_cmdRepair->setEnabled(true);
        return;
    }
    // Collected over both databases, so that a failure on the first does not keep the second from
    // being compacted and a single message tells the whole outcome.
    QStringList failures;
    QStringList done;
    for (DatabaseKind kind : { DatabaseKind::Switch, DatabaseKind::Bill }) {
        const KindTexts& t = kindTexts(kind);
        setStatus(t.compacting);
        const BackupResult r = m_engine.compact(kind);
        if (r.ok())
            done << t.compactDone;
        else if (r.status == BackupResult::Status::ProgramRunning)
            failures << t.compactFailed + programRunningText();
        else
            failures << t.compactFailed + r.failureText();
    }
    setStatus(kAllDone);
    // Failures are listed before successes, one per line: if Switch succeeds and Bill fails, the
    // warning shows Bill's failure first and then Switch's success. The short success message
    // appears only when both worked.
    if (failures.isEmpty())
        m_ui.messageBox(MsgIcon::Information, programTitle(), QStringLiteral("数据库压缩修复完成！"));
    else
        m_ui.messageBox(MsgIcon::Warning, programTitle(), (failures + done).join(QLatin1Char('\n')));
    m_cmdRepair->setEnabled(true);
}

} // namespace quorvel::backup

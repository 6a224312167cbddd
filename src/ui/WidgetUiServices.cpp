/*
 * Carries out the program's user-interface requests with Qt widgets: dialogs that wait for an
 * answer, a notice nobody waits for, the wait cursor and a progress window. The waiting calls
 * translate the dialog's result into the interface's own types, a cancelled one into Cancel or
 * nullopt. progress() builds the progress window at first use and later calls reuse it; its close
 * event travels through closedByHand to the hook in m_progressClosed. Parent and progress window
 * are held by QPointer, so Qt may destroy either first and the pointer turns null.
 */
#include "ui/WidgetUiServices.h"

#include "ui/FileDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel::ui {

// frmProgressBar: one bar filling a fixed, always-on-top window. Closing the
// window only hides it; the sender that watches it then stops.
class ProgressDialog : public QWidget {
public:
    explicit ProgressDialog(QWidget* parent)
        : QWidget(parent,
            Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                | Qt::MSWindowsFixedSizeDialogHint)
    {
        setObjectName(QStringLiteral("frmProgressBar"));
        setWindowTitle(QStringLiteral("发送进度（关闭本窗口可中断传输过程）"));
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("pgrBar"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->addWidget(bar);
        // 17400 x 375 twips at 15 twips a pixel; 3200 twips from the top.
        // On a screen narrower than that (1024x768) it keeps a margin of the
        // screen's width.
        int width = 1160;
        if (const QScreen* s = QGuiApplication::primaryScreen())
            width = qMin(width, s->availableGeometry().width() - 24);
        // A screen with 1024 pixels available gives 1000, one with 1920 keeps 1160. The height is
        // 375 / 15 = 25 for the bar plus the layout's margins of 4 above and below.
        setFixedSize(qMax(width, 200), 25 + 8);
        if (const QScreen* s = QGuiApplication::primaryScreen()) {
            // The 6 allows for the window's frame: at 1160 on a screen 1920 wide, left is (1920 -
            // 1166) / 2 = 377.
            const int left = (s->geometry().width() - (width + 6)) / 2; // 17490 twips at 1160
            move(qMax(0, left), 3200 / 15);
        }
    }
    QProgressBar* bar;
    // Called from closeEvent(). QWidget::hide() sends no close event, so hideProgress() at the end
    // of a job does not count as a cancel.
    std::function<void()> closedByHand;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Closing only hides the window; the job it shows is cancelled.
        event->accept();
        // Qt hides the window after this handler returns, so progressVisible() is still true while
        // the hook runs.
        if (closedByHand)
            closedByHand();
    }
};

namespace {

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    }
    // A value no case covers gets no icon; leaving out a default lets the compiler warn when
    // MsgIcon grows.
    return QMessageBox::NoIcon;
}

} // namespace

WidgetUiServices::WidgetUiServices(QWidget* parent)
    : m_parent(parent)
{ }

WidgetUiServices::~WidgetUiServices()
{
    // If the parent has already destroyed the window, the QPointer is null and the delete does
    // nothing. Deleting it here also ensures that the callback holding this object's pointer does
    // not outlive it.
    delete m_progress;
}

void WidgetUiServices::setParentWidget(QWidget* parent)
{
    m_parent = parent;
    // setParent() without flags would drop the window type and embed the progress window in the
    // parent. Changing the parent also hides it until the next show().
    if (m_progress)
        m_progress->setParent(parent, m_progress->windowFlags());
}

QWidget* WidgetUiServices::progressWindow() const
{
    return m_progress;
}

void WidgetUiServices::showNotice(MsgIcon icon, const QString& title, const QString& text)
{
    // Not modal and not waited for: the caller goes on at once, and the box
    // deletes itself when the operator closes it.
    auto* box = new QMessageBox(toQt(icon), title, text, QMessageBox::Ok, m_parent);
    box->setObjectName(QStringLiteral("noticeBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

MsgAnswer WidgetUiServices::messageBox(
    MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, m_parent);
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // exec() runs an event loop of its own, so timers and signals still arrive while the caller
    // waits. Esc stands for the escape button Qt picks: Ok when it is alone, No beside Yes, Cancel
    // where there is one.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return MsgAnswer::Cancel;
    }
}

std::optional<QString> WidgetUiServices::inputBox(
    const QString& prompt, const QString& title, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // The flag, not the text, tells a cancel: an empty entry confirmed with OK comes back as an
    // empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> WidgetUiServices::openFileDialog(const QString& title, const QString& filter)
{
    const QString path = FileDialogs::openFileName(m_parent, title, QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> WidgetUiServices::saveFileDialog(
    const QString& title, const QString& filter, const QString& suggested)
{
    const QString path = FileDialogs::saveFileName(m_parent, title, suggested, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void WidgetUiServices::setBusy(bool busy)
{
    // Qt stacks override cursors, so only a change of state pushes or pops one. Calls do not nest:
    // after two setBusy(true), a single setBusy(false) restores the cursor.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

ProgressDialog* WidgetUiServices::progress()
{
    if (!m_progress) {
        m_progress = new ProgressDialog(m_parent);
        // The hook is read when the window closes, so one set after the window was built still
        // takes effect.
        m_progress->closedByHand = [this] {
            if (m_progressClosed)
                m_progressClosed();
        };
    }
    return m_progress;
}

void WidgetUiServices::showProgress(int maximum)
{
    // With a maximum of 0 the bar shows a busy indicator, its minimum being 0 too.
    progress()->bar->setMaximum(maximum);
    progress()->bar->setValue(0);
    progress()->show();
}

void WidgetUiServices::setProgressValue(int value)
{
    // Builds the window if need be but does not show it, so a value arriving after the operator
    // closed it does not bring it back.
    progress()->bar->setValue(value);
}

void WidgetUiServices::hideProgress()
{
    // Asks the pointer rather than progress(), which would build a window just to hide it.
    if (m_progress)
        m_progress->hide();
}

bool WidgetUiServices::progressVisible() const
{
    return m_progress && m_progress->isVisible();
}

} // namespace quorvel::ui

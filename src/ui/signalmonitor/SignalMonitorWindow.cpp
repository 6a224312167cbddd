/*
 * Shows the session's monitored lines in a table and lets the user send a line by hand. The
 * constructor builds the widgets once; open() then empties the model, installs a sink that feeds
 * it and switches monitoring on. The pause box only switches monitoring, so the sink and the rows
 * stay. Closing goes through stop(), which keeps the position and switches monitoring off, and the
 * destructor takes the sink out. The session is used right up to the destructor, so it must
 * outlive the window.
 */
#include "ui/signalmonitor/SignalMonitorWindow.h"

#include "Session.h"
#include "app/Settings.h"
#include "link/SwitchLink.h"
#include "ui/signalmonitor/SignalMonitorModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

constexpr int kTwipsPerPixel = 15;

// Whole pixels, the fraction dropped: 12855 and 7575 give 857 by 505, and 1400 gives 93.
int toPixels(int twips)
{
    return twips / kTwipsPerPixel;
}

} // namespace

SignalMonitorWindow::SignalMonitorWindow(Session& session, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmSignalMonitor"));
    setWindowTitle(QStringLiteral("信令监控"));
    resize(toPixels(12855), toPixels(7575));

    m_model = new SignalMonitorModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("msgCont"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_list->setColumnWidth(SignalMonitorModel::TimeStampColumn, toPixels(1400));
    // The received and the sent lines share the rest of the width equally,
    // however wide the window is.
    m_list->horizontalHeader()->setSectionResizeMode(
        SignalMonitorModel::ReceivedColumn, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(SignalMonitorModel::SentColumn, QHeaderView::Stretch);
    m_list->setWordWrap(false);

    m_pause = new QCheckBox(QStringLiteral("暂停监控"), this);
    m_pause->setObjectName(QStringLiteral("chkPause"));
    m_clear = new QPushButton(QStringLiteral("清空数据"), this);
    m_clear->setObjectName(QStringLiteral("cmdClear"));
    m_send = new QLineEdit(this);
    m_send->setObjectName(QStringLiteral("txtSend"));
    QFont songti(QStringLiteral("SimSun"));
    songti.setPointSizeF(10.5);
    m_send->setFont(songti);
    m_sendButton = new QPushButton(QStringLiteral("发送"), this);
    m_sendButton->setObjectName(QStringLiteral("cmdSend"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pause);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_send, 1);
    bottom->addWidget(m_sendButton);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_list, 1);
    lay->addLayout(bottom);

    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) { m_session.setMonitorOn(!paused); });
    connect(m_clear, &QPushButton::clicked, m_model, &SignalMonitorModel::clear);
    // The display text of the clicked cell replaces what is in the send box. A cell that is blank
    // because its line went the other way empties the box.
    connect(m_list, &QTableView::doubleClicked, this,
        [this](const QModelIndex& index) { m_send->setText(index.data().toString()); });
    connect(m_sendButton, &QPushButton::clicked, this,
        [this] { m_session.link().SendCommand(m_send->text().trimmed()); });
    // Enter goes through the button's click, so both ways of sending share the one handler above.
    connect(m_send, &QLineEdit::returnPressed, m_sendButton, &QPushButton::click);
}

SignalMonitorWindow::~SignalMonitorWindow()
{
    // Deleted with the main window while open: no line may reach it after.
    if (isVisible())
        stop();
    // The sink captures this window and closing leaves it installed, so it is taken out here even
    // when the window is already closed.
    m_session.setMonitorSink({});
}

void SignalMonitorWindow::open()
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Unchecking emits toggled only when the box was checked, so monitoring is also switched on
    // explicitly below.
    m_pause->setChecked(false);
    m_model->clear();
    m_session.setMonitorSink(
        [this](Session::MonitorDirection d, const QString& timeStamp, const QString& line) {
            if (d == Session::MonitorDirection::Received)
                m_model->addReceived(timeStamp, line);
            else
                m_model->addSent(timeStamp, line);
        });
    m_session.setMonitorOn(true);
    // Its own size, and the place it was left at, on the screen however
    // small the screen is (a place kept from a larger screen is pulled in).
    const Settings& s = m_session.settings();
    QRect place(QPoint(toPixels(s.read(key::MonitorLeft)), toPixels(s.read(key::MonitorTop))),
        QSize(toPixels(12855), toPixels(7575)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        place.setSize(place.size().boundedTo(room.size()));
        // At least its title and a corner stay on the screen.
        place.moveLeft(qBound(room.left(), place.left(), room.right() - 160));
        // With a free area of 1920 by 1040 starting at 0, 0, left is held to 0..1759 and top to
        // 0..959, because right() and bottom() are the last pixels inside, 1919 and 1039.
        place.moveTop(qBound(room.top(), place.top(), room.bottom() - 80));
    }
    resize(place.size());
    move(place.topLeft());
    show();
    raise();
}

void SignalMonitorWindow::stop()
{
    Settings& s = m_session.settings();
    // Kept in twips, and open() gets the same pixel back: 100 is written as 1500 and read as 100.
    // x() and move() both count the window frame, so the place does not creep from one opening to
    // the next.
    s.write(key::MonitorLeft, x() * kTwipsPerPixel);
    s.write(key::MonitorTop, y() * kTwipsPerPixel);
    m_session.setMonitorOn(false);
}

void SignalMonitorWindow::closeEvent(QCloseEvent* event)
{
    stop();
    // The rows go with the window; the next opening starts empty.
    m_model->clear();
    event->accept();
}

} // namespace quorvel::ui

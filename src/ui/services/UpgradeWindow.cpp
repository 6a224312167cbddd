#include "ui/services/UpgradeWindow.h"

#include "services/UpgradeModel.h"
#include "ui/grid/FlexGridModel.h"
#include "ui/services/HexViewerModel.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel::ui {

UpgradeWindow::UpgradeWindow(std::unique_ptr<UpgradeModel> model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("frmOnlineUpgrade"));
    setWindowTitle(QStringLiteral("在线升级交换机固件"));

    m_load = new QPushButton(QStringLiteral("加载文件"), this);
    m_load->setObjectName(QStringLiteral("cmdLoadFile"));
    m_upgrade = new QPushButton(QStringLiteral("开始升级"), this);
    m_upgrade->setObjectName(QStringLiteral("cmdUpgrade"));
    m_upgrade->setEnabled(false);
    m_file = new QLabel(m_model->fileText(), this);
    m_file->setObjectName(QStringLiteral("lblFileUrl"));
    m_file->setStyleSheet(QStringLiteral("color: green;"));
    m_file->setWordWrap(true);

    auto* progressBox = new QGroupBox(QStringLiteral("升级进度"), this);
    progressBox->setObjectName(QStringLiteral("GroupBox2"));
    auto number = [progressBox](const char* name) {
        auto* l = new QLabel(QStringLiteral("0"), progressBox);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(50);
        return l;
    };
    m_total = number("lblTotalCount");
    m_sent = number("lblHasBeenSent");
    m_surplus = number("lblSurplus");
    m_progress = new QProgressBar(progressBox);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->hide();
    auto* counts = new QHBoxLayout;
    const std::pair<const char*, QLabel*> parts[]
        = { { "总", m_total }, { "已发送", m_sent }, { "剩余", m_surplus } };
    for (const auto& [caption, label] : parts) {
        counts->addWidget(new QLabel(QString::fromUtf8(caption), progressBox));
        counts->addWidget(label);
        counts->addWidget(new QLabel(QStringLiteral("帧"), progressBox));
        counts->addSpacing(16);
    }
    counts->addStretch();
    auto* progressLay = new QVBoxLayout(progressBox);
    progressLay->addLayout(counts);
    progressLay->addWidget(m_progress);

    auto* viewerBox = new QGroupBox(QStringLiteral("数据查看器"), this);
    viewerBox->setObjectName(QStringLiteral("GroupBox3"));
    m_hex = new HexViewerModel(this);
    auto* view = new QTableView(viewerBox);
    view->setObjectName(QStringLiteral("msgFileInfo"));
    view->setModel(m_hex);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The viewer's widths, or what the texts need in the font on screen.
    const QFontMetrics metrics(view->font());
    view->setColumnWidth(0,
        qMax(
            FlexGridModel::twipsToPixels(1000), metrics.horizontalAdvance(QStringLiteral("00000000H")) + 14));
    for (int c = 1; c <= 16; ++c)
        view->setColumnWidth(
            c, qMax(FlexGridModel::twipsToPixels(490), metrics.horizontalAdvance(QStringLiteral("WW")) + 10));
    auto* viewerLay = new QVBoxLayout(viewerBox);
    viewerLay->addWidget(view);

    connect(m_load, &QPushButton::clicked, this, [this] { m_model->loadFile(); });
    connect(m_upgrade, &QPushButton::clicked, this, [this] { m_model->upgrade(); });
    connect(m_model.get(), &UpgradeModel::fileChanged, this, [this] {
        m_file->setText(m_model->fileText());
        m_hex->setImage(m_model->image());
        m_upgrade->setEnabled(m_model->canUpgrade());
    });
    connect(m_model.get(), &UpgradeModel::countsChanged, this, &UpgradeWindow::showCounts);
    connect(m_model.get(), &UpgradeModel::runningChanged, this, [this](bool running) {
        m_progress->setVisible(running);
        m_upgrade->setEnabled(m_model->canUpgrade());
        m_load->setEnabled(!running);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(m_load);
    top->addWidget(m_upgrade);
    top->addWidget(m_file, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(progressBox);
    lay->addWidget(viewerBox, 1);
    setFixedSize(720, 600);
}

UpgradeWindow::~UpgradeWindow() = default;

void UpgradeWindow::showCounts(int total, int sent, int remaining)
{
    m_total->setText(QString::number(total));
    m_sent->setText(QString::number(sent));
    m_surplus->setText(QString::number(remaining));
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(sent);
}

void UpgradeWindow::closeEvent(QCloseEvent* event)
{
    if (m_model->confirmClose())
        event->accept();
    else
        event->ignore();
}

void UpgradeWindow::reject()
{
    // Escape closes as the close box does: asked first while upgrading.
    if (m_model->confirmClose())
        QDialog::reject();
}

} // namespace quorvel::ui

// The service windows on screen: each fits 1024x768, F12 switches the voice
// button, a click on an option tells the exchange, the hex viewer shows the
// loaded firmware, the record window its rows.
#include "JobRig.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "services/TransferReports.h"
#include "services/UpgradeModel.h"
#include "services/VoiceDownloadModel.h"
#include "services/WakeReports.h"
#include "ui/services/UpgradeWindow.h"
#include "ui/services/VoiceDownloadWindow.h"
#include "ui/services/WakeRecordWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <QUuid>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the voice, upgrade and wake record windows against a fake exchange link and an in-memory
// database. ServiceWindows brings the link up before each case and measures every window against
// the smallest screen. User prompts are not shown: answers and file names are queued beforehand,
// and the window takes them when it asks. What goes out to the exchange is read from the fake's
// list of writes. Each call here makes a connection with a new name, because Qt replaces an open
// connection whose name is used again.
QSqlDatabase switchDatabase()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
        QStringLiteral("ui-services-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    db::createSchema(db, db::DbFile::Switch);
    db::insertRow(db, QStringLiteral("SysPara"), { { "CsIndex", 42 }, { "CsValue", QStringLiteral("√") } });
    db::insertRow(
        db, QStringLiteral("InsideExt"), { { "CsIndex", 10 }, { "CsCode", QStringLiteral("8010") } });
    return db;
}

class ServiceWindows : public JobsTest {
protected:
    // The base class has to prepare the link first. The exchange's line is then scripted and given
    // time to arrive, and the supervisor's tick comes after it, so a case starts with the traffic
    // of the connection already past.
    void SetUp() override
    {
        JobsTest::SetUp();
        exchangeSends(0, QStringLiteral("CC0909"));
        run(100);
        link.supervisor().tick();
        run(200);
    }
    // The frame around a window is known only after it has been shown and its events handled, so
    // both come before measuring. The window stays open for the rest of the case.
    void fits(QWidget& w)
    {
        w.show();
        QApplication::processEvents();
        EXPECT_LE(w.frameGeometry().width(), 1024) << w.objectName().toStdString();
        EXPECT_LE(w.frameGeometry().height(), 768) << w.objectName().toStdString();
    }
    QSqlDatabase db = switchDatabase();
    TransferReports reports { link };
};

} // namespace

TEST_F(ServiceWindows, TheVoiceWindowShowsTheExchangesChoiceAndF12SwitchesTheButton)
{
    ui::VoiceDownloadWindow window(
        std::make_unique<VoiceDownloadModel>(link, reports, this->ui, TransferTiming {}, db));
    fits(window);
    auto* self = window.findChild<QRadioButton*>(QStringLiteral("optSelfRecord"));
    auto* general = window.findChild<QRadioButton*>(QStringLiteral("optGeneralVoice"));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("btnDownload"));
    ASSERT_TRUE(self && general && button);
    EXPECT_TRUE(self->isChecked());
    // The writes made while connecting are already in the list, so the case compares with this
    // count instead of expecting an empty list.
    const qsizetype before = fake->writes.size();
    run(200);
    EXPECT_EQ(fake->writes.size(), before) << "opening sends nothing";

    EXPECT_EQ(button->text(), QStringLiteral("传送自录语音文件到交换机"));
    QTest::keyClick(button, Qt::Key_F12);
    EXPECT_EQ(button->text(), QStringLiteral("传送固定语音文件到交换机"));
    // F12 is sent once to the button and once to the window itself, so the switch has to work
    // wherever the focus is. The second press brings the first caption back.
    QTest::keyClick(&window, Qt::Key_F12);
    EXPECT_EQ(button->text(), QStringLiteral("传送自录语音文件到交换机"));

    QTest::mouseClick(general, Qt::LeftButton);
    run(200);
    ASSERT_GT(fake->writes.size(), before);
    // The command goes out as plain characters closed by a carriage return.
    EXPECT_EQ(fake->writes.last(), QByteArray("CC124400\r"));
}

TEST_F(ServiceWindows, TheUpgradeWindowShowsTheLoadedFileInTheHexViewer)
{
    ui::UpgradeWindow window(std::make_unique<UpgradeModel>(link, reports, this->ui, TransferTiming {}));
    fits(window);
    auto* upgrade = window.findChild<QPushButton*>(QStringLiteral("cmdUpgrade"));
    auto* file = window.findChild<QLabel*>(QStringLiteral("lblFileUrl"));
    auto* view = window.findChild<QTableView*>(QStringLiteral("msgFileInfo"));
    ASSERT_TRUE(upgrade && file && view);
    EXPECT_FALSE(upgrade->isEnabled());
    EXPECT_EQ(file->text(), QStringLiteral("文件未加载，请加载文件再进行升级操作"));
    EXPECT_TRUE(reports.UpgradeMode());

    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 300 bytes are not a multiple of 16, so the last filled row of the viewer is only partly
    // covered by the file.
    f.write(QByteArray(300, '\x5A'));
    f.close();
    // The file name and the answer must be queued before the click, since the window asks for both
    // while the click is being handled.
    this->ui.files.enqueue(path);
    this->ui.answers.enqueue(MsgAnswer::Ok);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdLoadFile")), Qt::LeftButton);
    EXPECT_TRUE(upgrade->isEnabled());
    EXPECT_EQ(file->text(), path);
    QAbstractItemModel* hex = view->model();
    // 32 rows of 16 bytes show 512 bytes, more than the file holds; the 17th column is the
    // address. Row 31 starts at 31 * 16 = 496, which is 000001F0H.
    ASSERT_EQ(hex->rowCount(), 32);
    ASSERT_EQ(hex->columnCount(), 17);
    EXPECT_EQ(hex->headerData(0, Qt::Horizontal).toString(), QStringLiteral("地址"));
    EXPECT_EQ(hex->index(31, 0).data().toString(), QStringLiteral("000001F0H"));
    EXPECT_EQ(hex->index(18, 12).data().toString(), QStringLiteral("5A")); // byte 299
    // Byte 299 is row 18, offset 11, and sits in column 12 behind the address. The next cell is
    // past the end of the file and shows 00.
    EXPECT_EQ(hex->index(18, 13).data().toString(), QStringLiteral("00"));
}

TEST_F(ServiceWindows, TheRecordWindowListsTheReportsAndClearsOnlyWhenAsked)
{
    WakeReports wake(db, clock);
    wake.HandleWakeReport(QStringLiteral("CC8101000A071E00"));
    wake.HandleWakeReport(QStringLiteral("CC8102000A071E00"));
    // Created with new because closing deletes it; a window on the stack would be destroyed a
    // second time at the end of the case.
    auto* window = new ui::WakeRecordWindow(wake, this->ui);
    fits(*window);
    auto* view = window->findChild<QTableView*>(QStringLiteral("MSFlexGrid1"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->columnCount(), 5);
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("记录时间"));

    auto* clear = window->findChild<QPushButton*>(QStringLiteral("cmdClear"));
    // The first click is answered with Cancel and must keep both rows, the second with Ok and
    // empties the list.
    this->ui.answers.enqueue(MsgAnswer::Cancel);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(view->model()->rowCount(), 2);
    this->ui.answers.enqueue(MsgAnswer::Ok);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(this->ui.messages.last().text, QStringLiteral("确认清除所有记录吗？"));
    window->close(); // deletes itself
}

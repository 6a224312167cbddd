// The communication settings as the dialog saves them into the slots, and the
// forwarding choices taking effect in memory.
#include "ScriptedUiServices.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "setup/CommSettings.h"
#include "tickets/TicketForwarder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::setup;
using namespace quorvel::test;

namespace {

// Follows the communication settings from the dialog's boxes through CommSettings into the
// settings slots and on to the TicketForwarder. fromSlots fills the boxes and puts form defaults
// where a slot is empty, check refuses unusable ports and hosts with a message, and save writes
// the slots. The forwarder takes up a saved choice when told to read again. Every test has its own
// temporary directory, declared before the settings because they are opened on its path.
class CommSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Settings settings { dir.path() };
    ScriptedUiServices ui;
};

TEST_F(CommSettingsTest, AFreshDirectoryShowsTheFormDefaults)
{
    const CommSettings c = CommSettings::fromSlots(settings);
    EXPECT_FALSE(c.networkLink);
    EXPECT_EQ(c.linkSerialPort, 1);
    EXPECT_EQ(c.linkHost, QStringLiteral("192.168.0.100"));
    EXPECT_EQ(c.forwardChannel, 0);
    EXPECT_EQ(c.forwardSerialPort, 2);
    EXPECT_EQ(c.serialText(), QStringLiteral("2400,N,8,1"));
    EXPECT_EQ(c.forwardHost, QStringLiteral("192.168.100.8"));
    EXPECT_EQ(c.forwardTcpPort, QStringLiteral("8800"));
    // Reading repairs nothing on disk.
    EXPECT_EQ(settings.read(key::ForwardSerialSettings), QString());
}

// Saving normalises the raw box text: blanks around the host are dropped and link port 8000.6 is
// rounded to 8001. A network link is stored as -1, so a reader must not compare the slot with 1.
TEST_F(CommSettingsTest, SavingWritesEverySlotTheLinkTypeAsZeroOrMinusOne)
{
    struct Case {
        bool network;
        qint32 linkType;
    };
    // Both cases save into the same settings, network link first, so the second has to overwrite
    // -1 with 0.
    for (const Case& k : { Case { true, -1 }, Case { false, 0 } }) {
        CommSettings c;
        c.networkLink = k.network;
        c.linkSerialPort = 3;
        c.linkHost = QStringLiteral(" 10.0.0.5 ");
        c.linkTcpPort = QStringLiteral("8000.6");
        c.forwardChannel = 2;
        c.forwardSerialPort = 16;
        c.baudRate = 115200;
        c.parity = QStringLiteral("S");
        c.dataBits = 7;
        c.stopBits = 2;
        c.forwardHost = QStringLiteral("127.0.0.1");
        c.forwardTcpPort = QStringLiteral("9100");
        c.forwardContent = 2;
        ASSERT_TRUE(c.check(ui));
        ASSERT_TRUE(c.save(settings));
        EXPECT_EQ(settings.read(key::LinkType), k.linkType);
        EXPECT_EQ(settings.read(key::LinkSerialPort), 3);
        EXPECT_EQ(settings.read(key::LinkHost), QStringLiteral("10.0.0.5"));
        EXPECT_EQ(settings.read(key::LinkTcpPort), 8001);
        EXPECT_EQ(settings.read(key::ForwardChannel), 2);
        EXPECT_EQ(settings.read(key::ForwardSerialPort), 16);
        EXPECT_EQ(settings.read(key::ForwardSerialSettings), QStringLiteral("115200,S,7,2"));
        EXPECT_EQ(settings.read(key::ForwardHost), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(settings.read(key::ForwardTcpPort), 9100);
        EXPECT_EQ(settings.read(key::ForwardContent), 2);
        // Reading back shows that baud rate, parity, data bits and stop bits survive being packed
        // into one slot.
        const CommSettings back = CommSettings::fromSlots(settings);
        EXPECT_EQ(back.networkLink, k.network);
        EXPECT_EQ(back.serialText(), QStringLiteral("115200,S,7,2"));
    }
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(CommSettingsTest, ParityLettersShowTheirNamesAndAnyOtherShowsNone)
{
    // The match is exact: lower-case e and the two-letter EO count as unknown, just as an empty
    // text does.
    const QList<std::pair<QString, QString>> cases { { "E", "Even" }, { "M", "Mark" }, { "N", "None" },
        { "O", "Odd" }, { "S", "Space" }, { "X", "None" }, { "", "None" }, { "e", "None" },
        { "EO", "None" } };
    for (const auto& [letter, name] : cases)
        EXPECT_EQ(CommSettings::parityName(letter), name) << letter.toStdString();
}

TEST_F(CommSettingsTest, PortsThatCannotBeEncodedAreRefusedNamingTheBox)
{
    struct Case {
        const char* linkPort;
        const char* forwardPort;
        const char* message; // nullptr: accepted
    };
    // The two ports follow different rules: an empty link port counts as 0 and a fraction is
    // rounded there, as the saving test shows, while the forward port must be given as a whole
    // number. 65536 and 70000 are refused because they do not fit 16 bits.
    const Case cases[] = {
        { "4001", "8800", nullptr },
        { "", "8800", nullptr }, // an empty link port is 0
        { "4001", "88.5", comm_text::kBadForwardPort },
        { "4001", "abc", comm_text::kBadForwardPort },
        { "4001", "", comm_text::kBadForwardPort },
        { "4001", "65536", comm_text::kBadForwardPort },
        { "4001", "-1", comm_text::kBadForwardPort },
        { "port", "8800", comm_text::kBadLinkPort },
        { "70000", "8800", comm_text::kBadLinkPort },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.linkPort) + " / " + k.forwardPort);
        // The scripted ui collects messages across cases, so it is emptied to judge this case
        // alone.
        ui.messages.clear();
        CommSettings c;
        c.linkTcpPort = QString::fromUtf8(k.linkPort);
        c.forwardTcpPort = QString::fromUtf8(k.forwardPort);
        EXPECT_EQ(c.check(ui), k.message == nullptr);
        EXPECT_EQ(ui.texts(), k.message ? QStringList { QString::fromUtf8(k.message) } : QStringList {});
    }
    CommSettings tooLong;
    tooLong.forwardHost = QString(127, u'a');
    EXPECT_FALSE(tooLong.check(ui));
    // The last text is compared because the message of the loop's final case is still in the list.
    EXPECT_EQ(ui.texts().last(), QString::fromUtf8(comm_text::kForwardHostTooLong));
}

TEST_F(CommSettingsTest, SavedForwardingChoicesTakeEffectInTheForwarderAtOnce)
{
    StatusPanes panes;
    QStringList sentToExchange;
    TicketForwarder fwd(
        settings, panes, [&](const QString& l) { sentToExchange << l; }, [](const QString&) { return -1; },
        {});
    // The slots are still empty here, so both choices start at 0, which makes the later 2 and 1
    // visible as changes.
    fwd.RetransSetupInit();
    EXPECT_EQ(fwd.ForwardChannel(), 0);
    EXPECT_EQ(fwd.ForwardContent(), 0);

    CommSettings c;
    c.forwardChannel = 2;
    c.forwardContent = 1;
    c.forwardHost = QStringLiteral("127.0.0.1");
    c.forwardTcpPort = QStringLiteral("9100");
    ASSERT_TRUE(c.save(settings));
    // Saving writes the slots; the forwarder's own values follow through this call, without a
    // second RetransSetupInit.
    fwd.readForwardingChoice();
    EXPECT_EQ(fwd.ForwardChannel(), 2);
    EXPECT_EQ(fwd.ForwardContent(), 1);
    EXPECT_EQ(fwd.peerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fwd.peerPort(), 9100);

    // Values no dialog writes fall back as at start.
    settings.write(key::ForwardChannel, 7);
    // These writes bypass CommSettings. The forwarder held 2 and 1 until now, so the zeros below
    // are a real fallback and not values kept from before.
    settings.write(key::ForwardContent, 9);
    fwd.readForwardingChoice();
    EXPECT_EQ(fwd.ForwardChannel(), 0);
    EXPECT_EQ(fwd.ForwardContent(), 0);
}

} // namespace

#include "monitor/TrafficWatch.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/Log.h"
#include "monitor/WatchColors.h"

namespace quorvel {

namespace {

const QString kSongTi = QStringLiteral("宋体");
constexpr int kLatestTicketsRefreshMs = 250;

// A two-digit hex port or trunk field at 1-based position pos of the line.
int portField(const QString& line, int pos, const char* what)
{
    const QString field = line.mid(pos - 1, 2);
    if (field.size() != 2)
        throw ConversionError(
            QStringLiteral("%1 field at %2 missing in \"%3\"").arg(QLatin1String(what)).arg(pos).arg(line));
    const qint32 value = HexToLong(field);
    if (value < 0 || value > 0xFF)
        throw ConversionError(
            QStringLiteral("%1 field \"%2\" is not two hex digits").arg(QLatin1String(what), field));
    return int(value);
}

QString trunkLabel(int trunk)
{
    return QStringLiteral("W") + QString::number(trunk + 1);
}

} // namespace

TrafficWatch::TrafficWatch(QObject* parent)
    : QObject(parent)
    , m_overview(m_grids[OverviewGrid])
{
    for (int g = 0; g < GridCount; ++g)
        m_grids[g].setObjectName(QStringLiteral("MSFlexGrid1_%1").arg(g));
    layoutGrids();
}

TrafficWatch::~TrafficWatch() = default;

void TrafficWatch::InitWatchGrids(const QSqlDatabase& switchDb)
{
    m_overview.freeAll();
    m_codes.clear();
    LoadExtCodeTable(switchDb, m_codes);
    layoutGrids();
}

void TrafficWatch::layoutGrids()
{
    using namespace watch;

    FlexGrid& trunks = grid(TrunkGrid);
    {
        FlexGrid::RedrawSuspender hold(trunks);
        trunks.setRows(0);
        trunks.setCols(kTrunkCols);
        trunks.setRows(kTrunkRows);
        trunks.setFixedRows(0);
        trunks.setFixedCols(0);
        for (int c = 0; c < kTrunkCols; ++c)
            trunks.setColWidth(c, 530);
        trunks.setAllColAlignment(FlexAlign::Centre);
        trunks.setFont(kSongTi, 9);
        trunks.setGridBackColor(kIdle);
        trunks.setToolTip(QStringLiteral("外线占用状态"));
    }

    FlexGrid& exts = grid(ExtensionGrid);
    {
        FlexGrid::RedrawSuspender hold(exts);
        exts.setRows(0);
        exts.setCols(kExtCols);
        exts.setRows(kExtRows);
        exts.setFixedRows(0);
        exts.setFixedCols(0);
        for (int c = 0; c < kLampCol; ++c)
            exts.setColWidth(c, 665);
        exts.setColWidth(kLampCol, 300);
        exts.setAllColAlignment(FlexAlign::Centre);
        exts.setRowHeight(220);
        exts.setFont(kSongTi, 7.8);
        exts.setGridBackColor(kIdle);
        for (int r = 0; r < kExtRows; ++r)
            exts.setBackColor(r, kLampCol, kLampOff);
        exts.setToolTip(QStringLiteral("分机占用状态"));
    }

    FlexGrid& overview = grid(OverviewGrid);
    {
        FlexGrid::RedrawSuspender hold(overview);
        overview.setRows(0);
        overview.setCols(CallOverview::kSlots / CallOverview::kRows);
        overview.setRows(CallOverview::kRows);
        overview.setFixedRows(0);
        overview.setFixedCols(0);
        for (int c = 0; c < overview.cols(); ++c)
            overview.setColWidth(c, 5250);
        overview.setAllColAlignment(FlexAlign::Left);
        overview.setRowHeight(322);
        overview.setFont(kSongTi, 12);
        overview.setToolTip(QStringLiteral("通话概况"));
    }

    struct Column {
        const char* header;
        int width;
        FlexAlign align;
    };
    static const Column kTicketColumns[] = {
        { "流水号", 2000, FlexAlign::Centre },
        { "主叫", 2000, FlexAlign::Centre },
        { "被叫", 4000, FlexAlign::Left },
        { "被叫地址", 4000, FlexAlign::Left },
        { "始话", 4000, FlexAlign::Centre },
        { "时长", 2300, FlexAlign::Centre },
        { "通话费", 2300, FlexAlign::General },
        { "服务费", 2300, FlexAlign::General },
        { "合计", 2300, FlexAlign::General },
        { "费率", 2300, FlexAlign::General },
    };
    FlexGrid& latest = grid(LatestTicketsGrid);
    {
        FlexGrid::RedrawSuspender hold(latest);
        latest.setRows(0);
        latest.setCols(int(std::size(kTicketColumns)));
        latest.setRows(1);
        latest.setFixedRows(1);
        latest.setFixedCols(0);
        for (int c = 0; c < latest.cols(); ++c) {
            latest.setText(0, c, QString::fromUtf8(kTicketColumns[c].header));
            latest.setColWidth(c, kTicketColumns[c].width);
            latest.setColAlignment(c, kTicketColumns[c].align);
        }
        latest.setAllFixedAlignment(FlexAlign::Centre);
        latest.setFont(kSongTi, 12);
        latest.setToolTip(QStringLiteral("最新接收话单"));
        // A ticket may come every 50 ms: the views catch up a few times a second.
        latest.setViewRefreshMs(kLatestTicketsRefreshMs);
    }
}

void TrafficWatch::paintExtension(int port, FlexColor colour)
{
    // Ports are two hex digits, so every one has its cell (0xFF: row 15, column 15).
    grid(ExtensionGrid).paint(port % kExtRows, port / kExtRows, number(port), colour);
}

void TrafficWatch::paintExtensionIdle(int port)
{
    grid(ExtensionGrid).paint(port % kExtRows, port / kExtRows, QString(), watch::kIdle);
}

void TrafficWatch::paintTrunk(int trunk, FlexColor colour)
{
    if (!grid(TrunkGrid).paint(trunk % kTrunkRows, trunk / kTrunkRows, trunkLabel(trunk), colour))
        throw ConversionError(QStringLiteral("trunk field %1 is beyond the %2 trunks of the exchange")
                                  .arg(trunk)
                                  .arg(kTrunkRows * kTrunkCols));
}

void TrafficWatch::paintTrunkIdle(int trunk)
{
    if (!grid(TrunkGrid).paint(trunk % kTrunkRows, trunk / kTrunkRows, QString(), watch::kIdle))
        throw ConversionError(QStringLiteral("trunk field %1 is beyond the %2 trunks of the exchange")
                                  .arg(trunk)
                                  .arg(kTrunkRows * kTrunkCols));
}

void TrafficWatch::ShowPortStatus(const QString& line)
{
    using namespace watch;
    const QString event = line.mid(6, 2);
    const auto p1 = [&] { return portField(line, 11, "first port"); };
    const auto p2 = [&] { return portField(line, 15, "second port"); };
    const QString arrow = QStringLiteral(" -> ");
    const QString outside = QStringLiteral("外线");

    if (event == QLatin1String("00")) {
        const int ext = p1();
        paintExtensionIdle(ext);
        m_overview.ClearCallOverview(true, false, ext, CallOverview::kNone);
    } else if (event == QLatin1String("01")) {
        paintExtension(p1(), kOffHook);
    } else if (event == QLatin1String("03")) {
        paintExtension(p2(), kRinging);
    } else if (event == QLatin1String("04")) {
        const int a = p1();
        paintExtension(a, kTalking);
        const int b = p2();
        paintExtension(b, kTalking);
        m_overview.AddCallOverview(number(a) + arrow + number(b), a, b, CallOverview::kNone);
    } else if (event == QLatin1String("12")) {
        paintTrunk(p2(), kOffHook);
    } else if (event == QLatin1String("13")) {
        const int trunk = p2();
        paintTrunk(trunk, kTalking);
        const int ext = p1();
        paintExtension(ext, kTalking);
        QString dialled = line.mid(20);
        dialled.remove(QLatin1Char('F'));
        m_overview.AddCallOverview(
            number(ext) + arrow + outside + QString::number(trunk + 1) + arrow + dialled.trimmed(), ext,
            CallOverview::kNone, trunk);
    } else if (event == QLatin1String("20")) {
        const int trunk = p1();
        paintTrunkIdle(trunk);
        m_overview.ClearCallOverview(false, true, CallOverview::kNone, trunk);
    } else if (event == QLatin1String("22")) {
        paintTrunk(p1(), kOffHook);
    } else if (event == QLatin1String("23")) {
        const int trunk = p1();
        paintTrunk(trunk, kRinging);
        const int ext = p2();
        paintExtension(ext, kRinging);
        const QString caller = StripF(line.mid(20, 14));
        QString text = caller.trimmed().isEmpty() ? outside : caller + arrow + outside;
        text += QString::number(trunk + 1) + arrow + number(ext);
        m_overview.AddCallOverview(text, CallOverview::kNone, ext, trunk);
    } else if (event == QLatin1String("24")) {
        const int trunk = p1();
        paintTrunk(trunk, kTalking);
        paintExtension(p2(), kTalking);
    } else {
        // 02, 05 and anything unknown: nothing to show.
        qCDebug(lcMonitor).noquote() << "port status event ignored:" << line;
    }
}

void TrafficWatch::ShowChannelStatus(const QString& line)
{
    const int lamp = portField(line, 5, "lamp index");
    if (lamp >= kLamps) {
        qCDebug(lcMonitor).noquote() << "lamp index beyond the eight lamps ignored:" << line;
        return;
    }
    const bool on = line.mid(6, 2) == QLatin1String("01");
    if (on)
        grid(ExtensionGrid).paint(lamp, kLampCol, QString::number(lamp + 1), watch::kLampOn);
    else
        grid(ExtensionGrid).paint(lamp, kLampCol, QString(), watch::kLampOff);
}

void TrafficWatch::clearLatestTickets()
{
    latestTickets().clearBelowHeader();
}

} // namespace quorvel

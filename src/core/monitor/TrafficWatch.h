#pragma once

#include "grid/FlexGrid.h"
#include "monitor/CallOverview.h"
#include "monitor/ExtCodeTable.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

namespace quorvel {

// The traffic watch: the four watch grids (MSFlexGrid1(0..3)), the call
// overview slots and ExtCodeByPort, driven by the exchange's status reports
// "91" (a port changed state) and "92" (indicator lamps).
//
// Cells keep their last painted state until another report repaints them;
// nothing resets the display when the link drops or comes back.
class TrafficWatch : public QObject {
    Q_OBJECT
public:
    enum Grid { TrunkGrid = 0, ExtensionGrid = 1, OverviewGrid = 2, LatestTicketsGrid = 3, GridCount = 4 };

    static constexpr int kTrunkRows = 16;
    static constexpr int kTrunkCols = 2; // 32 trunks
    static constexpr int kExtRows = 16;
    static constexpr int kExtCols = 17; // 16 x 16 ports, then the lamp column
    static constexpr int kLampCol = 16;
    static constexpr int kLamps = 8;

    explicit TrafficWatch(QObject* parent = nullptr);
    ~TrafficWatch() override;

    // Start-up: frees the overview slots, loads ExtCodeByPort from InsideExt
    // of the parameter database, and lays the four grids out afresh.
    void InitWatchGrids(const QSqlDatabase& switchDb);

    // Handler of message type "91": the whole line, "CC91" included. A port
    // field that is not two hex digits throws ConversionError after the cells
    // painted so far; unknown events change nothing.
    void ShowPortStatus(const QString& line);
    // Handler of message type "92": lamp i (0-7) on ("01") or off.
    void ShowChannelStatus(const QString& line);

    // "清除话单显示": the newest-tickets grid back to its header row. The
    // ticket intake writes the tickets into it (TicketIntake::setLatestTicketsGrid).
    void clearLatestTickets();

    FlexGrid& grid(Grid g) { return m_grids[g]; }
    const FlexGrid& grid(Grid g) const { return m_grids[g]; }
    FlexGrid& latestTickets() { return grid(LatestTicketsGrid); }

    const ExtCodes& extCodes() const { return m_codes; }
    ExtCodeTable& extCodeTable() { return m_codes; }
    const CallOverview& callOverview() const { return m_overview; }

    // The number shown for a port: ExtCodeByPort entry p.
    QString number(int port) const { return m_codes.codeOf(port); }

private:
    void layoutGrids();
    void paintExtension(int port, FlexColor colour);
    void paintExtensionIdle(int port);
    void paintTrunk(int trunk, FlexColor colour);
    void paintTrunkIdle(int trunk);

    FlexGrid m_grids[GridCount];
    ExtCodeTable m_codes;
    CallOverview m_overview;
};

} // namespace quorvel

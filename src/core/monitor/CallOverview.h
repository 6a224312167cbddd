#pragma once

#include <QString>
#include <array>

namespace quorvel {

class FlexGrid;

// CallOverviewSlots: 33 slots, one per cell of the call-overview grid
// (slot n in row n mod 11, column n div 11). A call line takes the first free
// slot and keeps it until the idle report of one of its ports frees it.
class CallOverview {
public:
    static constexpr int kSlots = 33;
    static constexpr int kRows = 11;
    static constexpr int kNone = -1;

    struct Slot {
        bool inUse = false;
        int extensionA = kNone;
        int extensionB = kNone;
        int trunk = kNone;
    };

    explicit CallOverview(FlexGrid& grid)
        : m_grid(grid)
    { }

    // Frees every slot and blanks its cell.
    void freeAll();
    // Writes the text into the first free slot; returns the slot, or -1 when
    // all 33 are taken (the line is then not shown).
    int AddCallOverview(const QString& text, int extensionA, int extensionB, int trunk);
    // Frees, in slot order, every slot in use that names the trunk (byTrunk)
    // or names the port as extension A or B (byExtension). Returns how many.
    int ClearCallOverview(bool byExtension, bool byTrunk, int port, int trunk);

    const Slot& slot(int n) const { return m_slots.at(size_t(n)); }
    int usedCount() const;
    static int rowOf(int n) { return n % kRows; }
    static int colOf(int n) { return n / kRows; }

private:
    void release(int n);

    FlexGrid& m_grid;
    std::array<Slot, kSlots> m_slots {};
};

} // namespace quorvel

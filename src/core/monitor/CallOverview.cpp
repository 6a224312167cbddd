#include "monitor/CallOverview.h"

#include "app/Log.h"
#include "grid/FlexGrid.h"

namespace quorvel {

void CallOverview::freeAll()
{
    for (int n = 0; n < kSlots; ++n)
        release(n);
}

int CallOverview::AddCallOverview(const QString& text, int extensionA, int extensionB, int trunk)
{
    for (int n = 0; n < kSlots; ++n) {
        Slot& s = m_slots[size_t(n)];
        if (s.inUse)
            continue;
        s = Slot { true, extensionA, extensionB, trunk };
        m_grid.setText(rowOf(n), colOf(n), text);
        return n;
    }
    qCDebug(lcMonitor).noquote() << "call overview full, line not shown:" << text;
    return -1;
}

int CallOverview::ClearCallOverview(bool byExtension, bool byTrunk, int port, int trunk)
{
    int freed = 0;
    for (int n = 0; n < kSlots; ++n) {
        const Slot& s = m_slots[size_t(n)];
        if (!s.inUse)
            continue;
        const bool trunkMatch = byTrunk && s.trunk != kNone && s.trunk == trunk;
        const bool extMatch = byExtension
            && ((s.extensionA != kNone && s.extensionA == port)
                || (s.extensionB != kNone && s.extensionB == port));
        if (trunkMatch || extMatch) {
            release(n);
            ++freed;
        }
    }
    return freed;
}

int CallOverview::usedCount() const
{
    int used = 0;
    for (const Slot& s : m_slots)
        used += s.inUse ? 1 : 0;
    return used;
}

void CallOverview::release(int n)
{
    m_slots[size_t(n)] = Slot {};
    m_grid.setText(rowOf(n), colOf(n), QString());
}

} // namespace quorvel

#pragma once

#include "alerts/AlertStore.h"

#include <QObject>
#include <QString>
#include <vector>

namespace quorvel {

class Clock;

// What the alerts window shows: the alerts of bill.db newest first (all, or
// those not acknowledged yet) and acknowledging them in the operator's
// name. The window reads it; tests drive it without a widget.
class AlertList : public QObject {
    Q_OBJECT
public:
    // The most alerts the window lists at once.
    static constexpr int kShownMax = 2000;

    AlertList(AlertStore& store, const Clock& clock, QObject* parent = nullptr);

    // Reads the alerts again; false with error() set when the table cannot be
    // read (the list stays as it was).
    bool refresh();
    void setUnacknowledgedOnly(bool only);
    bool unacknowledgedOnly() const { return m_unacknowledgedOnly; }

    const std::vector<AlertRow>& rows() const { return m_rows; }
    const QString& error() const { return m_error; }
    qint64 unacknowledgedCount() const { return m_open; }

    // The window's headers and the cells of row i.
    static QStringList headers();
    QStringList cells(int row) const;

    // Acknowledges the rows at the given positions (all rows shown when
    // empty) for the operator; then reads the list again.
    bool acknowledge(const std::vector<int>& positions, const QString& operatorName);

Q_SIGNALS:
    void changed();

private:
    AlertStore& m_store;
    const Clock& m_clock;
    bool m_unacknowledgedOnly = true;
    std::vector<AlertRow> m_rows;
    qint64 m_open = 0;
    QString m_error;
};

} // namespace quorvel

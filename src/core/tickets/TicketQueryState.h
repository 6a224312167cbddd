#pragma once

#include <QObject>
#include <QStringList>

namespace quorvel {

// Whether the ticket pane's last query is still valid for the operation
// buttons (TicketQueryValid), and the ticket type names (TicketTypeNames)
// every ticket view shows. The ticket pane listens to
// ticketQueryValidChanged to enable its buttons.
class TicketQueryState : public QObject {
    Q_OBJECT
public:
    explicit TicketQueryState(QObject* parent = nullptr);

    bool TicketQueryValid() const { return m_valid; }
    void setTicketQueryValid(bool valid);

    const QStringList& TicketTypeNames() const { return m_ticketTypeNames; }

Q_SIGNALS:
    void ticketQueryValidChanged(bool valid);

private:
    bool m_valid = false;
    QStringList m_ticketTypeNames;
};

} // namespace quorvel

#pragma once

#include "operators/CurrentOperator.h"

#include <QObject>
#include <QSqlDatabase>

namespace quorvel {

// Who is logged in and with which rights, for the whole program. Every
// change goes through here and is announced by changed(): the status bar's
// operator pane and the command map listen to it.
class Operators : public QObject {
    Q_OBJECT
public:
    explicit Operators(QObject* parent = nullptr);

    const CurrentOperator& current() const { return m_current; }
    // Whether the operator logged in holds the right (by its name).
    bool can(const QString& right) const { return m_current.has(right); }

    // Replaces the operator logged in.
    void setCurrent(CurrentOperator op);
    // The start-up login: the default operator of UserRight, or nobody.
    bool LoadDefaultOperator(QSqlDatabase switchDb);

Q_SIGNALS:
    void changed(const quorvel::CurrentOperator& op);

private:
    CurrentOperator m_current;
};

} // namespace quorvel

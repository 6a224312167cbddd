#pragma once

#include <QString>
#include <vector>

namespace quorvel::sim {

class SimContext;

using LineHandler = void (*)(SimContext& context, const QString& line);

// Maps the beginning of a line from the program to the handler that answers
// it; the longest matching beginning wins. Handlers in handlers/ register
// themselves, one file each:
//
//     const CommandRouter::Registration reg(QStringLiteral("CC20"), &answerRangeRead);
class CommandRouter {
public:
    void add(const QString& prefix, LineHandler handler);
    // nullptr when no route matches.
    LineHandler find(const QString& line) const;

    // A router holding every registered handler.
    static CommandRouter standard();

    struct Registration {
        Registration(const QString& prefix, LineHandler handler);
    };

private:
    std::vector<std::pair<QString, LineHandler>> m_routes;
};

} // namespace quorvel::sim

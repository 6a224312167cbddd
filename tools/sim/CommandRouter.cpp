/*
 * Registration objects fill one shared registry, standard() copies it into a router, and find()
 * searches that copy. A handler registered later does not reach routers already made.
 */
#include "CommandRouter.h"

namespace quorvel::sim {

namespace {
std::vector<std::pair<QString, LineHandler>>& registry()
{
    // Built on first use, so Registration objects in other files may run in whatever order static
    // initialisation takes.
    static std::vector<std::pair<QString, LineHandler>> routes;
    return routes;
}
} // namespace

void CommandRouter::add(const QString& prefix, LineHandler handler)
{
    for (auto& route : m_routes) {
        if (route.first == prefix) {
            route.second = handler;
            return;
        }
    }
    m_routes.emplace_back(prefix, handler);
}

LineHandler CommandRouter::find(const QString& line) const
{
    LineHandler best = nullptr;
    qsizetype bestLength = -1;
    for (const auto& [prefix, handler] : m_routes) {
        // Starting from -1 lets an empty prefix match as a fallback.
        if (prefix.size() > bestLength && line.startsWith(prefix)) {
            best = handler;
            bestLength = prefix.size();
        }
    }
    return best;
}

CommandRouter CommandRouter::standard()
{
    CommandRouter router;
    for (const auto& [prefix, handler] : registry())
        router.add(prefix, handler);
    return router;
}

CommandRouter::Registration::Registration(const QString& prefix, LineHandler handler)
{
    registry().emplace_back(prefix, handler);
}

} // namespace quorvel::sim

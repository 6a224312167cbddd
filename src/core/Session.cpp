#include "Session.h"

namespace quorvel {

Session::Session(QString dataDir, UiServices& ui, Clock& clock, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)), m_ui(ui), m_clock(clock)
{
}

Session::~Session() = default;

} // namespace quorvel

/*
 * Holds the single definition of lcSetup, which logging rules address as quorvel.setup.
 */
#include "setup/SetupLog.h"

namespace quorvel::setup {

Q_LOGGING_CATEGORY(lcSetup, "quorvel.setup")

} // namespace quorvel::setup

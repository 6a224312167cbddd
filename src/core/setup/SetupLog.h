/*
 * Declares lcSetup for the sources that log to it.
 */
#pragma once

#include <QLoggingCategory>

namespace quorvel::setup {

Q_DECLARE_LOGGING_CATEGORY(lcSetup)

} // namespace quorvel::setup

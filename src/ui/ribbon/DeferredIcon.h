#pragma once

#include <QIcon>
#include <QString>

namespace quorvel::ui {

// An icon read from its file only when it is first drawn or measured: the
// ribbon's buttons on tabs nobody has opened yet cost nothing at start
// (reading an SVG icon parses the whole drawing).
QIcon deferredIcon(const QString& path);

} // namespace quorvel::ui
